#pragma once

#include "app/ControlOperations.h"

#include <QObject>

#include <functional>

class QWebEngineCookieStore;

namespace velmora {

class CookieStore;
class MainWindow;
class RunControl;

/// The handler of 退出登录: ends the sign-in in the browser pane, on disk too, and in the runs'
/// cookie store, so that the next shop run asks for a sign-in again. Refused while a run is collecting,
/// whose requests would lose their cookies halfway. UI thread only.
class SignOut : public QObject {
    Q_OBJECT
public:
    /// The pane's cookies; the call starts the browser engine when it has not started yet.
    using PaneCookies = std::function<QWebEngineCookieStore&()>;

    /// Attaches the handler to `window`'s 退出登录 button; `runs` tells whether a run is going.
    SignOut(MainWindow& window, PaneCookies paneCookies, CookieStore& store, RunControl& runs);

    /// 退出登录 was pressed.
    void signOut();

private:
    ControlOperations controls_;
    PaneCookies paneCookies_;
    CookieStore& store_;
    RunControl& runs_;
};

} // namespace velmora
