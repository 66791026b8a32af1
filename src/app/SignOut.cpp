#include "app/SignOut.h"

#include "app/MainWindow.h"
#include "app/RunControl.h"
#include "app/activityLog.h"
#include "app/qtText.h"
#include "http/CookieStore.h"

#include <QWebEngineCookieStore>

#include <utility>

namespace velmora {

SignOut::SignOut(MainWindow& window, PaneCookies paneCookies, CookieStore& store, RunControl& runs)
    : controls_(window.bridge()), paneCookies_(std::move(paneCookies)), store_(store), runs_(runs) {
    connect(&window, &MainWindow::signOutPressed, this, &SignOut::signOut);
}

void SignOut::signOut() {
    // A finished run no longer sends a request, though the button still reads 停止.
    if (runs_.state() == RunState::running) {
        logMessage(controls_, toText(QStringLiteral("采集进行中，不能退出登录，请先停止采集！")));
        return;
    }
    // The store holds only what the marketplace's answers and the pane gave it, so all of it goes.
    // It tells its listeners nothing of this; the pane's removals, which the bridge hears of, find
    // the store empty already.
    store_.clear();
    // The engine keeps the sign-in on disk: it is started, if it has not been, to forget it there.
    paneCookies_().deleteAllCookies();
    logMessage(controls_, toText(QStringLiteral("已退出登录，Cookie已清除！")));
}

} // namespace velmora
