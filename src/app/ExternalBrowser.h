#pragma once

#include <QUrl>

#include <functional>

class QWidget;

namespace velmora {

/// The system's web browser, which opens an item's address. Tests put an opener in its place so that
/// nothing starts a browser.
class ExternalBrowser {
public:
    /// Opens an address; false when nothing could open it.
    using Opener = std::function<bool(const QUrl& address)>;

    /// Opens the address in the system's browser (or hands it to the opener); false when there is no
    /// browser to open it. UI thread only.
    static bool open(const QUrl& address);

    /// Opens the address for a control of the window or of one of its dialogs, `from`; when it cannot
    /// be opened, the window's activity log says so with the address, for the user to copy. Returns
    /// the log's line, "" when the address was opened. UI thread only.
    static QString openFor(QWidget& from, const QUrl& address);

    /// Replaces the browser by `opener`; an empty opener brings the browser back.
    static void setOpener(Opener opener);
};

} // namespace velmora
