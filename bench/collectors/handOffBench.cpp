// How quickly a run that waits for a person carries on once the clearing cookie arrives, and what it
// sends meanwhile: a keyword run held up by the simulator's slider, cleared by a cookie that a person
// thread puts into the shared store (as the window's cookie bridge does) or writes into the cookies
// file (as velmora-cli --wait-for-cookies reads it). Counters: the milliseconds from the cookie to the
// run's next request, and the run's requests between the held one and that one.

#include "cli/CliSink.h"
#include "cli/CookiesFileHandOff.h"
#include "collectors/RunContext.h"
#include "collectors/StoreHandOff.h"
#include "collectors/collectKeyword.h"
#include "http/CancelToken.h"
#include "http/CookieStore.h"
#include "market/MarketServer.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace velmora {
namespace {

using Clock = std::chrono::steady_clock;

const std::string kKeyword = "handoff abc";
constexpr int kChallengeAfter = 12;

/// A hand-off whose person clears the hold-up on a thread of its own as soon as it is shown.
template <typename Base> class WithPerson : public Base {
public:
    template <typename... Args>
    WithPerson(std::function<void()> clear, Args&&... args)
        : Base(std::forward<Args>(args)...), clear_(std::move(clear)) {}
    ~WithPerson() override {
        if (person_.joinable()) {
            person_.join();
        }
    }
    void show(RunSink& sink, const Verdict& holdUp) override {
        Base::show(sink, holdUp);
        if (!person_.joinable()) {
            person_ = std::thread([this] {
                // A person takes a while; the run must send nothing meanwhile.
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                cleared = Clock::now();
                clear_();
            });
        }
    }
    Clock::time_point cleared;

private:
    std::function<void()> clear_;
    std::thread person_;
};

struct Measured {
    double clearToNext = 0; ///< milliseconds
    int sentWhileHeld = 0;
};

/// The request log's verdict on one held-up run cleared at `cleared`.
Measured measure(const market::MarketServer& server, Clock::time_point cleared) {
    const auto requests = server.requests();
    Measured measured;
    for (std::size_t at = 0; at < requests.size(); ++at) {
        if (requests[at].fault != market::FaultType::SliderCheck) {
            continue;
        }
        for (std::size_t next = at + 1; next < requests.size(); ++next) {
            if (requests[next].received < cleared) {
                ++measured.sentWhileHeld;
            } else {
                measured.clearToNext =
                    std::chrono::duration<double, std::milli>(requests[next].received - cleared).count();
                break;
            }
        }
        break;
    }
    return measured;
}

void report(benchmark::State& state, const Measured& total, int runs) {
    state.counters["clearToNextMs"] = total.clearToNext / runs;
    state.counters["sentWhileHeld"] = double(total.sentWhileHeld) / runs;
}

void setUpRun(RunSettings& settings) {
    settings.setKeyword(kKeyword);
    settings.setPageLimit(1);
}

void clearedInThePane(benchmark::State& state) {
    market::MarketServer server;
    if (!server.start()) {
        state.SkipWithError("the simulator cannot start");
        return;
    }
    server.setKeyword(kKeyword, {.listingCount = 20});
    const Endpoints endpoints = Endpoints::simulator(server.domain());
    RunSettings settings;
    setUpRun(settings);
    const std::string domain = server.domain().substr(0, server.domain().find(':'));
    Measured total;
    int runs = 0;
    for (auto _ : state) {
        CookieStore::shared().clear();
        server.clearRequests();
        server.setChallengeAfter(kChallengeAfter);
        std::ostringstream rows;
        std::ostringstream messages;
        CliSink view(rows, LineFormat::Csv, messages, false);
        WithPerson<StoreHandOff>* self = nullptr;
        WithPerson<StoreHandOff> pane(
            [&] {
                CookieStore::shared().add(
                    {.domain = domain, .includeSubdomains = true, .name = "x5sec", .value = "7b7d"});
                self->cookiesChanged();
            },
            CookieStore::shared(), server.domain());
        self = &pane;
        const CancelScope scope(std::make_shared<CancelToken>());
        RunContext run{view, settings, endpoints};
        run.handOff = &pane;
        collectKeyword(run);
        const Measured measured = measure(server, pane.cleared);
        total.clearToNext += measured.clearToNext;
        total.sentWhileHeld += measured.sentWhileHeld;
        ++runs;
    }
    report(state, total, runs);
}

void clearedThroughTheCookiesFile(benchmark::State& state) {
    market::MarketServer server;
    if (!server.start()) {
        state.SkipWithError("the simulator cannot start");
        return;
    }
    server.setKeyword(kKeyword, {.listingCount = 20});
    const Endpoints endpoints = Endpoints::simulator(server.domain());
    RunSettings settings;
    setUpRun(settings);
    const std::string domain = server.domain().substr(0, server.domain().find(':'));
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("velmora-handoff-" + std::to_string(::getpid()) + ".txt");
    Measured total;
    int runs = 0;
    for (auto _ : state) {
        CookieStore::shared().clear();
        server.clearRequests();
        server.setChallengeAfter(kChallengeAfter);
        std::ofstream(file) << "# Netscape HTTP Cookie File\n";
        std::ostringstream rows;
        std::ostringstream messages;
        CliSink view(rows, LineFormat::Csv, messages, false);
        WithPerson<CookiesFileHandOff> person(
            [&] {
                std::ofstream(file) << "# Netscape HTTP Cookie File\n." << domain
                                    << "\tTRUE\t/\tFALSE\t0\tx5sec\t7b7d\n";
            },
            view, file);
        const CancelScope scope(std::make_shared<CancelToken>());
        RunContext run{view, settings, endpoints};
        run.handOff = &person;
        collectKeyword(run);
        const Measured measured = measure(server, person.cleared);
        total.clearToNext += measured.clearToNext;
        total.sentWhileHeld += measured.sentWhileHeld;
        ++runs;
    }
    std::filesystem::remove(file);
    report(state, total, runs);
}

BENCHMARK(clearedInThePane)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(clearedThroughTheCookiesFile)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

} // namespace
} // namespace velmora

BENCHMARK_MAIN();
