#include "collectors/collectShop.h"

#include "collectors/HandOff.h"
#include "collectors/SeenItemSet.h"
#include "collectors/extractItemId.h"
#include "collectors/fetchAnswer.h"
#include "collectors/itemAddress.h"
#include "collectors/pauseWithEvents.h"
#include "collectors/rowNumbering.h"
#include "collectors/runEnding.h"
#include "collectors/salesFigure.h"
#include "http/httpFetchObject.h"
#include "text/RegexObject.h"
#include "text/bytes.h"
#include "text/codePages.h"
#include "text/numbers.h"
#include "text/percentDecode.h"
#include "text/search.h"

#include <algorithm>
#include <climits>
#include <optional>
#include <unordered_set>
#include <vector>

namespace velmora {

namespace {

constexpr std::string_view kShopIdPattern = R"re(shopId=(\d+))re";
constexpr std::string_view kSellerNickPattern = R"re(data-nick="(.*?)")re";
constexpr std::string_view kSearchAddressPattern =
    R"re(<input id="J_ShopAsynSearchURL" type="hidden" value="(.*?)")re";
constexpr std::string_view kPlainItemPattern =
    R"re(class="item-name" href="(.*?)" target="_blank">(.*?)</a>  )re";
constexpr std::string_view kTmallItemPattern =
    R"re(class="item-name".*?href="(.*?)" target="_blank">(.*?)</a>\s+<div class="attribute">)re";
constexpr std::string_view kPricePattern = R"re(class="c-price">\s*([^<]*?)\s*<)re";
/// The sales pattern in code page 936: a figure with its decimals and its unit (万 or 亿), read
/// whole by wholeFigure.
const Text& salesPattern() {
    static const Text pattern = utf8ToAnsi(R"re(sale-num\D+(\d+(?:\.\d+)?(?:万|亿)?))re");
    return pattern;
}

constexpr int kAttempts = 20;
// Item pages that stay missing in a row before the walk gives up on the rest of the shop.
constexpr int kMissingPagesInARow = 3;

/// The status label's text, whose captions are converted once: it is written after every new item.
Text collectedStatus(int rows) {
    static const Text before = utf8ToAnsi("采集：");
    static const Text after = utf8ToAnsi(" 条");
    return before + intToText(rows) + after;
}

class ShopRun {
public:
    // A shop address on the marketplace's own hosts goes to the simulator when the run is pointed at one.
    explicit ShopRun(const RunContext& run)
        : run_(run), sink_(run.sink), keyword_(run.endpoints.ownAddress(run.settings.keyword())),
          fields_(run.settings.fields()) {
        if (run.resumeFrom != nullptr) {
            checkpoint_ = *run.resumeFrom;
            const auto& ids = checkpoint_.itemIds;
            const auto before =
                ids.begin() + std::min<std::ptrdiff_t>(checkpoint_.idsBeforeNextPage, ids.size());
            for (auto id = ids.begin(); id != before; ++id) {
                seenItems_.add(*id);
            }
            writtenOnNextPage_.insert(before, ids.end());
            for (const auto& [page, reason] : checkpoint_.missingPages) {
                gaps_.addPage(page, reason);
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
    /// A page whose every item was handled: the walk goes on with the next one.
    void pageDone(int pageNumber) {
        checkpoint_.nextPage = pageNumber + 1;
        checkpoint_.idsBeforeNextPage = int(checkpoint_.itemIds.size());
        writtenOnNextPage_.clear();
        saveCheckpoint(run_, checkpoint_, gaps_);
        sink_.pageDone(pageNumber, 0);
    }

    RunOutcome walk() {
        sink_.rowsCleared();
        if (const auto ended = readShop()) {
            return *ended;
        }
        if (const auto ended = findSearchAddress()) {
            return *ended;
        }
        asyncSearchAddress_ =
            run_.endpoints.shopBaseAddress(shopId_) + asyncSearchAddress_ + "&tsearch=y&pageNo=";
        sink_.logLine(utf8ToAnsi("获取地址成功！！"));

        const int startPage = std::max(checkpoint_.nextPage, 1);
        if (startPage == 1) {
            if (const auto ended = walkPage(1)) {
                return *ended;
            }
            sink_.logLine(utf8ToAnsi("第：1 页"));
            sink_.pageStarted(1, 0);
            if (!collectItems(nullptr)) {
                return RunOutcome::Stopped;
            }
            pageDone(1);
        }
        for (int pageNumber = std::max(startPage, 2);; ++pageNumber) {
            sink_.logLine(utf8ToAnsi("第：") + intToText(pageNumber) + utf8ToAnsi(" 页"));
            sink_.pageStarted(pageNumber, 0);
            if (const auto ended = walkPage(pageNumber)) {
                return *ended;
            }
            int newItemsOnPage = 0;
            if (!collectItems(&newItemsOnPage)) {
                return RunOutcome::Stopped;
            }
            // A missing page says nothing of the pages after it, so the walk goes on past it.
            const bool walkEnds =
                missingInARow_ == 0 ? newItemsOnPage == 0 : missingInARow_ >= kMissingPagesInARow;
            if (walkEnds) {
                sink_.logLine(utf8ToAnsi("获取完毕，") + intToText(pageNumber) + utf8ToAnsi(" 页 ") +
                              intToText(rows_.count()) + utf8ToAnsi(" 条数据！"));
                return endFinished(run_, gaps_);
            }
            if (stopRequested()) {
                return RunOutcome::Stopped;
            }
            pageDone(pageNumber);
        }
    }

private:
    /// The shop id and the seller's handle from the address the user typed; how the run ended
    /// when that page cannot be had.
    std::optional<RunOutcome> readShop() {
        // The first look goes out without the store's cookies; once a person has cleared a hold-up,
        // only the cookies they left can let the page through.
        const Answer shopPage = fetchAnswer(
            run_, Endpoint::ShopAddressPage, keyword_,
            [](const Text& address) {
                FetchReport report;
                HttpFetchOptions options;
                options.report = &report;
                httpFetchObject(address, options);
                return report;
            },
            fetchOverStore);
        if (const auto ended = endUnlessComplete(shopPage)) {
            return ended;
        }
        const Text pageText = bytesToText(shopPage.body);
        itemMatcher_.execute(kShopIdPattern, pageText);
        shopId_ = itemMatcher_.subMatchText(1, 1);
        sink_.logLine(utf8ToAnsi("店铺ID：") + shopId_);

        itemMatcher_.execute(kSellerNickPattern, pageText);
        sellerNick_ = itemMatcher_.subMatchText(1, 1);
        if (findText(sellerNick_, "%") != -1) {
            sellerNick_ = percentDecode(sellerNick_, true);
        }
        sink_.logLine(utf8ToAnsi("Userid：") + sellerNick_);
        // A whole page without a shop id is no shop: no sign-in can make its search page exist.
        if (shopId_.empty()) {
            sink_.logLine(utf8ToAnsi("该地址不是店铺，结束！"));
            return RunOutcome::NoResults;
        }
        return std::nullopt;
    }

    /// How the run ends when an answer it cannot do without is held up or missing.
    std::optional<RunOutcome> endUnlessComplete(const Answer& answer) {
        if (answer.stopped) {
            return RunOutcome::Stopped;
        }
        if (answer.verdict.heldUp()) {
            return endHeldUp(run_, answer.verdict);
        }
        if (!answer.complete()) {
            sink_.logLine(utf8ToAnsi("获取地址失败！返回！"));
            return endNoResults(run_, answer.verdict);
        }
        return std::nullopt;
    }

    /// The search address the shop's search page hands out, "" when it withholds it.
    std::optional<RunOutcome> fetchSearchAddress(const Text& searchPageAddress, Text& found) {
        const Answer searchPage = fetchAnswer(run_, Endpoint::ShopSearchPage, searchPageAddress);
        if (const auto ended = endUnlessComplete(searchPage)) {
            return ended;
        }
        itemMatcher_.execute(kSearchAddressPattern, bytesToText(searchPage.body));
        found = itemMatcher_.subMatchText(1, 1);
        return std::nullopt;
    }

    /// The shop's asynchronous search address; the marketplace hands it out to a signed-in
    /// client only, so the browser pane is uncovered for a sign-in and the page asked again.
    std::optional<RunOutcome> findSearchAddress() {
        const Text searchPageAddress = run_.endpoints.shopSearchAddress(shopId_);
        Text firstLook;
        if (const auto ended = fetchSearchAddress(searchPageAddress, firstLook)) {
            return ended;
        }
        if (firstLook.empty()) {
            sink_.logLine(utf8ToAnsi("获取地址失败，请登录TB账号继续！"));
            sink_.personNeeded(keyword_);
        }
        for (int attempt = 1; attempt <= kAttempts; ++attempt) {
            if (const auto ended = fetchSearchAddress(searchPageAddress, asyncSearchAddress_)) {
                return ended;
            }
            if (!asyncSearchAddress_.empty()) {
                asyncSearchAddress_ = replaceText(asyncSearchAddress_, "amp;", "");
                sink_.paneNoLongerWanted();
                return std::nullopt;
            }
            pauseWithEvents(int(run_.attemptPause.count()));
        }
        if (run_.handOff != nullptr) {
            return awaitSignIn(searchPageAddress);
        }
        sink_.logLine(utf8ToAnsi("获取地址失败！返回！"));
        return RunOutcome::NoResults;
    }

    /// The attempts were too short for a person to sign in: asks again after each change the person
    /// makes, until the search address comes or the run's hand-off limit passes.
    std::optional<RunOutcome> awaitSignIn(const Text& searchPageAddress) {
        const auto deadline = std::chrono::steady_clock::now() + run_.handOffLimit;
        while (true) {
            // The pane already shows the shop.
            run_.handOff->show(sink_, Verdict{AnswerKind::SignInWall, {}, {}});
            const HandOffWait waited = run_.handOff->waitForClearing(deadline);
            if (waited != HandOffWait::Changed) {
                sink_.logLine(utf8ToAnsi("获取地址失败！返回！"));
                return waited == HandOffWait::Stopped ? RunOutcome::Stopped : RunOutcome::NoResults;
            }
            if (const auto ended = fetchSearchAddress(searchPageAddress, asyncSearchAddress_)) {
                return ended;
            }
            if (!asyncSearchAddress_.empty()) {
                asyncSearchAddress_ = replaceText(asyncSearchAddress_, "amp;", "");
                run_.handOff->cleared(sink_);
                return std::nullopt;
            }
        }
    }

    /// Fetches an item page and runs the sales and item patterns over it; how the run ended when
    /// the page is held up.
    std::optional<RunOutcome> walkPage(int pageNumber) {
        const Answer page =
            fetchAnswer(run_, Endpoint::ShopItemPage, asyncSearchAddress_ + intToText(pageNumber));
        if (page.stopped) {
            return RunOutcome::Stopped;
        }
        if (page.verdict.heldUp()) {
            return endHeldUp(run_, page.verdict);
        }
        if (page.complete()) {
            missingInARow_ = 0;
        } else {
            ++missingInARow_;
            gaps_.addPage(pageNumber, page.verdict.reason);
            checkpoint_.missingPages.emplace_back(pageNumber, page.verdict.reason);
        }
        // The asynchronous answer escapes the quotes of its markup; the patterns expect plain markup.
        const Text pageText = replaceText(bytesToText(page.body), "\\", "");
        salesMatcher_.execute(salesPattern(), pageText);
        const bool tmall = findText(pageText, run_.endpoints.tmallStorefrontMarker()) != -1;
        itemMatcher_.execute(tmall ? kTmallItemPattern : kPlainItemPattern, pageText);
        itemStarts_.clear();
        for (int item = 1; item <= itemMatcher_.matchCount(); ++item) {
            itemStarts_.push_back(0);
            itemMatcher_.matchText(item, &itemStarts_.back());
        }
        figureOfItem_ = pairInBlocks(salesMatcher_);
        if (fields_.contains(Field::Price)) {
            priceMatcher_.execute(kPricePattern, pageText);
            priceOfItem_ = pairInBlocks(priceMatcher_);
        }
        return std::nullopt;
    }

    /// Gives each item of the page the first match of `values` inside its own block, between its
    /// name and the next item's name: an item without a figure or a price then takes none from its
    /// neighbours. Per item match, the match number of its value; 0 for none.
    std::vector<int> pairInBlocks(const RegexObject& values) const {
        std::vector<int> valueOfItem(itemStarts_.size(), 0);
        int value = 1;
        const int count = values.matchCount();
        for (int item = 1; item <= int(itemStarts_.size()); ++item) {
            const int itemAt = itemStarts_[std::size_t(item - 1)];
            const int nextItemAt = item < int(itemStarts_.size()) ? itemStarts_[std::size_t(item)] : INT_MAX;
            int valueAt = 0;
            while (value <= count && (values.matchText(value, &valueAt), valueAt < itemAt)) {
                ++value;
            }
            if (value <= count && valueAt < nextItemAt) {
                valueOfItem[std::size_t(item - 1)] = value;
            }
        }
        return valueOfItem;
    }

    /// The chosen optional fields of an item's row: a shop's item page shows the price in each
    /// item's block, and none of the others.
    void setFields(ResultRow& row, int match) {
        for (const Field field : fields_.fields()) {
            Text value;
            if (field == Field::Price) {
                const int price = priceOfItem_[std::size_t(match - 1)];
                value = price > 0 ? priceMatcher_.subMatchText(price, 1) : Text();
            }
            row.field(field) = value;
        }
    }

    /// The items of the walked page, counting the new ones from page 2 on; false when the run was stopped.
    bool collectItems(int* newItemsOnPage) {
        const int matches = itemMatcher_.matchCount();
        for (int match = 1; match <= matches; ++match) {
            const Text itemId = extractItemId(itemMatcher_.subMatchText(match, 1));
            if (seenItems_.add(itemId)) {
                if (newItemsOnPage) {
                    ++*newItemsOnPage;
                }
                checkpoint_.itemIds.push_back(itemId);
                // Written before the run this one carries on: new to the walk, but no row again.
                if (writtenOnNextPage_.contains(itemId)) {
                    continue;
                }
                collectItem(match);
            }
            if (stopRequested()) {
                return false;
            }
        }
        return true;
    }

    void collectItem(int match) {
        const Text title = itemMatcher_.subMatchText(match, 2);
        if (!run_.settings.filterEnabled() || findText(title, run_.settings.filterWord()) != -1) {
            ResultRow row = rows_.next();
            row.address = itemAddress(itemMatcher_.subMatchText(match, 1));
            row.title = title;
            row.seller = sellerNick_;
            setFields(row, match);
            sink_.rowFound(row);
            const int figure = figureOfItem_[std::size_t(match - 1)];
            sink_.salesKnown(rows_.count(),
                             figure > 0 ? wholeFigure(salesMatcher_.subMatchText(figure, 1)) : Text());
            ++checkpoint_.rowsWritten;
        }
        sink_.statusChanged(collectedStatus(rows_.count()));
    }

    const RunContext& run_;
    RunSink& sink_;
    const Text keyword_;
    const FieldSet fields_;
    Text shopId_;
    Text sellerNick_;
    Text asyncSearchAddress_;
    RegexObject itemMatcher_;
    RegexObject salesMatcher_;
    RegexObject priceMatcher_;
    SeenItemSet seenItems_;
    std::vector<int> itemStarts_;   ///< per item match, where it starts in the page
    std::vector<int> figureOfItem_; ///< per item match, its sales match; 0 for none
    std::vector<int> priceOfItem_;  ///< per item match, its price match; 0 for none
    int missingInARow_ = 0;
    Gaps gaps_;
    Checkpoint checkpoint_;
    RowNumbering rows_{run_.resumeFrom};
    std::unordered_set<Text> writtenOnNextPage_; ///< rows an earlier run wrote from the page it stopped on
};

} // namespace

RunOutcome collectShop(const RunContext& run) {
    return ShopRun(run).collect();
}

} // namespace velmora
