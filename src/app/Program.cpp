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
    : settings_(std::make_shared<RunSettings>()), window_(browserStartAddress),
      cookieBridge_(*window_.超文本浏览框1->page()->profile()->cookieStore(), CookieStore::shared()),
      runControl_(window_, settings_, std::move(entries)) {
    if (handOff) {
        // A hold-up is cleared in the pane; the cookie it leaves there tells the waiting run to ask again.
        QObject::connect(&cookieBridge_, &CookieBridge::paneCookieStored,
                         [handOff = std::move(handOff)] { handOff->cookiesChanged(); });
    }
}

Program::~Program() = default;

} // namespace velmora
