/*
 * Keeps the table of a headless run in memory and writes each row to the rows stream, formatted by
 * rowLine with the chosen fields, once column 4 is set. Status text is redrawn in place on the
 * messages stream, and writeMessageLine erases and redraws it around each log line or notice so it
 * stays last. After stopRequested() turns true, every RunView call is ignored, and the first
 * failed row write cancels the current run through its cancel token.
 */
#include "cli/CliView.h"

#include "collectors/RunContext.h"
#include "collectors/logLine.h"
#include "http/CancelToken.h"
#include "output/utf8Text.h"

namespace velmora {

namespace {

/// Back to the start of the terminal line and erase it.
constexpr std::string_view kEraseLine = "\r\x1b[K";

} // namespace

CliView::CliView(std::ostream& rows, LineFormat format, std::ostream& messages, bool showStatus,
                 FieldSet fields)
    : rows_(rows), format_(format), fields_(fields), messages_(messages), showStatus_(showStatus) {}

void CliView::clearRows() {
    if (!stopRequested()) {
        table_.clear();
    }
}

int CliView::rowCount() {
    // The earlier run's rows from continueAfter are added: with rowsBefore_ 3 and two rows in the
    // table this returns 5.
    return stopRequested() ? 0 : rowsBefore_ + int(table_.size());
}

int CliView::appendRow(const Text& number) {
    if (stopRequested()) {
        return 0;
    }
    table_.push_back(ResultRow{number});
    return int(table_.size()) - 1;
}

void CliView::setCell(int row, int column, const Text& text) {
    if (stopRequested() || row < 0 || row >= int(table_.size()) || column < 1 ||
        !table_[row].setColumn(column, text)) {
        return;
    }
    // Column 4 completes a row, so only then is it written; earlier columns only fill the stored
    // row.
    if (column == 4) {
        rows_ << rowLine(format_, table_[row], fields_) << std::flush;
        // written_ counts only rows the stream took without error, so rowsWritten stops at the
        // last good row.
        written_ += bool(rows_);
        if (!rows_ && !outputFailed_) {
            outputFailed_ = true;
            // Nothing more could reach the output: the rest of the run would be wasted requests.
            if (const auto& token = currentCancelToken()) {
                token->cancel();
            }
        }
    }
}

void CliView::setStatusText(const Text& text) {
    if (stopRequested() || !showStatus_) {
        return;
    }
    status_ = utf8FromText(text);
    messages_ << kEraseLine << status_ << std::flush;
}

void CliView::setBrowserAddress(const Text& address) {
    if (!stopRequested()) {
        notice("the shop's item search wants a signed-in client; sign in at " + utf8FromText(address));
    }
}

void CliView::setWindowWidth(int width) {
    if (!stopRequested() && width >= kPaneWidth) {
        notice("--cookies FILE can carry a sign-in: a Netscape cookies.txt holding the marketplace's cookies "
               "of a signed-in browser");
    }
}

void CliView::log(const Text& message) {
    if (!stopRequested()) {
        writeMessageLine(utf8FromText(logLine(message)));
    }
}

void CliView::notice(const std::string& notice) {
    writeMessageLine("velmora-cli: " + notice);
}

void CliView::finish() {
    // status_ stays empty when nothing was drawn, so no escape reaches a stream that is not
    // showing status.
    if (!status_.empty()) {
        messages_ << kEraseLine << std::flush;
        status_.clear();
    }
}

void CliView::writeMessageLine(const std::string& line) {
    if (!status_.empty()) {
        messages_ << kEraseLine;
    }
    messages_ << line << '\n';
    if (!status_.empty()) {
        messages_ << status_;
    }
    messages_ << std::flush;
}

} // namespace velmora
