// Browser mode over 50 result pages of the simulator's modern search: the time from a page's data
// answer (the simulator has the listings ready) to the last row of the page handed over, and the
// memory of the browser engine's processes after pages 10 and 50. Two deployments: velmora-cli's
// headless helper (the collector in this process, the page in `velmora --browser-helper`), and the
// window (the collector on a worker, the pane's page on this process's UI thread, rows through the
// window's bridge).
#include "app/MainWindow.h"
#include "app/PageDriver.h"
#include "app/WindowSink.h"
#include "app/browserEngine.h"
#include "cli/BrowserHelper.h"
#include "collectors/PageMap.h"
#include "collectors/RunContext.h"
#include "collectors/collectBrowser.h"
#include "http/CookieStore.h"
#include "market/MarketServer.h"
#include "processTree.h"
#include "text/codePages.h"

#include <QApplication>
#include <QEventLoop>
#include <QNetworkCookie>
#include <QTimer>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

namespace {

using namespace velmora;
using Clock = std::chrono::steady_clock;

constexpr int kPages = 50;
constexpr int kRowsPerPage = 48;
const std::string kKeyword = "pages50 连衣裙";

/// When each page's data answer was ready at the simulator, by page number.
class DataAnswers {
public:
    void attach(market::MarketServer& server) {
        server.setRequestObserver([this](const market::RequestRecord& record) {
            // The call that brings the token answers without listings; the listings' answer is large.
            if (record.kind != market::RequestKind::DataApi || record.fault || record.bodyBytes < 2000) {
                return;
            }
            const std::size_t at = record.target.find("%5C%22page%5C%22%3A");
            if (at == std::string::npos) {
                return;
            }
            const int page = std::atoi(record.target.c_str() + at + 19);
            std::lock_guard lock(mutex_);
            ready_[page] = Clock::now();
        });
    }
    std::optional<Clock::time_point> of(int page) {
        std::lock_guard lock(mutex_);
        const auto found = ready_.find(page);
        return found == ready_.end() ? std::nullopt : std::optional(found->second);
    }

private:
    std::mutex mutex_;
    std::map<int, Clock::time_point> ready_;
};

/// The proportional set size of a process and all its descendants, in bytes (their shared pages
/// counted once between them).
double treeMemory(pid_t root) {
    return bench::processTree(root, "smaps_rollup", "Pss:").kibibytes * 1024;
}

/// Hands everything on to `inner` (when given) and notes when each page's last row was complete,
/// that is told to the window's queue or written by the command line.
class TimingView : public RunSink {
public:
    explicit TimingView(RunSink* inner, std::function<void(int page)> pageDone)
        : inner_(inner), pageDone_(std::move(pageDone)) {}

    void rowsCleared() override { forward(&RunSink::rowsCleared); }
    void rowFound(const ResultRow& row) override { forward(&RunSink::rowFound, row); }
    void salesKnown(int number, const Text& figure) override {
        forward(&RunSink::salesKnown, number, figure);
        if (number % kRowsPerPage == 0) {
            const int page = number / kRowsPerPage;
            done_[page] = Clock::now();
            pageDone_(page);
        }
    }
    void pageStarted(int page, int pages) override { forward(&RunSink::pageStarted, page, pages); }
    void pageDone(int page, int pages) override { forward(&RunSink::pageDone, page, pages); }
    void logLine(const Text& message) override { forward(&RunSink::logLine, message); }
    void statusChanged(const Text& status) override { forward(&RunSink::statusChanged, status); }
    void personNeeded(const Text& address) override { forward(&RunSink::personNeeded, address); }
    void paneWanted() override { forward(&RunSink::paneWanted); }
    void paneNoLongerWanted() override { forward(&RunSink::paneNoLongerWanted); }

