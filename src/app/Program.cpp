#include "app/Program.h"

#include "app/windowSettings.h"
#include "app/keptCookies.h"
#include "app/paneProfile.h"
#include "app/qtText.h"
#include "http/CookieStore.h"

#include <QWebEngineCookieStore>
#include <QWebEngineProfile>
#include <QWebEngineView>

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
    : paneProfile_(makePaneProfile(browserFolder)), settings_(std::make_shared<RunSettings>()),
      window_(browserStartAddress, *paneProfile_),
      paneDriver_(*window_.超文本浏览框1->page(), std::move(paneLink)),
      // The sign-in kept from an earlier start reaches the store before a run can be started.
      cookieBridge_(*paneProfile_->cookieStore(), CookieStore::shared(), keptCookies(browserFolder)),
      runControl_(window_, settings_, std::move(entries)),
      signOut_(window_, *paneProfile_->cookieStore(), CookieStore::shared(), runControl_),
      closeGuard_(window_, runControl_) {
    // Every field comes from the pages a run reads anyway: the window collects them all, and the
    // header's menu chooses which it shows.
    settings_->setFields(FieldSet::all());
    if (handOff) {
        // A hold-up is cleared in the pane; the cookie it leaves there tells the waiting run to ask again.
        QObject::connect(&cookieBridge_, &CookieBridge::paneCookieStored,
                         [handOff = std::move(handOff)] { handOff->cookiesChanged(); });
    }
}

Program::~Program() {
    // The engine writes session cookies to disk as well and drops them only when it next starts;
    // dropped now, they are gone from disk once the profile has closed its database.
    paneProfile_->cookieStore()->deleteSessionCookies();
}

} // namespace velmora
