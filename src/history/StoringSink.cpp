/*
 * Wraps a RunSink. Every event goes to the next listener first. rowFound holds the row until
 * salesKnown for the same number completes it; then the row is stored with its page and position.
 * pageStarted sets the page and restarts the positions. After the first failed write nothing more
 * is recorded, and the handler hears of the failure once.
 */
#include "history/StoringSink.h"

#include "collectors/RunContext.h"
#include "collectors/extractItemId.h"
#include "output/utf8Text.h"
#include "store/salesNumber.h"
#include "store/utcTime.h"
#include "text/codePages.h"
#include "text/numbers.h"

#include <chrono>
#include <utility>

namespace velmora {

StoringSink::StoringSink(RunSink& next, Store& store, std::int64_t runId, FailureHandler onFailure)
    : next_(next), store_(store), runId_(runId), onFailure_(std::move(onFailure)) {}

void StoringSink::rowsCleared() {
    next_.rowsCleared();
}

void StoringSink::rowFound(const ResultRow& row) {
    next_.rowFound(row);
    if (!stopRequested()) {
        // A later rowFound replaces a pending row whose sales never came, so that row is never
        // stored.
        pending_ = row;
    }
}

void StoringSink::salesKnown(int number, const Text& figure) {
    next_.salesKnown(number, figure);
    // The figure must belong to the pending row: row number "7" matches salesKnown(7, …), while
    // any other number leaves the row pending.
    if (stopRequested() || !pending_ || pending_->number != intToText(number)) {
        return;
    }
    pending_->monthlySales = figure;
    record(*pending_);
    // Cleared so that a repeated salesKnown for the same number cannot store the row twice.
    pending_.reset();
}

void StoringSink::pageStarted(int page, int pages) {
    next_.pageStarted(page, pages);
    if (!stopRequested()) {
        // A new page restarts positions at 1 for the next recorded row.
        page_ = page;
        positionInPage_ = 0;
    }
}

void StoringSink::pageDone(int page, int pages) {
    next_.pageDone(page, pages);
}

void StoringSink::logLine(const Text& message) {
    next_.logLine(message);
}

void StoringSink::statusChanged(const Text& status) {
    next_.statusChanged(status);
}

void StoringSink::personNeeded(const Text& address) {
    next_.personNeeded(address);
}

void StoringSink::paneWanted() {
    next_.paneWanted();
}

void StoringSink::paneNoLongerWanted() {
    next_.paneNoLongerWanted();
}

void StoringSink::record(const ResultRow& row) {
    if (failure_) {
        return;
    }
    Observation observation;
    observation.link = utf8FromText(row.address);
    // A link without an id still names one item across runs.
    observation.itemId = utf8FromText(extractItemId(row.address));
    if (observation.itemId.empty()) {
        observation.itemId = observation.link;
    }
    observation.title = utf8FromText(row.title);
    observation.seller = utf8FromText(row.seller);
    observation.salesText = utf8FromText(row.monthlySales);
    observation.salesNumber = salesNumber(observation.salesText);
    // The fields the run collected, each as the row has it ("" where the page gave none); the others
    // stay unknown.
    const auto utf8Field = [&row](Field field) -> std::optional<std::string> {
        const std::optional<Text>& cell = row.field(field);
        return cell ? std::optional(utf8FromText(*cell)) : std::nullopt;
    };
    observation.price = utf8Field(Field::Price);
    observation.paid = utf8Field(Field::Paid);
    observation.location = utf8Field(Field::Location);
    observation.shopType = utf8Field(Field::ShopType);
    observation.picture = utf8Field(Field::Picture);
    observation.shopLink = utf8Field(Field::ShopLink);
    observation.page = page_;
    // Positions count only rows that reach record, so a row dropped before its sales arrive leaves
    // no hole.
    observation.position = ++positionInPage_;
    observation.observedAt = utcText(std::chrono::system_clock::now());
    const auto added = store_.addObservation(runId_, observation);
    // Keeping the error makes every later record return at once.
    failure_ = added ? std::nullopt : std::optional<std::string>(added.error());
    if (failure_) {
        if (onFailure_) {
            onFailure_(*failure_);
        }
        return;
    }
    ++recordedRows_;
    // An empty sales text counts as a gap: the bool adds 0 or 1.
    gaps_ += observation.salesText.empty();
}

} // namespace velmora
