/*
 * Walks the keyword's result pages in a browser pane and turns each card the page map reads into a
 * result row. BrowserWalk keeps the run's state: the checkpoint, the item ids already seen, the
 * gaps and the row numbering. Control runs from collect to walk and collectPage, then through
 * readPage, loadWithRetries and load to the pane. A hold-up goes to clearHoldUp, and the page is
 * loaded again through the same retries. Each finished page is saved in the checkpoint at once,
 * and collect saves it once more however the walk ended.
 */
#include "collectors/collectBrowser.h"

#include "collectors/HandOff.h"
#include "collectors/Pacing.h"
#include "collectors/cardFields.h"
#include "collectors/clearHoldUp.h"
#include "collectors/fetchAnswer.h"
#include "collectors/itemAddress.h"
#include "collectors/rowNumbering.h"
#include "collectors/runEnding.h"
#include "collectors/salesFigure.h"
#include "collectors/userDirectories.h"
#include "output/replaceFile.h"
#include "text/codePages.h"
#include "text/localDate.h"
#include "text/numbers.h"
#include "text/search.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <unordered_set>

namespace velmora {

namespace {

// Too Many Requests: a failed load with this status makes the pacing slow down.
constexpr int kTooManyRequests = 429;

// Converted once into a static, since the caption is written after every card.
const Text& countCaption() {
    static const Text caption = utf8ToAnsi(" _ 数量：");
    return caption;
}

/// The local time as a file name takes it, "20260301-120102".
std::string fileStamp() {
    const LocalDateTime now = currentLocalDateTime();
    char text[32];
    // The fixed format takes 15 characters plus the terminator, well inside the 32-byte buffer.
    std::snprintf(text, sizeof text, "%04d%02d%02d-%02d%02d%02d", now.year, now.month, now.day, now.hour,
                  now.minute, now.second);
    return text;
}

class BrowserWalk {
public:
    BrowserWalk(const RunContext& run, const BrowserRun& browser)
        : run_(run), sink_(run.sink), browser_(browser), readerJson_(browser.map.readerJson()),
          keyword_(run.settings.keyword()), filters_(run.settings.searchFilters()),
          pageLimit_(run.settings.pageLimit()), fields_(run.settings.fields().fields()) {
        // On a resume, the checkpoint's item ids seed seenIds_, so items written by the earlier
        // run are skipped.
        if (run.resumeFrom != nullptr) {
            checkpoint_ = *run.resumeFrom;
            seenIds_.insert(checkpoint_.itemIds.begin(), checkpoint_.itemIds.end());
        }
    }

    /// Collects, then leaves a checkpoint however the run ended.
    RunOutcome collect() {
        const RunOutcome outcome = walk();
        // Saved even when walk ended stopped, held up or failed, so a later run can resume from
        // here.
        saveCheckpoint(run_, checkpoint_, gaps_);
        return outcome;
    }

private:
    RunOutcome walk() {
        sink_.logLine(utf8ToAnsi("浏览器采集，关键词：") + keyword_);
        // pagesToAsk is checked on every pass, so the bound shrinks once a page states its count.
        // For example, with a limit of 50 and a page that says 3, the loop ends after page 3.
        for (int pageNumber = 1; pageNumber <= pagesToAsk() && !lastPage_; ++pageNumber) {
            // Pages the checkpoint marks complete are skipped without loading them, so they never
            // set pageCount_ or lastPage_.
            if (isComplete(pageNumber)) {
                continue;
            }
            if (const auto ended = collectPage(pageNumber)) {
                return *ended;
            }
            if (stopRequested()) {
                return RunOutcome::Stopped;
            }
        }
        return endCollected(run_, gaps_, rows_.count());
    }

    /// The page limit, or the pages the search has once a page has said how many: never a page past
    /// the last.
    int pagesToAsk() const { return pageCount_ > 0 ? std::min(pageLimit_, pageCount_) : pageLimit_; }

    bool isComplete(int pageNumber) const {
        const auto& pages = checkpoint_.pagesComplete;
        return std::find(pages.begin(), pages.end(), pageNumber) != pages.end();
    }

    Text address(int pageNumber) const {
        // The settings are read each time an address is built, so a sort order changed during the
        // run applies to the next page.
        const SearchChoices choices{keyword_, run_.settings.bySales(), filters_.tmallOnly, filters_.priceLow,
                                    filters_.priceHigh};
        return run_.endpoints.ownAddress(pageAddress(browser_.map, pageNumber, choices));
    }

