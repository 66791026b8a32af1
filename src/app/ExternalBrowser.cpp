#include "app/ExternalBrowser.h"

#include <QDesktopServices>

#include <utility>

namespace velmora {

namespace {

ExternalBrowser::Opener& opener() {
    static ExternalBrowser::Opener current;
    return current;
}

} // namespace

void ExternalBrowser::open(const QUrl& address) {
    if (opener()) {
        opener()(address);
        return;
    }
    QDesktopServices::openUrl(address);
}

void ExternalBrowser::setOpener(Opener replacement) {
    opener() = std::move(replacement);
}

} // namespace velmora
