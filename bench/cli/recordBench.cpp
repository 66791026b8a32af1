// The time of a keyword run of five result pages (220 rows, each with its sales lookup) against the
// simulator, unrecorded and recorded with --db into SQLite and, when VELMORA_BENCH_POSTGRES holds a
// server address, into PostgreSQL. bench/cli/measure-store starts that server and runs this.
// The argument is the simulator's answer time for a sales lookup in milliseconds: at 0 the run is
// nothing but local work, so the store's cost shows at its largest; the marketplace itself takes
// far longer than 10 ms.

#include "cli/runCli.h"
#include "market/MarketServer.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace {

constexpr const char* kKeyword = "bench record";

void runOnce(benchmark::State& state, const std::vector<std::string>& extra) {
    velmora::market::MarketServer server;
    if (!server.start()) {
        state.SkipWithError("the simulator cannot start");
        return;
    }
    server.setKeyword(kKeyword, {.listingCount = 220});
    velmora::market::FaultRule latency;
    latency.type = velmora::market::FaultType::Delay;
    latency.kind = velmora::market::RequestKind::ItemDetail;
    latency.count = velmora::market::FaultRule::always;
    latency.delayMs = int(state.range(0));
    if (latency.delayMs > 0) {
        server.addFault(latency);
    }
    std::vector<std::string> args{"--market-domain", server.domain(), "--pages", "5"};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back(kKeyword);
    for (auto _ : state) {
        std::ostringstream out;
        std::ostringstream err;
        const velmora::CliEnvironment env{out, err, false, nullptr};
        if (velmora::runCli(args, env) != velmora::kExitFinished) {
            state.SkipWithError(err.str().c_str());
            return;
        }
    }
    state.counters["rows"] = 220;
}

void unrecorded(benchmark::State& state) {
    runOnce(state, {});
}

void recordedInSqlite(benchmark::State& state) {
    const std::filesystem::path file = std::filesystem::temp_directory_path() / "velmora-bench-record.sqlite";
    for (const char* suffix : {"", "-wal", "-shm"}) {
        std::filesystem::remove(file.string() + suffix);
    }
    runOnce(state, {"--db", file.string()});
}

void recordedInPostgres(benchmark::State& state) {
    const char* server = std::getenv("VELMORA_BENCH_POSTGRES");
    if (!server || !*server) {
        state.SkipWithError("VELMORA_BENCH_POSTGRES is not set (bench/cli/measure-store sets it)");
        return;
    }
    runOnce(state, {"--db", server});
}

} // namespace

BENCHMARK(unrecorded)->Arg(0)->Arg(10)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(recordedInSqlite)->Arg(0)->Arg(10)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(recordedInPostgres)->Arg(0)->Arg(10)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

BENCHMARK_MAIN();
