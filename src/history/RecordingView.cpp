/*
 * Wraps a RunView. Each call goes to the wrapped view first, and the wrapper keeps its own copy of
 * the table so that a row can be stored once its column 4 is set. Page log lines set the current
 * page and restart the position counter, and record numbers rows within that page. After the first
 * failed store write, record does nothing more, so the handler hears of a failure only once.
 */
#include "history/RecordingView.h"

#include "collectors/RunContext.h"
#include "collectors/extractItemId.h"
#include "output/utf8Text.h"
#include "store/salesNumber.h"
#include "store/utcTime.h"
#include "text/codePages.h"

#include <chrono>
#include <utility>

namespace velmora {

namespace {

/// The page number a page log line names: "3/10" of a keyword run, "第：3 页" of a shop run.
std::optional<int> pageOfLogLine(const std::string& line) {
    // Only the shop prefix is matched as bytes; the keyword form has no prefix, only digits
    // followed by "/".
    static const std::string kShopPagePrefix = "第：";
    std::string_view rest = line;
    const bool shopPage = rest.starts_with(kShopPagePrefix);
    if (shopPage) {
        rest.remove_prefix(kShopPagePrefix.size());
    }
    const std::size_t digits = rest.find_first_not_of("0123456789");
    // The line is rejected if it has no leading digits, is all digits, or has more than six
    // digits. Six digits keep the value well inside what stoi can hold.
    if (digits == 0 || digits == std::string_view::npos || digits > 6) {
        return std::nullopt;
    }
    const std::string_view after = rest.substr(digits);
    // A shop line must end exactly in " 页" after the digits; a keyword line only needs "/"
    // straight after them.
    if (shopPage ? after != " 页" : !after.starts_with("/")) {
        return std::nullopt;
    }
    // Example: "3/10" gives 3, and so does "第：3 页".
    return std::stoi(std::string(rest.substr(0, digits)));
}

} // namespace

RecordingView::RecordingView(RunView& view, Store& store, std::int64_t runId, FailureHandler onFailure)
    : view_(view), store_(store), runId_(runId), onFailure_(std::move(onFailure)) {}

void RecordingView::clearRows() {
    view_.clearRows();
    // A stopped run's clear still reaches the view but leaves the recorded copy as it is.
    if (!stopRequested()) {
        table_.clear();
    }
}

int RecordingView::rowCount() {
    return view_.rowCount();
}

int RecordingView::appendRow(const Text& number) {
    const int row = view_.appendRow(number);
    if (!stopRequested() && row >= 0) {
        // Grows the copy to reach whatever row the view returned, even past the end; a negative
        // row from the view is not tracked.
        table_.resize(std::max(table_.size(), std::size_t(row) + 1));
        table_[row] = ResultRow{number};
    }
    return row;
}

void RecordingView::setCell(int row, int column, const Text& text) {
    view_.setCell(row, column, text);
    // Column 0, rows the copy does not hold, and cells that setColumn refuses are passed to the
    // view but never recorded.
    if (stopRequested() || row < 0 || row >= int(table_.size()) || column < 1 ||
        !table_[row].setColumn(column, text)) {
        return;
    }
    // Column 4 (月销量) is the last cell, so setting it is what stores the row.
    if (column == 4) {
        record(table_[row]);
    }
}

void RecordingView::setStatusText(const Text& text) {
    view_.setStatusText(text);
}

void RecordingView::setBrowserAddress(const Text& address) {
    view_.setBrowserAddress(address);
}

void RecordingView::setWindowWidth(int width) {
    view_.setWindowWidth(width);
}

void RecordingView::log(const Text& message) {
    view_.log(message);
    if (stopRequested()) {
        return;
    }
    // Only lines naming a page move page_; any other log line leaves the page and position alone.
    if (const auto page = pageOfLogLine(utf8FromText(message))) {
        page_ = page;
        positionInPage_ = 0;
    }
}

void RecordingView::record(const ResultRow& row) {
    if (failure_) {
        return;
    }
    Observation observation;
    observation.link = utf8FromText(row[1]);
    // A link without an id still names one item across runs.
    observation.itemId = utf8FromText(extractItemId(row[1]));
    if (observation.itemId.empty()) {
        observation.itemId = observation.link;
    }
    observation.title = utf8FromText(row[2]);
    observation.seller = utf8FromText(row[3]);
    observation.salesText = utf8FromText(row[4]);
    // salesNumber derives the numeric figure from the text; both are stored.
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
    // Positions count from 1 on each page. Before any page line, page_ is empty and positions
    // count from the run's start.
    observation.position = ++positionInPage_;
    observation.observedAt = utcText(std::chrono::system_clock::now());
    const auto added = store_.addObservation(runId_, observation);
    // A failed write is kept, which makes every later record return at once.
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
