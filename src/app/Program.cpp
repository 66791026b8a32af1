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
    : Program(toQString(endpoints.signInAddress()), collectorEntries(endpoints, handOff), handOff) {}

Program::Program(const QString& browserStartAddress, WorkerEntries entries,
                 std::shared_ptr<StoreHandOff> handOff)
    // Off the record and the program's own: nothing of a sign-in outlives the program, nor reaches
    // another program built in the same process, as the tests build many.
    : paneProfile_(std::make_unique<QWebEngineProfile>()), settings_(std::make_shared<RunSettings>()),
      window_(browserStartAddress, *paneProfile_),
      cookieBridge_(*paneProfile_->cookieStore(), CookieStore::shared()),
      runControl_(window_, settings_, std::move(entries)), closeGuard_(window_, runControl_) {
    // Every field comes from the pages a run reads anyway: the window collects them all, and the
    // header's menu chooses which it shows.
    settings_->setFields(FieldSet::all());
    if (handOff) {
        // A hold-up is cleared in the pane; the cookie it leaves there tells the waiting run to ask again.
        QObject::connect(&cookieBridge_, &CookieBridge::paneCookieStored,
                         [handOff = std::move(handOff)] { handOff->cookiesChanged(); });
    }
}

Program::~Program() = default;

} // namespace velmora
