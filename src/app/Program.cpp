#include "app/Program.h"

#include "app/qtText.h"
#include "http/CookieStore.h"

#include <QWebEngineProfile>
#include <QWebEngineView>

#include <utility>

namespace velmora {

Program::Program(const Endpoints& endpoints)
    : Program(endpoints, std::make_shared<StoreHandOff>(CookieStore::shared(), endpoints.mainDomain)) {}

Program::Program(const Endpoints& endpoints, std::shared_ptr<StoreHandOff> handOff)
    : Program(endpoints, std::move(handOff), std::make_shared<DriverLink>()) {}

Program::Program(const Endpoints& endpoints, std::shared_ptr<StoreHandOff> handOff,
                 std::shared_ptr<DriverLink> paneLink)
    : Program(toQString(endpoints.signInAddress()),
              collectorEntries(endpoints, handOff, std::make_shared<PaneReader>(paneLink)), handOff,
              paneLink) {}

Program::Program(const QString& browserStartAddress, WorkerEntries entries,
                 std::shared_ptr<StoreHandOff> handOff)
    : Program(browserStartAddress, std::move(entries), std::move(handOff), std::make_shared<DriverLink>()) {}

Program::Program(const QString& browserStartAddress, WorkerEntries entries,
                 std::shared_ptr<StoreHandOff> handOff, std::shared_ptr<DriverLink> paneLink)
    // Off the record and the program's own: nothing of a sign-in outlives the program, nor reaches
    // another program built in the same process, as the tests build many.
    : paneProfile_(std::make_unique<QWebEngineProfile>()), settings_(std::make_shared<RunSettings>()),
      window_(browserStartAddress, *paneProfile_),
      paneDriver_(*window_.超文本浏览框1->page(), std::move(paneLink)),
      cookieBridge_(*paneProfile_->cookieStore(), CookieStore::shared()),
      runControl_(window_, settings_, std::move(entries)) {
    if (handOff) {
        // A hold-up is cleared in the pane; the cookie it leaves there tells the waiting run to ask again.
        QObject::connect(&cookieBridge_, &CookieBridge::paneCookieStored,
                         [handOff = std::move(handOff)] { handOff->cookiesChanged(); });
    }
}

Program::~Program() = default;

} // namespace velmora
