#include "AppFixture.h"
#include "app/browserEngine.h"
#include "suites.h"

#include <QApplication>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTest>

#include <array>
#include <cstring>
#include <vector>

namespace {

struct Suite {
    const char* name;
    std::unique_ptr<QObject> (*make)();
};

const std::array kSuites = {
    Suite{"MainWindowTest", velmora::test::makeMainWindowTest},
    Suite{"ControlOperationsTest", velmora::test::makeControlOperationsTest},
    Suite{"RunControlTest", velmora::test::makeRunControlTest},
    Suite{"ActivityLogTest", velmora::test::makeActivityLogTest},
    Suite{"ShellPartsTest", velmora::test::makeShellPartsTest},
    Suite{"SaveActionTest", velmora::test::makeSaveActionTest},
    Suite{"ResultTableTest", velmora::test::makeResultTableTest},
    Suite{"CollectionRunTest", velmora::test::makeCollectionRunTest},
    Suite{"StopDrillTest", velmora::test::makeStopDrillTest},
    Suite{"PaneProfileTest", velmora::test::makePaneProfileTest},
    Suite{"HistoryViewTest", velmora::test::makeHistoryViewTest},
    Suite{"BrowserRunTest", velmora::test::makeBrowserRunTest},
};

} // namespace

// Usage: velmora_app_tests [suite] [Qt Test options]; without a suite name every suite runs.
int main(int argc, char* argv[]) {
    // The window keeps settings: the tests keep them in a folder of their own, never the user's. Set
    // before anything reads it, as QSettings looks for its place once.
    const QTemporaryDir config;
    if (!config.isValid()) {
        return 1;
    }
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    // The offscreen platform's one screen is 800 pixels wide, narrower than the window widened for
    // its pane. The tests get a screen of the common width, and beside it a narrow one.
    if (qgetenv("QT_QPA_PLATFORM") == "offscreen") {
        const QString screens = config.filePath(QStringLiteral("screens.json"));
        QFile file(screens);
        if (!file.open(QIODevice::WriteOnly) || file.write(velmora::test::kTestScreens) < 0) {
            return 1;
        }
        file.close();
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(screens));
    }
    velmora::prepareBrowserEngine();
    // Every program the tests build keeps its browser profile and records its runs in here, never in
    // the user's data.
    const velmora::test::TemporaryDataHome dataHome;
    QApplication application(argc, argv);
    // The name the program gives itself, which places some of the browser engine's files.
    QApplication::setApplicationName(QStringLiteral("Velmora"));
    // The browser engine reports its set-up at every start; the test output has no use for it.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));

    const char* chosen = nullptr;
    std::vector<char*> arguments(argv, argv + argc);
    if (argc > 1 && argv[1][0] != '-') {
        chosen = argv[1];
        arguments.erase(arguments.begin() + 1);
    }

    int failures = 0;
    bool found = false;
    for (const Suite& suite : kSuites) {
        if (chosen != nullptr && std::strcmp(chosen, suite.name) != 0) {
            continue;
        }
        found = true;
        const std::unique_ptr<QObject> tests = suite.make();
        failures += QTest::qExec(tests.get(), static_cast<int>(arguments.size()), arguments.data());
    }
    return found ? failures : 1;
}
