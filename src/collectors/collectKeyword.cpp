#include "collectors/collectKeyword.h"

#include "collectors/fetchAnswer.h"
#include "collectors/itemAddress.h"
#include "collectors/listingFields.h"
#include "collectors/lookupSales.h"
#include "collectors/rowNumbering.h"
#include "collectors/runEnding.h"
#include "collectors/runInputs.h"
#include "text/RegexObject.h"
#include "text/bytes.h"
#include "text/codePages.h"
#include "text/jsonString.h"
#include "text/numbers.h"
#include "text/search.h"
#include "text/textBetween.h"
#include "text/urlEncode.h"

#include <algorithm>
#include <optional>
#include <unordered_set>

namespace velmora {

namespace {

// Title and handle are JSON strings: an escaped quote does not end them.
constexpr std::string_view kListingPattern =
    R"re("nid":"(\d+)".*?raw_title":"((?:[^"\\\r\n]|\\.)*)".*?,"detail_url":"(.*?)".*?user_id":"(.*?)","nick":"((?:[^"\\\r\n]|\\.)*)")re";
constexpr int kListingsPerPage = 44;
// The most result pages the marketplace shows of one search.
constexpr int kPageCap = 100;
// An upper bound for a search without one is looked for from here, doubling.
constexpr int kFirstUpperBound = 128;
constexpr int kHighestUpperBound = 1 << 24;

/// The status label's count caption, converted once: it is written after every listing.
const Text& countCaption() {
    static const Text caption = utf8ToAnsi(" _ 数量：");
    return caption;
}

class KeywordRun {
public:
    explicit KeywordRun(const RunContext& run)
        : run_(run), sink_(run.sink), keyword_(run.settings.keyword()),
          querySuffix_(run.settings.querySuffix()), pageLimit_(run.settings.pageLimit()),
          fields_(run.settings.fields().fields()) {
        if (run.resumeFrom != nullptr) {
            checkpoint_ = *run.resumeFrom;
            resumedIds_.insert(checkpoint_.itemIds.begin(), checkpoint_.itemIds.end());
            collectedIds_ = resumedIds_;
            for (const Text& reason : checkpoint_.missingFigures) {
                gaps_.addFigure(reason);
            }
        }
    }

    /// Collects, then leaves a checkpoint however the run ended.
    RunOutcome collect() {
        const RunOutcome outcome = walk();
        saveCheckpoint(run_, checkpoint_, gaps_);
        return outcome;
    }

private:
    /// A first look: the page count it states, or how the run ended.
    struct Look {
        std::optional<RunOutcome> ended;
        Text pageCount;
        Answer answer;
    };

    Look look(const Text& address) {
        Look result{std::nullopt, {}, fetchSearchPage(address)};
        if (result.answer.stopped) {
            result.ended = RunOutcome::Stopped;
        } else if (result.answer.verdict.heldUp()) {
            result.ended = endHeldUp(run_, result.answer.verdict);
        } else {
            const Text pageText = searchText(result.answer);
            result.pageCount = textBetween(pageText, R"("totalPage":)", ",");
            if (result.pageCount.empty()) {
                result.pageCount = textBetween(pageText, ",max:", ",");
            }
        }
        return result;
    }

    RunOutcome walk() {
        const Look first = look(searchAddress());
        if (first.ended) {
            return *first.ended;
        }
        pageCountText_ = first.pageCount;
        sink_.logLine(utf8ToAnsi("关键词：") + keyword_ + utf8ToAnsi(" 页数：") + pageCountText_);
        if (pageCountText_.empty()) {
            sink_.logLine(utf8ToAnsi("获取页数失败！"));
            return first.answer.complete() ? RunOutcome::NoResults : endNoResults(run_, first.answer.verdict);
        }

        sink_.rowsCleared();
        const int pageCount = textToInt(pageCountText_);
        if (run_.priceBands && pageCount >= kPageCap && pageLimit_ > kPageCap) {
            if (const auto ended = walkBands()) {
                return *ended;
            }
        } else if (const auto ended = walkPages(pageCount, pageLimit_)) {
            return *ended;
        }

        return endCollected(run_, gaps_, rows_.count());
    }

    /// Pages 1 up to the smaller of the count and the limit, leaving out those already complete.
    std::optional<RunOutcome> walkPages(int pageCount, int limit) {
        for (int pageNumber = 1; pageNumber <= pageCount && pageNumber <= limit; ++pageNumber) {
            if (isComplete(pageNumber)) {
                continue;
            }
            if (const auto ended = collectPage(pageNumber)) {
                return ended;
            }
        }
        return std::nullopt;
    }

