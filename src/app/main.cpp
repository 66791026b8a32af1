#include "app/Program.h"
#include "app/browserEngine.h"
#include "collectors/Endpoints.h"

#include <QApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>

namespace {

// The one option, --market-domain D, points every endpoint at a marketplace simulator under D.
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

    const std::optional<Endpoints> endpoints = endpointsFromArguments(argc, argv);
    if (!endpoints) {
        std::fputs("usage: velmora [--market-domain D]\n", stderr);
        return 2;
    }

    prepareBrowserEngine();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velmora"));

    Program program(*endpoints);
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