    /// One load of the page under the run's pacing.
    PageReading load(const Text& address) {
        if (run_.pacing != nullptr) {
            run_.pacing->beforeRequest();
        }
        PageReading reading = browser_.pane.read(address, readerJson_);
        if (run_.pacing != nullptr) {
            run_.pacing->afterRequest();
            // The slowdown needs both a failed read and the 429 status; other failures leave the
            // pace as it is.
            if (reading.state == PageState::Failed && reading.status == kTooManyRequests) {
                run_.pacing->slowDown();
            }
        }
        if (run_.handOff != nullptr) {
            // Counted once the page has settled: the cookies the page's own scripts set while it
            // loaded are not a person's, and would end the wait for one at once.
            run_.handOff->countChangesFromNow();
        }
        return reading;
    }

    /// The page, loaded again after a failure to load it, twice at most, with a pause before each.
    PageReading loadWithRetries(const Text& address) {
        // Retries only a Failed reading, until attempt reaches kRetries. A stop request turns any
        // reading into Stopped. Only a reading that went through tells the pacing so.
        for (int attempt = 0;; ++attempt) {
            PageReading reading = load(address);
            if (stopRequested()) {
                reading.state = PageState::Stopped;
            }
            if (reading.state != PageState::Failed || attempt == kRetries) {
                if (run_.pacing != nullptr && reading.state != PageState::Failed &&
                    reading.state != PageState::Stopped && reading.state != PageState::HoldUp) {
                    run_.pacing->wentThrough();
                }
                return reading;
            }
            // After the pause, the stop request is checked again, so a stop during the wait ends
            // the page without another load.
            pauseBeforeRetry(run_, attempt, utf8ToAnsi(reading.problem), address);
            if (stopRequested()) {
                reading.state = PageState::Stopped;
                return reading;
            }
        }
    }

    // A reading that is not a hold-up keeps the default Complete verdict, which clearHoldUp treats
    // as not held up.
    static Answer answerOf(const PageReading& reading) {
        Answer answer;
        answer.stopped = reading.state == PageState::Stopped;
        if (reading.state == PageState::HoldUp) {
            answer.verdict = Verdict{reading.holdUp, {}, utf8ToAnsi(reading.address)};
        }
        return answer;
    }

    /// The page; a sign-in or a slider it shows is handed to the person and the page loads again.
    PageReading readPage(const Text& address) {
        PageReading reading = loadWithRetries(address);
        if (reading.state != PageState::HoldUp) {
            return reading;
        }
        // The lambda writes each new load into reading by reference. After clearHoldUp returns,
        // reading is therefore the latest load, and it is still HoldUp if the wait timed out or a
        // refusal came back.
        const Answer cleared = clearHoldUp(run_, answerOf(reading), [&] {
            reading = loadWithRetries(address);
            return answerOf(reading);
        });
        if (cleared.stopped) {
            reading.state = PageState::Stopped;
        }
        return reading;
    }