    struct Band {
        int low;
        int high;
        Text name() const { return intToText(low) + "-" + intToText(high); }
    };

    /// The search's price filter for a band (no upper bound when high is 0), then its tab.
    Text bandSuffix(int low, int high) const {
        const std::size_t tab = querySuffix_.find("&tab=");
        return "&filter=reserve_price%5B" + intToText(low) + "%2C" + (high > 0 ? intToText(high) : Text()) +
               "%5D" + (tab == Text::npos ? Text() : querySuffix_.substr(tab));
    }

    /// The marketplace shows at most kPageCap pages of one search: the run walks price bands,
    /// halving each band that still fills the cap, and collects each item once.
    std::optional<RunOutcome> walkBands() {
        const Text baseSuffix = querySuffix_;
        const PriceRange outer = *run_.priceBands;
        int high = outer.high;
        if (high == 0) {
            // No upper bound given: the first doubling bound above which nothing is listed.
            for (high = std::max(kFirstUpperBound, outer.low * 2);; high *= 2) {
                querySuffix_ = bandSuffix(high, 0);
                const Look above = look(searchAddress());
                if (above.ended) {
                    return above.ended;
                }
                if (textToInt(above.pageCount) == 0 || high >= kHighestUpperBound) {
                    break;
                }
            }
        }
        std::vector<Band> bands{{outer.low, high}};
        int pagesLeft = pageLimit_;
        while (!bands.empty() && pagesLeft > 0) {
            const Band band = bands.back();
            bands.pop_back();
            const Text name = band.name();
            if (std::find(checkpoint_.bandsComplete.begin(), checkpoint_.bandsComplete.end(), name) !=
                checkpoint_.bandsComplete.end()) {
                continue;
            }
            querySuffix_ = bandSuffix(band.low, band.high);
            const Look first = look(searchAddress());
            if (first.ended) {
                return first.ended;
            }
            const int pages = textToInt(first.pageCount);
            if (pages >= kPageCap && band.high - band.low > 1) {
                // Lower half last on the stack, so bands are collected in ascending order; the
                // halves share their middle price, and items met twice are taken once.
                const int middle = band.low + (band.high - band.low) / 2;
                bands.push_back({middle, band.high});
                bands.push_back({band.low, middle});
                continue;
            }
            sink_.logLine(utf8ToAnsi("价格区间 ") + name + utf8ToAnsi("：页数 ") + intToText(pages));
            if (checkpoint_.band != name) {
                checkpoint_.band = name;
                checkpoint_.pagesComplete.clear();
            }
            pageCountText_ = intToText(pages);
            if (const auto ended = walkPages(pages, pagesLeft)) {
                return ended;
            }
            pagesLeft -= std::min(pages, pagesLeft);
            if (pages >= kPageCap) {
                gaps_.addBand(name);
            }
            checkpoint_.bandsComplete.push_back(name);
            checkpoint_.pagesComplete.clear();
            checkpoint_.band.clear();
        }
        querySuffix_ = baseSuffix;
        return std::nullopt;
    }

    /// True for a page an earlier run of these inputs completed.
    bool isComplete(int pageNumber) const {
        const auto& pages = checkpoint_.pagesComplete;
        return std::find(pages.begin(), pages.end(), pageNumber) != pages.end();
    }

    /// A page whose every listing was handled: later runs need not ask for it again.
    void pageDone(int pageNumber) {
        checkpoint_.pagesComplete.push_back(pageNumber);
        saveCheckpoint(run_, checkpoint_, gaps_);
        sink_.pageDone(pageNumber, textToInt(pageCountText_));
    }

    // The sort order is read afresh for every address: the user may change it during a run.
    Text searchAddress() const {
        return run_.endpoints.searchBase() + urlEncodeKeyword(keyword_) +
               (run_.settings.bySales() ? Text(kSalesSortSuffix) : Text()) + querySuffix_;
    }

    Answer fetchSearchPage(const Text& address) const {
        return fetchAnswer(run_, Endpoint::SearchPage, address);
    }

    /// The search answers in UTF-8; everything downstream works in code page 936.
    static Text searchText(const Answer& answer) { return utf8ToAnsi(bytesAsText(answer.body)); }

