#pragma once

#include <QUrl>

#include <functional>

namespace velmora {

/// The system's web browser, which opens an item's address. Tests put an opener in its place so that
/// nothing starts a browser.
class ExternalBrowser {
public:
    using Opener = std::function<void(const QUrl& address)>;

    /// Opens the address in the system's browser (or hands it to the opener); UI thread only.
    static void open(const QUrl& address);

    /// Replaces the browser by `opener`; an empty opener brings the browser back.
    static void setOpener(Opener opener);
};

} // namespace velmora
