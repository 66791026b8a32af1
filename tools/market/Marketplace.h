#pragma once

#include "market/Catalogue.h"
#include "market/Faults.h"
#include "market/HttpMessage.h"
#include "market/KeywordCatalogue.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace velmora::market {

/// Where a request goes: its kind and the parts of its address that the answer needs.
struct Route {
    RequestKind kind = RequestKind::Other;
    std::string hostName; ///< the Host header's name part, lower case
    std::string label;    ///< the part of the host name before ".D" ("s", "shop123", "" for D itself)
    std::string path;
    std::string query;
    std::string shopId; ///< for shop hosts
};

/// The marketplace's content: catalogues, their configuration, and the answer to every address.
class Marketplace {
public:
    /// domain is D with or without a port.
    explicit Marketplace(std::string domain);

    /// Sets the port that D carries when it was given without one.
    void setPort(std::uint16_t port);

    /// D with its port.
    std::string domain() const;

    /// D's name part, which the Host header and the cookie domain use.
    const std::string& domainName() const { return domainName_; }

    /// Classifies a request by its Host header and path.
    Route classify(const HttpRequest& request) const;

    /// The regular answer to a request; with invalidEncoding, bytes that the page's encoding does not allow
    /// are put into the first title (or handle) of the data (the data API: a lone UTF-16 surrogate).
    HttpResponse answer(const Route& route, const HttpRequest& request, bool invalidEncoding) const;

    // Catalogue configuration and the expected data; MarketServer documents each of these.
    void setPageCap(bool capped) { pageCap_ = capped; }
    void setKeyword(const std::string& keyword, const KeywordSettings& settings);
    int listingCount(const std::string& keyword) const;
    PagerForm pagerForm(const std::string& keyword) const;
    std::vector<Listing> listings(const std::string& keyword, const SearchOptions& options) const;
    int pageCount(const std::string& keyword, const SearchOptions& options) const;
    void setShop(const std::string& shopId, const ShopSettings& settings);
    ShopSettings shopSettings(const std::string& shopId) const;
    Cookie signInCookie() const;
    Cookie latestSignInCookie() const;
    void setSalesWeek(int week) { salesWeek_ = week; }
    int salesWeek() const { return salesWeek_; }
    void setSessionMinutes(int minutes);
    void setModern(const ModernSettings& settings);
    ModernSettings modern() const;

private:
    struct KeywordEntry;
    using Selection = std::shared_ptr<const std::vector<std::size_t>>;

    std::shared_ptr<const KeywordEntry> keywordEntry(const std::string& keyword) const;
    Selection selection(const KeywordEntry& entry, const SearchOptions& options) const;
    const PageShape& pageShape() const;
    ShopSettings shopSettingsLocked(const std::string& shopId) const;
    bool signedIn(const HttpRequest& request) const;
    Cookie sessionCookie(std::uint64_t number) const;

    HttpResponse searchAnswer(const Route& route, bool invalidEncoding) const;
    HttpResponse detailAnswer(const Route& route, bool invalidEncoding) const;
    HttpResponse shopAnswer(const Route& route, const HttpRequest& request, bool invalidEncoding) const;
    HttpResponse signInAnswer(const Route& route, const HttpRequest& request) const;
    HttpResponse otherAnswer(const Route& route) const;
    std::vector<const Listing*> pageListings(const KeywordEntry& entry, const std::vector<std::size_t>& kept,
                                             std::size_t offset, int pageSize) const;
    HttpResponse searchShellAnswer(const Route& route, const HttpRequest& request) const;
    HttpResponse dataApiAnswer(const Route& route, const HttpRequest& request, bool invalidEncoding) const;
    bool tokenIssued(const std::string& token) const;

    std::string domainName_;
    std::string domainPort_; ///< the port D was given with, "" when the bound port is used
    std::uint16_t port_ = 0;
    std::atomic<int> sessionMinutes_{0}; ///< 0: the sign-in lasts the browser's session
    // Each sign-in opens a session of its own, as the marketplace does; this is the one state that
    // answering changes.
    mutable std::mutex sessionsMutex_;
    mutable std::uint64_t sessionsOpened_ = 0;

    // The modern search's settings and the data API tokens it handed out.
    mutable std::mutex modernMutex_;
    ModernSettings modern_;
    mutable std::set<std::string> tokens_;

    std::atomic<bool> pageCap_{true};
    std::atomic<int> salesWeek_{0};
    mutable std::mutex mutex_;
    std::map<std::string, KeywordSettings> keywordSettings_;
    std::map<std::string, ShopSettings> shopSettings_;
    mutable std::map<std::string, std::shared_ptr<const KeywordEntry>> keywordCache_;
};

} // namespace velmora::market