    std::optional<RunOutcome> collectPage(int pageNumber) {
        const Text pageAddressText = address(pageNumber);
        sink_.logLine(intToText(pageNumber) + "/" + intToText(pagesToAsk()) + utf8ToAnsi("：") +
                      pageAddressText);
        sink_.pageStarted(pageNumber, pagesToAsk());
        const PageReading reading = readPage(pageAddressText);
        switch (reading.state) {
        case PageState::Stopped:
            return RunOutcome::Stopped;
        case PageState::HoldUp:
            return endHeldUp(run_, Verdict{reading.holdUp, {}, utf8ToAnsi(reading.address)});
        case PageState::Failed: {
            const Text reason = utf8ToAnsi(reading.problem);
            // A failure on page 1 ends the run with no results. On a later page it is only
            // recorded as a gap, and the walk goes on.
            if (pageNumber == 1) {
                sink_.logLine(utf8ToAnsi("获取页面失败！"));
                return endNoResults(run_, Verdict{AnswerKind::PassingFailure, reason, {}});
            }
            gaps_.addPage(pageNumber, reason);
            return std::nullopt;
        }
        case PageState::MapError:
            sink_.logLine(utf8ToAnsi("页面对照表有误：") + utf8ToAnsi(reading.problem));
            return RunOutcome::NoResults;
        // Lost ends the run like the other states that cannot go on, but the status line and the
        // log both show the reading's problem.
        case PageState::Lost: {
            // Nothing more can be read: the run ends here, its rows and checkpoint kept for a resume.
            const Text line = utf8ToAnsi(reading.problem + "，采集结束");
            sink_.statusChanged(line);
            sink_.logLine(line);
            return RunOutcome::NoResults;
        }
        case PageState::Unreadable:
            return layoutChanged(pageNumber, reading, {});
        // No cards: the table is still cleared, the page counts as the last one and is marked
        // done.
        case PageState::NoResults:
            startTable();
            lastPage_ = true;
            pageDone(pageNumber);
            return std::nullopt;
        case PageState::Cards:
            break;
        }
        for (const MapField& field : browser_.map.fields) {
            // A required field that most cards lack means the map no longer fits the page, and it
            // is named in the layout line.
            if (field.required && lackedByMost(reading.cards, field.name)) {
                return layoutChanged(pageNumber, reading, field.name);
            }
        }
        // Only a positive count replaces the known one, so a page that states none keeps the
        // earlier count.
        if (reading.pageCount > 0) {
            pageCount_ = reading.pageCount;
        }
        startTable();
        for (const CardReading& card : reading.cards) {
            collectCard(pageNumber, card);
            if (stopRequested()) {
                return RunOutcome::Stopped;
            }
        }
        lastPage_ = reading.nextPage == NextPage::Disabled;
        pageDone(pageNumber);
        return std::nullopt;
    }

    /// The table shows this run's rows from its first page that brought any.
    void startTable() {
        // Cleared once per run, on the first page that reads as Cards or NoResults. A run that
        // ends earlier leaves the table as it was.
        if (!tableStarted_) {
            tableStarted_ = true;
            sink_.rowsCleared();
        }
    }

    static bool lackedByMost(const std::vector<CardReading>& cards, std::string_view name) {
        const auto lacking = std::count_if(cards.begin(), cards.end(), [&](const CardReading& card) {
            return cardText(card, name).empty();
        });
        // Strictly more than half. With 10 cards, 6 empty gives 12 > 10, which is true, and 5
        // empty gives 10 > 10, which is false. No cards gives 0 > 0, which is false.
        return lacking * 2 > std::ptrdiff_t(cards.size());
    }

    void pageDone(int pageNumber) {
        // Pushed and saved before the sink hears of it, so a run interrupted later resumes after
        // this page.
        checkpoint_.pagesComplete.push_back(pageNumber);
        saveCheckpoint(run_, checkpoint_, gaps_);
        sink_.pageDone(pageNumber, pagesToAsk());
    }

    void collectCard(int pageNumber, const CardReading& card) {
        const Text itemId = utf8ToAnsi(card.itemId);
        const Text link = utf8ToAnsi(card.link);
        // The id is recorded as seen before the filter is checked. An item the filter rejects is
        // still not looked at again on a later page. findText gives -1 when the filter word is
        // absent from the link.
        if (seenIds_.insert(itemId).second &&
            (!run_.settings.filterEnabled() || findText(link, run_.settings.filterWord()) != -1)) {
            ResultRow row = rows_.next();
            row.address = itemAddress(link);
            row.title = cardText(card, "title");
            row.seller = cardText(card, "shop");
            for (const Field field : fields_) {
                row.field(field) = cardField(card, browser_.map, field);
            }
            sink_.rowFound(row);
            // The card's own figure, read whole: "1万+人付款" is 10000.
            sink_.salesKnown(rows_.count(), wholeFigure(cardText(card, "sales")));
            // A row shown after a stop request is left out of the checkpoint, so a resume asks for
            // that item again.
            if (!stopRequested()) {
                checkpoint_.itemIds.push_back(itemId);
                ++checkpoint_.rowsWritten;
            }
        }
        // The status line is updated for every card, including those skipped as duplicates or by
        // the filter.
        sink_.statusChanged(intToText(pageNumber) + "/" + intToText(pagesToAsk()) + countCaption() +
                            intToText(rows_.count()));
    }