    std::map<int, Clock::time_point> done_;

private:
    template <typename... Args, typename... Given>
    void forward(void (RunSink::*call)(Args...), Given&&... given) {
        if (inner_) {
            (inner_->*call)(std::forward<Given>(given)...);
        }
    }
    RunSink* inner_;
    std::function<void(int)> pageDone_;
};

/// The simulator serving the modern search of 50 pages, signed in.
struct Marketplace {
    Marketplace() {
        server.start();
        market::ModernSettings modern;
        modern.on = true;
        server.setModern(modern);
        answers.attach(server);
        const std::string domain = server.domain().substr(0, server.domain().find(':'));
        Cookie session;
        session.domain = domain;
        session.includeSubdomains = true;
        session.name = server.signInCookie().name;
        session.value = server.signInCookie().value;
        cookie = session;
    }
    market::MarketServer server;
    DataAnswers answers;
    Cookie cookie;
};

/// Runs the 50 pages and reports the time per page and the memory of `engine`'s process tree.
void measure(benchmark::State& state, Marketplace& market, BrowserPane& pane, RunSink* window, pid_t engine,
             const std::function<void(const std::function<void()>&)>& runCollector) {
    const PageMap map = parsePageMap(builtInPageMap()).value();
    std::map<int, double> memory;
    TimingView view(window, [&](int page) {
        if (page == 10 || page == kPages) {
            memory[page] = treeMemory(engine);
        }
    });
    RunSettings settings;
    settings.setKeyword(utf8ToAnsi(kKeyword));
    settings.setPageLimit(kPages);
    const Endpoints endpoints = Endpoints::simulator(market.server.domain());
    for (auto _ : state) {
        runCollector([&] {
            RunContext run{view, settings, endpoints};
            collectBrowser(run, BrowserRun{pane, map, std::filesystem::temp_directory_path()});
        });
    }
    std::vector<double> perPage;
    for (int page = 1; page <= kPages; ++page) {
        const auto answered = market.answers.of(page);
        const auto done = view.done_.find(page);
        if (answered && done != view.done_.end()) {
            perPage.push_back(std::chrono::duration<double, std::milli>(done->second - *answered).count());
        }
    }
    if (perPage.size() != std::size_t(kPages)) {
        state.SkipWithError("not every page came through");
        return;
    }
    std::sort(perPage.begin(), perPage.end());
    state.counters["pages"] = double(perPage.size());
    state.counters["msPerPageMedian"] = perPage[perPage.size() / 2];
    state.counters["msPerPageP90"] = perPage[perPage.size() * 9 / 10];
    state.counters["msPerPageMax"] = perPage.back();
    state.counters["engineMiBAtPage10"] = memory[10] / (1 << 20);
    state.counters["engineMiBAtPage50"] = memory[kPages] / (1 << 20);
    state.counters["memory50over10"] = memory[kPages] / memory[10];
}

/// velmora-cli --browser: the collector here, the page in the headless helper.
void helperDeployment(benchmark::State& state) {
    Marketplace market;
    CookieStore::shared().clear();
    CookieStore::shared().add(market.cookie);
    auto started = BrowserHelper::start(std::filesystem::path(VELMORA_PROGRAM));
    if (!started) {
        state.SkipWithError(started.error().c_str());
        return;
    }
    std::unique_ptr<BrowserHelper> helper = *std::move(started);
    measure(state, market, *helper, nullptr, helper->pid(),
            [](const std::function<void()>& collect) { collect(); });
    CookieStore::shared().clear();
}
BENCHMARK(helperDeployment)->Iterations(1)->Unit(benchmark::kMillisecond);

/// The window: the pane's page on this UI thread, the collector on a worker, rows through the bridge.
void windowDeployment(benchmark::State& state) {
    Marketplace market;
    QWebEngineProfile profile;
    MainWindow window(QStringLiteral("about:blank"), [&]() -> QWebEngineProfile& { return profile; });
    window.showCentred();
    window.setWindowWidth(1298);
    QNetworkCookie session(QByteArray::fromStdString(market.cookie.name),
                           QByteArray::fromStdString(market.cookie.value));
    session.setDomain(QString::fromStdString("." + market.cookie.domain));
    session.setPath(QStringLiteral("/"));
    profile.cookieStore()->setCookie(session);
    PageDriver driver(*window.pane().page());
    PaneReader pane(driver.link());
    const auto token = std::make_shared<CancelToken>();
    WindowSink windowView(window.bridge(), token);
    measure(state, market, pane, &windowView, ::getpid(), [&](const std::function<void()>& collect) {
        QEventLoop loop;
        std::thread worker([&] {
            CancelScope scope(token);
            collect();
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        });
        loop.exec();
        worker.join();
    });
}
BENCHMARK(windowDeployment)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    velmora::prepareBrowserEngine();
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