    /// One result page; how the run ended when it cannot go on.
    std::optional<RunOutcome> collectPage(int pageNumber) {
        sink_.logLine(intToText(pageNumber) + "/" + pageCountText_);
        sink_.pageStarted(pageNumber, textToInt(pageCountText_));
        const Answer page = fetchSearchPage(searchAddress() + "&promote=0&bcoffset=-4&s=" +
                                            numberToText(double(pageNumber - 1) * kListingsPerPage));
        if (page.stopped) {
            return RunOutcome::Stopped;
        }
        if (page.verdict.heldUp()) {
            return endHeldUp(run_, page.verdict);
        }
        const bool whole = page.complete();
        if (!whole) {
            gaps_.addPage(pageNumber, page.verdict.reason);
        }
        pageText_ = searchText(page);
        listingsFrom_ = 0;
        listingMatcher_.execute(kListingPattern, pageText_);
        const int matches = listingMatcher_.matchCount();
        for (int match = 1; match <= matches; ++match) {
            if (const auto ended = collectListing(pageNumber, match)) {
                return ended;
            }
            if (stopRequested()) {
                return RunOutcome::Stopped;
            }
        }
        if (stopRequested()) {
            return RunOutcome::Stopped;
        }
        if (whole) {
            pageDone(pageNumber);
        }
        return std::nullopt;
    }

    std::optional<RunOutcome> collectListing(int pageNumber, int match) {
        const Text link = listingMatcher_.subMatchText(match, 3);
        const Text itemId = listingMatcher_.subMatchText(match, 1);
        // The page an earlier run was interrupted on: its rows already written are not asked again.
        // In price bands an item met in an earlier band is not taken again either.
        const bool written =
            resumedIds_.contains(itemId) || (run_.priceBands && !collectedIds_.insert(itemId).second);
        if (!written &&
            (!run_.settings.filterEnabled() || findText(link, run_.settings.filterWord()) != -1)) {
            ResultRow row = rows_.next();
            row.address = itemAddress(link);
            row.title = decodeJsonString(listingMatcher_.subMatchText(match, 2));
            row.seller = decodeJsonString(listingMatcher_.subMatchText(match, 5));
            setFields(row, match);
            sink_.rowFound(row);
            const SalesLookup sales = lookupSales(run_, itemId);
            // A row is complete once its figure is set; a hold-up leaves it incomplete, so the
            // command line never writes it.
            if (sales.verdict.heldUp()) {
                return endHeldUp(run_, sales.verdict);
            }
            if (!sales.stopped && sales.verdict.kind != AnswerKind::Complete) {
                gaps_.addFigure(sales.verdict.reason);
                checkpoint_.missingFigures.push_back(sales.verdict.reason);
            }
            sink_.salesKnown(rows_.count(), sales.figure);
            if (!sales.stopped) {
                checkpoint_.itemIds.push_back(itemId);
                ++checkpoint_.rowsWritten;
            }
        }
        sink_.statusChanged(intToText(pageNumber) + "/" + pageCountText_ + countCaption() +
                            intToText(rows_.count()));
        return std::nullopt;
    }

    /// The chosen optional fields of a listing's row, from the listing's own object in the page data.
    void setFields(ResultRow& row, int match) {
        if (fields_.empty()) {
            return;
        }
        // The listings come in page order, so each is looked for from the one before on: asking the
        // matcher for a match's offset would read the page from its start every time.
        const Text matched = listingMatcher_.matchText(match);
        const std::size_t at = pageText_.find(matched, listingsFrom_);
        const std::string_view listing = at == Text::npos ? std::string_view() : listingObject(pageText_, at);
        listingsFrom_ = at == Text::npos ? listingsFrom_ : at + 1;
        for (const Field field : fields_) {
            row.field(field) = listingField(listing, field);
        }
    }

    const RunContext& run_;
    RunSink& sink_;
    const Text keyword_;
    Text querySuffix_;
    const int pageLimit_;
    const std::vector<Field> fields_;
    Text pageCountText_;
    Text pageText_;
    std::size_t listingsFrom_ = 0; ///< where the page's next listing is looked for
    RegexObject listingMatcher_;
    Gaps gaps_;
    Checkpoint checkpoint_;
    RowNumbering rows_{run_.resumeFrom};
    std::unordered_set<Text> resumedIds_;
    std::unordered_set<Text> collectedIds_;
};

} // namespace

Text urlEncodeKeyword(std::string_view keyword) {
    return urlEncode(keyword, "+");
}

RunOutcome collectKeyword(const RunContext& run) {
    return KeywordRun(run).collect();
}

} // namespace velmora
