#pragma once

#include "app/CloseGuard.h"
#include "app/CookieBridge.h"
#include "app/MainWindow.h"
#include "app/PageDriver.h"
#include "app/RunControl.h"
#include "app/SignOut.h"
#include "app/WorkerEntries.h"
#include "collectors/Endpoints.h"
#include "collectors/RunSettings.h"
#include "collectors/StoreHandOff.h"

#include <QString>

class QWebEngineProfile;
class QWebEngineView;

#include <chrono>
#include <memory>
#include <vector>

namespace velmora {

/// The program's parts wired together once: the run settings, the browser pane's profile, the
/// window, the bridge between the pane's cookies and the process-wide cookie store, the run control
/// and 退出登录. The program, its tests and the screenshot tool all build this, so none of them can
/// wire the window its own way. UI thread only.
class Program {
public:
    /// The program talking to `endpoints`: the collectors run there, the pane starts at their
    /// sign-in page, a hold-up a run meets is handed to the pane, and runs are recorded into the
    /// default store while the setting says so (recordsRuns). The pane keeps its profile in
    /// `browserFolder`; no two live programs may share one.
    Program(const QString& browserFolder, const Endpoints& endpoints);
    /// The same wiring with other worker entries and another first page for the pane; `handOff`,
    /// when given, is the one the entries hand their hold-ups to, and hears of the pane's cookies.
    Program(const QString& browserFolder, const QString& browserStartAddress, WorkerEntries entries,
            std::shared_ptr<StoreHandOff> handOff = nullptr);
    /// Ends the current run; its worker gets a short while to return. The pane's session cookies
    /// end here.
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    /// The settings the window's inputs fill in and the workers read.
    const std::shared_ptr<RunSettings>& settings() const { return settings_; }
    /// The window.
    MainWindow& window() { return window_; }
    /// The handler of the start/stop button.
    RunControl& runControl() { return runControl_; }

    /// True once the browser engine has started: the pane was needed (a hand-off, browser mode,
    /// 退出登录, or a test asking for it through the window's pane()).
    bool engineStarted() const { return paneProfile_ != nullptr; }

    /// Ends the current run, if any, and waits up to `bound` for every worker; true when all ended.
    bool shutdown(std::chrono::milliseconds bound) { return runControl_.shutdown(bound); }

private:
    Program(const QString& browserFolder, const Endpoints& endpoints, std::shared_ptr<StoreHandOff> handOff);
    Program(const QString& browserFolder, const Endpoints& endpoints, std::shared_ptr<StoreHandOff> handOff,
            std::shared_ptr<DriverLink> paneLink);
    Program(const QString& browserFolder, const QString& browserStartAddress, WorkerEntries entries,
            std::shared_ptr<StoreHandOff> handOff, std::shared_ptr<DriverLink> paneLink);

    /// The pane's profile, made on the first call.
    QWebEngineProfile& paneProfile();
    /// Wires the pane just made: its driver, and the bridge to its cookies.
    void paneMade(QWebEngineView& pane);
    /// The driver of the pane's page, the pane made first if it is not yet; for browser mode.
    PageDriver* startPaneDriver();

    // Built in this order and taken down in the reverse one: the run control ends its run before
    // the bridge and the window go, and the pane's page goes with the window before its profile.
    // The engine's parts are made when the pane is first needed (MainWindow::pane()).
    const QString browserFolder_;
    const std::shared_ptr<StoreHandOff> handOff_;
    const std::shared_ptr<DriverLink> paneLink_;
    /// The cookies the pane's engine keeps on disk, read at start without the engine.
    const std::vector<Cookie> kept_;
    std::unique_ptr<QWebEngineProfile> paneProfile_;
    std::shared_ptr<RunSettings> settings_;
    MainWindow window_;
    // Browser mode drives the pane's own page: the user's session, in view.
    std::unique_ptr<PageDriver> paneDriver_;
    std::unique_ptr<CookieBridge> cookieBridge_;
    RunControl runControl_;
    SignOut signOut_;
    CloseGuard closeGuard_;
};

} // namespace velmora
