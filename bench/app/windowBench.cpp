// The window's browser engine across browser-mode runs: the processes of this program's tree and
// their resident memory before the first run (the engine not started yet), then at the end of each
// of RUNS browser-mode runs of 3 pages against the simulator's modern search, signed in. The engine
// should come back to where the first run left it, run after run.
//
// Usage: velmora_bench_window [RUNS]   (offscreen unless QT_QPA_PLATFORM says otherwise)

#include "app/CloseGuard.h"
#include "app/MainWindow.h"
#include "app/MessageBox.h"
#include "app/Program.h"
#include "app/browserEngine.h"
#include "collectors/Endpoints.h"
#include "http/CookieStore.h"
#include "market/MarketServer.h"
#include "processTree.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace velmora;

/// The processes of `root`'s tree and the sum of their resident sets.
struct TreeWeight {
    int processes = 0;
    double residentMiB = 0;
};

TreeWeight treeWeight(pid_t root) {
    const bench::ProcessTree tree = bench::processTree(root, "status", "VmRSS:");
    return {tree.processes, tree.kibibytes / 1024};
}

/// Serves the window's events until `done` holds or `boundMs` has passed; true when it holds.
bool serveUntil(const std::function<bool()>& done, qint64 boundMs) {
    QTimer tick;
    tick.start(50);
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done()) {
        if (elapsed.elapsed() > boundMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

void report(const char* when, const TreeWeight& weight, double engineMiB) {
    std::printf("%-28s processes %d  resident %.1f MiB  engine's children %.1f MiB\n", when, weight.processes,
                weight.residentMiB, engineMiB);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char* argv[]) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // Settings, history and the browser folder of the bench's own, never the user's.
    QTemporaryDir home;
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME"}) {
        qputenv(name, QFile::encodeName(home.filePath(QString::fromLatin1(name))));
    }
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--log-level=3");
    prepareBrowserEngine();
    QApplication application(argc, argv);

    market::MarketServer server;
    if (!server.start()) {
        std::fputs("the simulator did not start\n", stderr);
        return 1;
    }
    market::ModernSettings modern;
    modern.on = true;
    server.setModern(modern);
    // Signed in, as a person who uses browser mode is.
    Cookie session;
    session.domain = server.domain().substr(0, server.domain().find(':'));
    session.includeSubdomains = true;
    session.name = server.signInCookie().name;
    session.value = server.signInCookie().value;
    CookieStore::shared().add(session);

    // Each run drops the last one's rows, which nobody keeps here.
    MessageBox::setAsker(
        [](const QString&, const QString&, const QStringList&) { return CloseGuard::kDiscard; });
    Program program(home.filePath(QStringLiteral("browser")), Endpoints::simulator(server.domain()));
    MainWindow& window = program.window();
    window.showCentred();
    const pid_t self = ::getpid();
    // The engine's own processes are this one's children (the network service runs in this one).
    const auto engineMiB = [self] {
        double total = 0;
        for (const pid_t child : bench::childrenOf(self)) {
            total += treeWeight(child).residentMiB;
        }
        return total;
    };
    serveUntil([] { return false; }, 2000);
    report("before the first run", treeWeight(self), engineMiB());

    window.findChild<QCheckBox*>(QStringLiteral("选择框_浏览器采集"))->setChecked(true);
    window.findChild<QLineEdit*>(QStringLiteral("编辑框_关键字"))->setText(QStringLiteral("pages3 连衣裙"));
    window.findChild<QLineEdit*>(QStringLiteral("编辑框1页数"))->setText(QStringLiteral("3"));
    QPushButton& startStop = *window.findChild<QPushButton*>(QStringLiteral("按钮_开始_结束"));
    for (int run = 1; run <= runs; ++run) {
        startStop.click();
        if (!serveUntil([&] { return program.runControl().collecting(); }, 10000) ||
            !serveUntil([&] { return !program.runControl().collecting(); }, 120000)) {
            std::fprintf(stderr, "run %d did not end\n", run);
            return 1;
        }
        // The run's end settles: the pane's last page goes, the engine gives back what it held.
        serveUntil([] { return false; }, 3000);
        report(("after run " + std::to_string(run)).c_str(), treeWeight(self), engineMiB());
        // A finished run's button reads 停止 until it is pressed again.
        if (startStop.text() != QStringLiteral("采集")) {
            startStop.click();
        }
    }
    program.shutdown(std::chrono::seconds(2));
    return 0;
}