    /// Keeps the page shown now in the kept pages' directory; the file, or "" when it could not be kept.
    /// A page may show the account's name: it is kept for its owner's eyes only.
    std::filesystem::path keepPage(int pageNumber) {
        const std::string html = browser_.pane.pageHtml();
        // No HTML or no directory means nothing is kept, and the empty path tells layoutChanged to
        // say the page was not saved.
        if (html.empty() || browser_.keptPages.empty()) {
            return {};
        }
        namespace fs = std::filesystem;
        std::error_code error;
        fs::create_directories(browser_.keptPages, error);
        // The directory is limited to its owner before any page goes into it.
        fs::permissions(browser_.keptPages, fs::perms::owner_all, fs::perm_options::replace, error);
        if (error) {
            return {};
        }
        // The name carries the local time and the page number, for example
        // page-20260301-120102-3.html.
        fs::path file =
            browser_.keptPages / ("page-" + fileStamp() + "-" + std::to_string(pageNumber) + ".html");
        // replaceFile hands the lambda a temporary path. The HTML is written there only after the
        // path is made owner-only, and a permission error or a failed stream becomes a Failure.
        const Expected<void> kept = replaceFile(file, [&html](const fs::path& temporary) -> Expected<void> {
            std::error_code denied;
            fs::permissions(temporary, fs::perms::owner_read | fs::perms::owner_write,
                            fs::perm_options::replace, denied);
            std::ofstream out(temporary, std::ios::binary);
            out.write(html.data(), std::streamsize(html.size()));
            out.close();
            return denied ? Expected<void>(Failure(denied.message()))
                   : out  ? Expected<void>()
                          : Expected<void>(Failure("cannot be written"));
        });
        return kept ? file : fs::path();
    }

    /// The page no longer reads as the map says: named, kept, and the end of the run.
    std::optional<RunOutcome> layoutChanged(int pageNumber, const PageReading& reading,
                                            const std::string& field) {
        // The field is empty when the page could not be read at all. Otherwise it is the required
        // field that most cards lacked.
        const std::filesystem::path kept = keepPage(pageNumber);
        Text line = utf8ToAnsi("页面结构已变化：") + utf8ToAnsi(reading.address);
        if (!field.empty()) {
            line += utf8ToAnsi("；超过半数的商品缺少 ") + Text(field);
        }
        line += kept.empty() ? utf8ToAnsi("；页面未能保存")
                             : utf8ToAnsi("；页面已存为：") + utf8ToAnsi(kept.string());
        sink_.statusChanged(line);
        sink_.logLine(line);
        // Page 1 ends with no results. A later page is recorded as a gap, and the run ends with
        // the rows it already has.
        if (pageNumber == 1) {
            return RunOutcome::NoResults;
        }
        gaps_.addPage(pageNumber, utf8ToAnsi("页面结构已变化"));
        return endCollected(run_, gaps_, rows_.count());
    }

    const RunContext& run_;
    RunSink& sink_;
    const BrowserRun& browser_;
    const std::string readerJson_;
    const Text keyword_;
    const SearchFilters filters_;
    const int pageLimit_;
    const std::vector<Field> fields_;
    int pageCount_ = 0; ///< the pages the search has, once a page has said
    bool lastPage_ = false;
    bool tableStarted_ = false;
    Gaps gaps_;
    Checkpoint checkpoint_;
    // Initialised from run_, which is declared earlier and so is already bound when rows_ is
    // built.
    RowNumbering rows_{run_.resumeFrom};
    std::unordered_set<Text> seenIds_;
};

} // namespace

// Gives the first entry with that name, or nullptr when the card has no such field.
const std::string* CardReading::field(std::string_view name) const {
    const auto found =
        std::find_if(fields.begin(), fields.end(), [&](const auto& entry) { return entry.first == name; });
    return found == fields.end() ? nullptr : &found->second;
}

RunOutcome collectBrowser(const RunContext& run, const BrowserRun& browser) {
    return BrowserWalk(run, browser).collect();
}

std::optional<std::filesystem::path> defaultKeptPagesDirectory() {
    const auto directory = velmoraDirectory("XDG_STATE_HOME", ".local/state");
    // velmoraDirectory decides the base from the variable and the home-relative fallback. Without
    // a base there is no directory for kept pages.
    return directory ? std::optional(*directory / "pages") : std::nullopt;
}

} // namespace velmora
