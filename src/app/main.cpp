#include "app/Program.h"
#include "app/browserEngine.h"
#include "app/helperProcess.h"
#include "app/paneProfile.h"
#include "collectors/Endpoints.h"

#include <QApplication>
#include <QLoggingCategory>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>

namespace {

// Also the source of the manual page (help2man), so every option belongs here.
const char* const kUsage =
    "Usage: velmora [--market-domain D]\n"
    "Opens the window that collects the listings of a Taobao / Tmall search keyword,\n"
    "or the items of a shop, into a table.\n"
    "  --market-domain D   send every request to a marketplace simulator under D, such as the\n"
    "                      market.localhost:8123 that velmora-market serves by default\n"
    "  --browser-helper    run headless as the browser pane of velmora-cli --browser, which\n"
    "                      starts it: requests on standard input, answers on standard output\n"
    "  -h, --help          show this text\n";

bool asksForHelp(int argc, char* argv[]) {
    return argc == 2 && (std::string_view(argv[1]) == "-h" || std::string_view(argv[1]) == "--help");
}

// Besides --help, the one option, --market-domain D, points every endpoint at a simulator under D.
std::optional<velmora::Endpoints> endpointsFromArguments(int argc, char* argv[]) {
    if (argc == 1) {
        return velmora::Endpoints::marketplace();
    }
    if (argc == 3 && std::string_view(argv[1]) == "--market-domain" && argv[2][0] != '\0') {
        return velmora::Endpoints::simulator(argv[2]);
    }
    return std::nullopt;
}

} // namespace

int main(int argc, char* argv[]) {
    using namespace velmora;

    if (asksForHelp(argc, argv)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc == 2 && std::string_view(argv[1]) == "--browser-helper") {
        return runBrowserHelper(argc, argv);
    }
    const std::optional<Endpoints> endpoints = endpointsFromArguments(argc, argv);
    if (!endpoints) {
        std::fputs(kUsage, stderr);
        return 2;
    }

    // The browser engine reports its set-up and its own troubles at every start, in lines that read
    // like errors to a user; VELMORA_ENGINE_LOG=1 lets them through for whoever looks into the engine.
    const bool engineQuiet = qEnvironmentVariableIsEmpty("VELMORA_ENGINE_LOG");
    if (engineQuiet) {
        QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.isEmpty() ? "--log-level=3" : flags + " --log-level=3");
    }
    prepareBrowserEngine();
    QApplication application(argc, argv);
    if (engineQuiet) {
        QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));
    }
    QApplication::setApplicationName(QStringLiteral("Velmora"));
    // Lets the desktop match the window with its menu entry, and so with the entry's icon and name.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.velmora.Velmora"));

    Program program(defaultBrowserFolder(), *endpoints);
    program.window().showCentred();

    const int exitCode = QApplication::exec();

    // Closing the window ended the run; its worker returns as soon as it next looks at the token.
    // Should one not have returned by then, the process ends without waiting any longer for it.
    if (!program.shutdown(std::chrono::seconds(2))) {
        std::fflush(nullptr);
        std::_Exit(exitCode);
    }
    return exitCode;
}
