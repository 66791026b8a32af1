/*
 * Opens item addresses in the system browser, or through a replacement opener when one is set.
 * When opening fails, the address goes into the activity log of the window that the widget belongs
 * to.
 */
#include "app/ExternalBrowser.h"

#include "app/ControlOperations.h"
#include "app/WindowControls.h"
#include "app/activityLog.h"
#include "app/qtText.h"

#include <QDesktopServices>
#include <QWidget>

#include <utility>

namespace velmora {

namespace {

// Empty until setOpener fills it.
ExternalBrowser::Opener& opener() {
    static ExternalBrowser::Opener current;
    return current;
}

} // namespace

bool ExternalBrowser::open(const QUrl& address) {
    // An empty function tests false, so only a set opener replaces the system browser.
    if (opener()) {
        return opener()(address);
    }
    return QDesktopServices::openUrl(address);
}

QString ExternalBrowser::openFor(QWidget& from, const QUrl& address) {
    if (open(address)) {
        return {};
    }
    // Without a browser the only other trace would be a warning on a terminal nobody watches.
    const QString line = QStringLiteral("无法打开宝贝链接（没有找到浏览器），请复制地址：") +
                         address.toString(QUrl::FullyEncoded);
    // Walks up the parents to the first WindowControls, so a dialog's control reaches its window;
    // with none found, nothing is logged but the line is still returned.
    for (QWidget* widget = &from; widget != nullptr; widget = widget->parentWidget()) {
        if (auto* window = dynamic_cast<WindowControls*>(widget)) {
            // Built without a token, so this log call is never dropped.
            ControlOperations operations(window->bridge());
            logMessage(operations, toText(line));
            break;
        }
    }
    return line;
}

void ExternalBrowser::setOpener(Opener replacement) {
    opener() = std::move(replacement);
}

} // namespace velmora
