#pragma once

#include "http/CookieStore.h"

#include <QNetworkCookie>
#include <QObject>
#include <QUrl>

#include <memory>
#include <vector>

class QWebEngineCookieStore;

namespace velmora {

/// The cookie of the store that a cookie of the browser engine stands for; names and values stay bytes.
Cookie toCookie(const QNetworkCookie& cookie);

/// The browser engine's form of a cookie of the store.
QNetworkCookie toNetworkCookie(const Cookie& cookie);

/// The address the engine takes a cookie of the store as coming from; a host-only cookie gets its host
/// from it.
QUrl cookieOrigin(const Cookie& cookie);

/// Keeps the browser pane's cookies and the HTTP cookie store the same, in both directions, so a
/// sign-in made in the pane reaches the collectors' requests and a cookie a response sets reaches
/// the pane. Lives on the UI thread; the store's changes arrive from the exchanging threads.
class CookieBridge : public QObject {
    Q_OBJECT
public:
    /// Brings the store's present cookies to the pane and follows every later change of either side.
    /// `kept` are the cookies the pane's engine keeps on disk and loads without announcing them, which
    /// the store was given at start (keptCookies): the pane is given only what differs from them, and
    /// loses those the store has lost since.
    CookieBridge(QWebEngineCookieStore& paneCookies, CookieStore& store, const std::vector<Cookie>& kept,
                 QObject* parent = nullptr);
    ~CookieBridge() override;
    CookieBridge(const CookieBridge&) = delete;
    CookieBridge& operator=(const CookieBridge&) = delete;

signals:
    /// The pane brought the store a cookie it did not hold: a sign-in or a solved check, say.
    void paneCookieStored();

private:
    struct Relay;

    void paneCookieAdded(const QNetworkCookie& cookie);
    void paneCookieRemoved(const QNetworkCookie& cookie);
    void storeChanged(const CookieChange& change);

    QWebEngineCookieStore& paneCookies_;
    CookieStore& store_;
    std::shared_ptr<Relay> relay_;
    int listenerId_ = 0;
};

} // namespace velmora
