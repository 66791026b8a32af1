#include "app/CookieBridge.h"
#include "app/MainWindow.h"
#include "app/RunControl.h"
#include "app/WorkerEntries.h"
#include "app/browserEngine.h"
#include "app/qtText.h"
#include "collectors/Endpoints.h"
#include "http/CookieStore.h"

#include <QApplication>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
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
    const std::optional<Endpoints> endpoints = endpointsFromArguments(argc, argv);
    if (!endpoints) {
        std::fputs(kUsage, stderr);
        return 2;
    }

    prepareBrowserEngine();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velmora"));
    // Lets the desktop match the window with its menu entry, and so with the entry's icon and name.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.velmora.Velmora"));

    // The settings exist before the window and outlive every worker that reads them.
    auto settings = std::make_shared<RunSettings>();
    MainWindow window(toQString(endpoints->signInAddress()));
    CookieBridge cookieBridge(*window.超文本浏览框1->page()->profile()->cookieStore(), CookieStore::shared());
    RunControl runControl(window, settings, collectorEntries(*endpoints));
    window.showCentred();

    const int exitCode = QApplication::exec();

    // Closing the window ended the run; its worker returns as soon as it next looks at the token.
    // Should one not have returned by then, the process ends without waiting any longer for it.
    if (!runControl.shutdown(std::chrono::seconds(2))) {
        std::fflush(nullptr);
        std::_Exit(exitCode);
    }
    return exitCode;
}
