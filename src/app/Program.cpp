#include "app/Program.h"

#include "app/qtText.h"
#include "http/CookieStore.h"

#include <QWebEngineProfile>
#include <QWebEngineView>

#include <utility>

namespace velmora {

Program::Program(const Endpoints& endpoints)
    : Program(toQString(endpoints.signInAddress()), collectorEntries(endpoints)) {}

Program::Program(const QString& browserStartAddress, WorkerEntries entries)
    : settings_(std::make_shared<RunSettings>()), window_(browserStartAddress),
      cookieBridge_(*window_.超文本浏览框1->page()->profile()->cookieStore(), CookieStore::shared()),
      runControl_(window_, settings_, std::move(entries)) {}

Program::~Program() = default;

} // namespace velmora
