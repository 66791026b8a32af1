#include "market/MarketServer.h"

#include "market/Escaping.h"
#include "market/HoldUpPages.h"
#include "market/HttpServer.h"
#include "market/ItemFacts.h"
#include "market/Marketplace.h"
#include "market/ModernSearch.h"
#include "market/Random.h"
#include "market/ShopPages.h"
#include "market/SitePages.h"

#include <algorithm>
#include <deque>
#include <map>
#include <mutex>

namespace velmora::market {

namespace {

constexpr std::size_t garbageBytes = 16 * 1024;

HttpResponse utf8Page(int status, std::string body) {
    HttpResponse response;
    response.status = status;
    response.headers.emplace_back("Content-Type", "text/html;charset=UTF-8");
    response.body = std::move(body);
    return response;
}

// The query key that marks an address inside a redirect loop.
const std::string loopKey = "redirect_loop";

HttpResponse redirectTo(const std::string& location) {
    HttpResponse response = utf8Page(302, "");
    response.headers.emplace_back("Location", location);
    return response;
}

// The data API's JSONP answer that sends the calling page to a hold-up's address.
HttpResponse dataApiHoldUp(const Route& route, const std::string& address) {
    HttpResponse response;
    response.status = 200;
    response.headers.emplace_back("Content-Type", "application/javascript;charset=UTF-8");
    response.body = dataApiSlider(jsonpCallback(queryValue(route.query, "callback"), "mtopjsonp1"), address);
    return response;
}

// The slider's address under the data API's host, where the page's script shows it.
std::string dataApiCheckAddress(const HttpRequest& request, const std::string& x5secdata) {
    return "http://" + request.header("Host") + std::string(dataApiPath) +
           "_____tmd_____/punish?x5secdata=" + x5secdata + "&x5step=2&action=captcha";
}

// Pads a body with blank lines: whitespace after the content keeps HTML and JSON alike well-formed.
void padBody(std::string& body, std::size_t size) {
    const std::string line = std::string(127, ' ') + "\n";
    body.reserve(size);
    while (body.size() + line.size() <= size)
        body += line;
    body.append(size > body.size() ? size - body.size() : 0, ' ');
}

// Header lines of the kind a front server adds, enough of them to pass the given size.
void addBulkyHeaders(HeaderList& headers, std::size_t size, const std::string& domain) {
    std::size_t added = 0;
    for (int i = 0; added < size; ++i) {
        std::string value = "<//img." + domain + "/tfs/TB1" + std::to_string(1000000 + i * 7919) +
                            "_!!0-tps-750-300.jpg>; rel=preload; as=image; nopush";
        added += 6 + value.size() + 2;
        headers.emplace_back("Link", std::move(value));
    }
}

// Where a cut answer stops: just after the first digit of its first figure, so that a reader
// that takes what arrived would take a shorter number; half way when it holds no figure.
std::size_t cutInsideFigure(const std::string& body) {
    for (const char* key : {"totalSoldQuantity", "sale-num", "totalPage"}) {
        const std::size_t at = body.find(key);
        if (at == std::string::npos)
            continue;
        const std::size_t digit = body.find_first_of("0123456789", at);
        if (digit != std::string::npos)
            return digit + 1;
    }
    return body.size() / 2;
}

// The requests a collector makes, which the challenge rule holds up.
bool isCollectorRequest(RequestKind kind) {
    switch (kind) {
    case RequestKind::KeywordFirstLook:
    case RequestKind::ResultPage:
    case RequestKind::ItemDetail:
    case RequestKind::ShopAddressPage:
    case RequestKind::ShopSearchPage:
    case RequestKind::ShopItemPage:
    case RequestKind::DataApi:
        return true;
    case RequestKind::SignIn:
    case RequestKind::HomePage:
    case RequestKind::Other:
    // The modern search page is a shell; the front holds up the data calls its script makes.
    case RequestKind::SearchShell:
        break;
    }
    return false;
}

// The value of the cookie that a solved slider check leaves, when the request carries one.
std::optional<std::string> clearanceOf(const HttpRequest& request) {
    for (const auto& [name, value] : request.headers) {
        if (!sameHeaderName(name, "Cookie"))
            continue;
        for (std::size_t at = value.find("x5sec="); at != std::string::npos;
             at = value.find("x5sec=", at + 1))
            if ((at == 0 || value[at - 1] == ' ' || value[at - 1] == ';') && at + 6 < value.size() &&
                value[at + 6] != ';')
                return value.substr(at + 6, value.find(';', at) - (at + 6));
    }
    return std::nullopt;
}

} // namespace

struct MarketServer::State {
    explicit State(std::string domain)
        : market(std::move(domain)),
          server([this](const HttpRequest& request, int connection) { return handle(request, connection); }) {
    }

