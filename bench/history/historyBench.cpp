// What the 历史 view does on the UI thread as it opens, on stores of growing size: the keywords and
// shops of the store, one keyword's observations read into item histories, and the chart of its
// biggest movers drawn as a PNG. The store holds N runs of the viewed keyword (44 items each, their
// sales moving from run to run) and N runs of other keywords. Compare the steps and the sizes with
// each other within one run of this program.

#include "history/historyChart.h"
#include "history/historyQuery.h"
#include "store/Store.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

namespace {

using namespace velmora;

constexpr int kItems = 44;

/// A store of `runs` runs of "viewed" and as many of other keywords, made once per size.
const std::string& storeOf(int runs) {
    static std::map<int, std::string> made;
    const auto found = made.find(runs);
    if (found != made.end()) {
        return found->second;
    }
    const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                       ("velmora-bench-history-" + std::to_string(runs) + ".sqlite");
    for (const char* suffix : {"", "-wal", "-shm"}) {
        std::filesystem::remove(path.string() + suffix);
    }
    auto opened = Store::open(path.string());
    Store& store = *opened.value();
    for (int run = 0; run < 2 * runs; ++run) {
        const bool viewed = run % 2 == 0;
        const std::string target = viewed ? "viewed" : "other " + std::to_string(run % 9);
        const std::string day =
            "2026-01-01T00:00:" + std::string(run % 60 < 10 ? "0" : "") + std::to_string(run % 60);
        const std::int64_t id = store.beginRun({day + ".000Z", "keyword", target, "{}"}).value();
        for (int item = 0; item < kItems; ++item) {
            const std::int64_t sales = 100 + std::int64_t(item) * 37 + std::int64_t(run) * (item % 7);
            Observation seen{std::to_string(600000000000 + item + (viewed ? 0 : 1000)),
                             "http://item.localhost/item.htm?id=" + std::to_string(item),
                             "连衣裙 " + std::to_string(item),
                             "小店",
                             std::to_string(sales),
                             sales,
                             1,
                             item + 1,
                             day + "." + std::to_string(100 + item) + "Z"};
            store.addObservation(id, seen);
        }
        store.endRun(id, {day + ".999Z", "finished", 0, kItems, 0});
    }
    return made.emplace(runs, path.string()).first->second;
}

HistoryFilter viewedKeyword() {
    HistoryFilter filter;
    filter.keyword = "viewed";
    return filter;
}

void read(benchmark::State& state) {
    const std::string& location = storeOf(int(state.range(0)));
    for (auto _ : state) {
        auto opened = openStoreToRead(location);
        Store& store = *opened.value();
        benchmark::DoNotOptimize(recordedTargets(store));
        benchmark::DoNotOptimize(readItemHistory(store, viewedKeyword()));
    }
    state.counters["observations"] = double(state.range(0) * kItems);
}

void chart(benchmark::State& state) {
    auto opened = openStoreToRead(storeOf(int(state.range(0))));
    const auto items = readItemHistory(*opened.value(), viewedKeyword()).value();
    const std::vector<ItemHistory> movers = biggestMovers(items, kChartedItems);
    for (auto _ : state) {
        benchmark::DoNotOptimize(drawHistoryChart(movers, ChartFormat::Png));
    }
}

} // namespace

BENCHMARK(read)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(chart)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
