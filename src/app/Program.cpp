#include "app/Program.h"

#include "app/HistoryDialog.h"
#include "app/SaveAction.h"
#include "app/keptCookies.h"
#include "app/paneProfile.h"
#include "app/qtText.h"
#include "app/windowSettings.h"
#include "http/CookieStore.h"

#include <QWebEngineCookieStore>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <mutex>

#include <utility>

namespace velmora {

Program::Program(const QString& browserFolder, const Endpoints& endpoints)
    : Program(browserFolder, endpoints,
              std::make_shared<StoreHandOff>(CookieStore::shared(), endpoints.mainDomain)) {}

Program::Program(const QString& browserFolder, const Endpoints& endpoints,
                 std::shared_ptr<StoreHandOff> handOff)
    : Program(browserFolder, endpoints, std::move(handOff), std::make_shared<DriverLink>()) {}

Program::Program(const QString& browserFolder, const Endpoints& endpoints,
                 std::shared_ptr<StoreHandOff> handOff, std::shared_ptr<DriverLink> paneLink)
    : Program(browserFolder, toQString(endpoints.signInAddress()),
              collectorEntries(endpoints, handOff, recordsRuns, std::make_shared<PaneReader>(paneLink)),
              handOff, paneLink) {}

Program::Program(const QString& browserFolder, const QString& browserStartAddress, WorkerEntries entries,
                 std::shared_ptr<StoreHandOff> handOff)
    : Program(browserFolder, browserStartAddress, std::move(entries), std::move(handOff),
              std::make_shared<DriverLink>()) {}

Program::Program(const QString& browserFolder, const QString& browserStartAddress, WorkerEntries entries,
                 std::shared_ptr<StoreHandOff> handOff, std::shared_ptr<DriverLink> paneLink)
    : browserFolder_(browserFolder), handOff_(std::move(handOff)), paneLink_(std::move(paneLink)),
      kept_(keptCookies(browserFolder)), settings_(std::make_shared<RunSettings>()),
      window_(browserStartAddress, [this]() -> QWebEngineProfile& { return paneProfile(); }),
      runControl_(window_, settings_, std::move(entries)),
      signOut_(
          window_,
          [this]() -> QWebEngineCookieStore& { return *window_.pane().page()->profile()->cookieStore(); },
          CookieStore::shared(), runControl_),
      closeGuard_(window_, [this] { return runControl_.state(); }) {
    // The sign-in kept from an earlier start reaches the store before a run can be started, read
    // from disk: the engine need not start for a run that never shows the pane.
    for (const Cookie& cookie : kept_) {
        CookieStore::shared().add(cookie);
    }
    // Every field comes from the pages a run reads anyway: the window collects them all, and the
    // header's menu chooses which it shows.
    settings_->setFields(FieldSet::all());
    QObject::connect(&window_, &MainWindow::paneMade, [this](QWebEngineView& pane) { paneMade(pane); });
    QObject::connect(&window_, &MainWindow::savePressed, &window_, [this] { saveData(window_); });
    QObject::connect(&window_, &MainWindow::historyPressed, &window_, [this] { showHistory(window_); });
    std::lock_guard lock(paneLink_->mutex);
    paneLink_->home = &window_;
    paneLink_->start = [this] { return startPaneDriver(); };
}

Program::~Program() {
    {
        std::lock_guard lock(paneLink_->mutex);
        paneLink_->home = nullptr;
        paneLink_->start = nullptr;
    }
    if (paneProfile_) {
        // The engine writes session cookies to disk as well and drops them only when it next
        // starts; dropped now, they are gone from disk once the profile has closed its database.
        paneProfile_->cookieStore()->deleteSessionCookies();
    }
}

QWebEngineProfile& Program::paneProfile() {
    if (!paneProfile_) {
        paneProfile_ = makePaneProfile(browserFolder_);
    }
    return *paneProfile_;
}

void Program::paneMade(QWebEngineView& pane) {
    paneDriver_ = std::make_unique<PageDriver>(*pane.page(), paneLink_);
    // A run that reads pages in the pane wants no start page loading beside them.
    QObject::connect(paneDriver_.get(), &PageDriver::readStarted, &window_, [this] { window_.drivenPane(); });
    cookieBridge_ =
        std::make_unique<CookieBridge>(*paneProfile().cookieStore(), CookieStore::shared(), kept_);
    if (handOff_) {
        // A hold-up is cleared in the pane; the cookie it leaves there tells the waiting run to ask again.
        QObject::connect(cookieBridge_.get(), &CookieBridge::paneCookieStored,
                         [handOff = handOff_] { handOff->cookiesChanged(); });
    }
}

PageDriver* Program::startPaneDriver() {
    window_.drivenPane();
    return paneDriver_.get();
}

} // namespace velmora