    struct FaultEntry {
        FaultRule rule;
        int seen = 0;
    };

    HttpReply handle(const HttpRequest& request, int connection);
    std::optional<FaultRule> pickFault(const Route& route);
    std::optional<std::string> sliderFor(const Route& route, const HttpRequest& request);
    std::optional<std::string> overRate(const HttpRequest& request);
    void solved(const std::string& x5secdata);
    HttpReply faultReply(const FaultRule& rule, const Route& route, const HttpRequest& request,
                         int number) const;

    Marketplace market;
    HttpServer server;

    std::mutex faultMutex;
    std::vector<FaultEntry> faults;
    int challengeAfter = 0; ///< 0: off
    int collectorRequests = 0;
    int rateRequests = 0; ///< 0: off
    std::chrono::steady_clock::duration rateWindow{};
    std::deque<std::chrono::steady_clock::time_point> passedInWindow; ///< oldest first
    std::optional<std::string> openSlider; ///< the x5secdata of the slider the rate rule holds up with
    int slidersShown = 0;

    std::mutex originsMutex;
    std::map<std::string, std::string> checkOrigins; ///< x5secdata -> the address that was held up
    std::string latestClearance;                     ///< the x5sec value that clears the latest slider

    std::mutex logMutex;
    std::vector<RequestRecord> log;
    int requestCount = 0;
    std::function<void(const RequestRecord&)> observer;
};

HttpReply MarketServer::State::handle(const HttpRequest& request, int connection) {
    const Route route = market.classify(request);
    RequestRecord record;
    record.received = std::chrono::steady_clock::now();
    {
        std::lock_guard lock(logMutex);
        record.number = ++requestCount;
    }
    record.connection = connection;
    record.method = request.method;
    record.host = request.header("Host");
    record.target = request.target;
    record.headers = request.headers;
    record.body = request.body;
    record.kind = route.kind;

    HttpReply reply;
    std::string sliderData; ///< a rule's own x5secdata for its slider; empty: the request's checkData
    if (hasQueryKey(route.query, loopKey)) {
        // Inside a redirect loop: the address keeps sending the client back to itself, whatever the rules
        // say.
        record.fault = FaultType::RedirectLoop;
        reply.response = redirectTo("http://" + request.header("Host") + request.target);
    } else if (isVerifyAddress(route.path)) {
        // The slider was dragged to its end: clear the client and send it back to what was held up.
        std::string data;
        for (const auto& [key, value] : splitQuery(request.body))
            if (key == "x5secdata")
                data = percentDecode(value, true);
        solved(data);
        const std::string domainName = market.domain().substr(0, market.domain().find(':'));
        std::string origin = "http://www." + market.domain() + "/";
        {
            std::lock_guard lock(originsMutex);
            if (const auto found = checkOrigins.find(data); found != checkOrigins.end())
                origin = found->second;
        }
        reply.response = clearedCheckAnswer(domainName, data, origin);
    } else if (isPunishTemplateAddress(route.hostName, market.domainName(), route.path)) {
        // Where a refused page script sends the page.
        record.fault = FaultType::Refusal;
        reply.response = denyTemplateAnswer(request.header("Host"), request.target);
    } else if (isCheckAddress(route.path)) {
        // The check's own address, as a person opens it in a browser.
        record.fault = FaultType::SliderCheck;
        reply.response = sliderCheckAnswer(request.header("Host"), request.target, false);
    } else if (const std::optional<std::string> slider = sliderFor(route, request)) {
        record.fault = FaultType::SliderCheck;
        if (route.kind == RequestKind::DataApi) {
            // The page's script shows the slider at the check's address.
            sliderData = slider->empty() ? checkData(request.target, false) : *slider;
            reply.response = dataApiHoldUp(route, dataApiCheckAddress(request, sliderData));
        } else {
            reply.response = sliderCheckAnswer(request.header("Host"), request.target,
                                               route.kind == RequestKind::ItemDetail, *slider);
            sliderData = *slider;
        }
    } else if (const std::optional<FaultRule> fault = pickFault(route)) {
        record.fault = fault->type;
        reply = faultReply(*fault, route, request, record.number);
    } else {
        reply.response = market.answer(route, request, false);
    }
    if (record.fault == FaultType::SliderCheck && !isCheckAddress(route.path)) {
        std::lock_guard lock(originsMutex);
        const std::string data = sliderData.empty()
                                     ? checkData(request.target, route.kind == RequestKind::ItemDetail)
                                     : sliderData;
        // A data call held up returns the person to the page that made it once the slider is solved.
        const std::string referer = request.header("Referer");
        checkOrigins[data] = route.kind == RequestKind::DataApi && !referer.empty()
                                 ? referer
                                 : "http://" + request.header("Host") + request.target;
        latestClearance = clearanceValue(data);
    }
    record.status = reply.response.status;
    record.bodyBytes = reply.response.body.size();

    std::function<void(const RequestRecord&)> notify;
    {
        std::lock_guard lock(logMutex);
        log.push_back(record);
        notify = observer;
    }
    if (notify)
        notify(record);
    return reply;
}

// The x5secdata of the slider that holds a collector's request up, if one does: empty for the
// challenge rule, whose slider carries the request's own checkData.
std::optional<std::string> MarketServer::State::sliderFor(const Route& route, const HttpRequest& request) {
    if (!isCollectorRequest(route.kind))
        return std::nullopt;
    std::lock_guard lock(faultMutex);
    ++collectorRequests;
    if (challengeAfter > 0 && collectorRequests > challengeAfter && !clearanceOf(request))
        return std::string();
    return overRate(request);
}

// The rate rule, under faultMutex: a request beyond rateRequests within rateWindow meets a slider
// of its own, and until that slider's own x5sec comes (or its drag), every request meets it again.
std::optional<std::string> MarketServer::State::overRate(const HttpRequest& request) {
    if (rateRequests <= 0)
        return std::nullopt;
    if (openSlider) {
        if (clearanceOf(request) != clearanceValue(*openSlider))
            return openSlider;
        openSlider.reset();
        passedInWindow.clear();
    }
    const auto now = std::chrono::steady_clock::now();
    while (!passedInWindow.empty() && now - passedInWindow.front() >= rateWindow)
        passedInWindow.pop_front();
    if (int(passedInWindow.size()) >= rateRequests) {
        ++slidersShown;
        openSlider = sliderDataOf(slidersShown);
        return openSlider;
    }
    passedInWindow.push_back(now);
    return std::nullopt;
}

// A person dragged a slider to its end: the rate rule's own slider counts afresh from here.
void MarketServer::State::solved(const std::string& x5secdata) {
    std::lock_guard lock(faultMutex);
    if (openSlider == x5secdata) {
        openSlider.reset();
        passedInWindow.clear();
    }
}

std::optional<FaultRule> MarketServer::State::pickFault(const Route& route) {
    const std::string target = route.path + (route.query.empty() ? "" : "?" + route.query);
    std::lock_guard lock(faultMutex);
    std::optional<FaultRule> hit;
    for (FaultEntry& entry : faults) {
        const FaultRule& rule = entry.rule;
        if ((rule.kind && *rule.kind != route.kind) || !route.hostName.starts_with(rule.host) ||
            !target.starts_with(rule.pathPrefix))
            continue;
        const int number = ++entry.seen;
        const bool inRange = number >= rule.firstRequest &&
                             (rule.count == FaultRule::always || number < rule.firstRequest + rule.count);
        if (inRange && !hit)
            hit = rule;
    }
    return hit;
}

HttpReply MarketServer::State::faultReply(const FaultRule& rule, const Route& route,
                                          const HttpRequest& request, int number) const {
    const std::string address = "http://" + request.header("Host") + request.target;
    HttpReply reply;
    switch (rule.type) {
    case FaultType::Delay:
        reply.response = market.answer(route, request, false);
        reply.delayMs = rule.delayMs;
        break;
    case FaultType::Stall:
        reply.response = market.answer(route, request, false);
        reply.delivery = Delivery::Stall;
        break;
    case FaultType::Drip:
        reply.response = market.answer(route, request, false);
        reply.delivery = Delivery::Drip;
        reply.dripIntervalMs = rule.dripIntervalMs;
        break;
    case FaultType::ResetMidBody:
        reply.response = market.answer(route, request, false);
        reply.delivery = Delivery::ResetMidBody;
        break;
    case FaultType::ServerError:
        reply.response = utf8Page(500, serverErrorPage());
        break;
    case FaultType::Garbage: {
        reply.response = market.answer(route, request, false);
        Rng rng(static_cast<std::uint64_t>(number));
        std::string& body = reply.response.body;
        body.resize(garbageBytes);
        for (char& byte : body)
            byte = static_cast<char>(rng.next() & 0xFF);
        break;
    }
    case FaultType::HugePage:
        reply.response = market.answer(route, request, false);
        padBody(reply.response.body, rule.hugeBytes);
        break;
    case FaultType::InvalidEncoding:
        reply.response = market.answer(route, request, true);
        break;
    case FaultType::RedirectLoop:
        reply.response = redirectTo(address + (request.target.find('?') == std::string::npos ? "?" : "&") +
                                    loopKey + "=1");
        break;
    case FaultType::OversizedHeaders:
        reply.response = market.answer(route, request, false);
        addBulkyHeaders(reply.response.headers, rule.headerBytes, market.domain());
        break;
    case FaultType::SignInWall:
        reply.response = signInWallAnswer(market.domain(), address);
        break;
    case FaultType::SliderCheck:
        // The page's script shows the slider at the address the data API names.
        if (route.kind == RequestKind::DataApi) {
            reply.response =
                dataApiHoldUp(route, dataApiCheckAddress(request, checkData(request.target, false)));
        } else {
            reply.response = sliderCheckAnswer(request.header("Host"), request.target,
                                               route.kind == RequestKind::ItemDetail);
        }
        break;
    case FaultType::Refusal:
        // A refused page script is sent to the punish template's deny page.
        if (route.kind == RequestKind::DataApi) {
            reply.response = dataApiHoldUp(route, denyTemplateAddress(market.domain(), request.target));
        } else {
            reply.response =
                refusalAnswer(request.header("Host"), request.target, route.kind == RequestKind::ItemDetail);
        }
        break;
    case FaultType::Cut:
        reply.response = market.answer(route, request, false);
        reply.delivery = Delivery::CutShort;
        reply.cutAt = cutInsideFigure(reply.response.body);
        break;
    case FaultType::TooManyRequests:
        reply.response = utf8Page(429, tooManyRequestsPage());
        break;
    }
    return reply;
}

MarketServer::MarketServer(std::string domainName) : state_(std::make_unique<State>(std::move(domainName))) {}

MarketServer::~MarketServer() {
    stop();
}

bool MarketServer::start(std::uint16_t port) {
    if (!state_->server.start(port))
        return false;
    state_->market.setPort(state_->server.port());
    return true;
}

void MarketServer::stop() {
    state_->server.stop();
}

std::uint16_t MarketServer::port() const {
    return state_->server.port();
}

std::string MarketServer::domain() const {
    return state_->market.domain();
}

std::string MarketServer::url(const std::string& label, const std::string& target) const {
    return "http://" + (label.empty() ? "" : label + ".") + domain() + target;
}

std::vector<RequestRecord> MarketServer::requests() const {
    std::lock_guard lock(state_->logMutex);
    return state_->log;
}

void MarketServer::clearRequests() {
    std::lock_guard lock(state_->logMutex);
    state_->log.clear();
}

void MarketServer::setRequestObserver(std::function<void(const RequestRecord&)> observer) {
    std::lock_guard lock(state_->logMutex);
    state_->observer = std::move(observer);
}

void MarketServer::addFault(const FaultRule& rule) {
    std::lock_guard lock(state_->faultMutex);
    state_->faults.push_back({rule, 0});
}

void MarketServer::clearFaults() {
    std::lock_guard lock(state_->faultMutex);
    state_->faults.clear();
    state_->challengeAfter = 0;
    state_->rateRequests = 0;
    state_->openSlider.reset();
}

void MarketServer::setChallengeAfter(int requests) {
    std::lock_guard lock(state_->faultMutex);
    state_->challengeAfter = requests;
    state_->collectorRequests = 0;
}

void MarketServer::setRate(int requests, std::chrono::milliseconds window) {
    std::lock_guard lock(state_->faultMutex);
    state_->rateRequests = requests;
    state_->rateWindow = window;
    state_->passedInWindow.clear();
    state_->openSlider.reset();
}

std::string MarketServer::latestSliderClearance() const {
    std::lock_guard lock(state_->originsMutex);
    return state_->latestClearance;
}

void MarketServer::setPageCap(bool capped) {
    state_->market.setPageCap(capped);
}

void MarketServer::setModern(const ModernSettings& settings) {
    state_->market.setModern(settings);
}

void MarketServer::setSessionMinutes(int minutes) {
    state_->market.setSessionMinutes(minutes);
}

void MarketServer::setKeyword(const std::string& keyword, const KeywordSettings& settings) {
    state_->market.setKeyword(keyword, settings);
}

int MarketServer::listingCount(const std::string& keyword) const {
    return state_->market.listingCount(keyword);
}

PagerForm MarketServer::pagerForm(const std::string& keyword) const {
    return state_->market.pagerForm(keyword);
}

std::vector<Listing> MarketServer::listings(const std::string& keyword, const SearchOptions& options) const {
    return state_->market.listings(keyword, options);
}

int MarketServer::pageCount(const std::string& keyword, const SearchOptions& options) const {
    return state_->market.pageCount(keyword, options);
}

void MarketServer::setSalesWeek(int week) {
    state_->market.setSalesWeek(week);
}

ItemSales MarketServer::itemSales(const std::string& itemId) const {
    return market::itemSales(itemId, state_->market.salesWeek());
}

void MarketServer::setShop(const std::string& shopId, const ShopSettings& settings) {
    state_->market.setShop(shopId, settings);
}

ShopSettings MarketServer::shopSettings(const std::string& shopId) const {
    return state_->market.shopSettings(shopId);
}

std::vector<ShopItem> MarketServer::shopItems(const std::string& shopId, int page) const {
    return shopPageItems(shopId, shopSettings(shopId), page, domain());
}

bool MarketServer::shopPageIsTmall(const std::string& shopId, int page) const {
    const ShopSettings shop = shopSettings(shopId);
    return market::shopPageIsTmall(shop, std::clamp(page, 1, shopLastPage(shop)));
}

int MarketServer::shopPageCount(const std::string& shopId) const {
    return shopLastPage(shopSettings(shopId));
}

std::string MarketServer::shopAsyncSearchValue(const std::string& shopId) const {
    return asyncSearchValue(shopId);
}

Cookie MarketServer::signInCookie() const {
    return state_->market.signInCookie();
}

Cookie MarketServer::latestSignInCookie() const {
    return state_->market.latestSignInCookie();
}

} // namespace velmora::market
