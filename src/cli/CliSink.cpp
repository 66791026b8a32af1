/*
 * Writes a command-line run's rows and messages to two streams. A found row waits in pending_
 * until salesKnown brings the monthly figure for the same number, and only then is its line
 * written, so each row comes out complete. Messages share their stream with a one-line status,
 * which each message erases and then redraws below itself. Once a stop is requested, most
 * callbacks do nothing.
 */
#include "cli/CliSink.h"

#include "collectors/RunContext.h"
#include "collectors/logLine.h"
#include "http/CancelToken.h"
#include "output/utf8Text.h"
#include "text/numbers.h"

namespace velmora {

namespace {

/// Back to the start of the terminal line and erase it.
constexpr std::string_view kEraseLine = "\r\x1b[K";

} // namespace

CliSink::CliSink(std::ostream& rows, LineFormat format, std::ostream& messages, bool showStatus,
                 FieldSet fields)
    : rows_(rows), format_(format), fields_(fields), messages_(messages), showStatus_(showStatus) {}

void CliSink::rowsCleared() {}

void CliSink::rowFound(const ResultRow& row) {
    if (!stopRequested()) {
        // Only the latest row waits here. A row that never receives its sales is replaced by the
        // next one and is never written.
        pending_ = row;
    }
}

void CliSink::salesKnown(int number, const Text& figure) {
    // The figure belongs to the pending row only when the numbers agree as text: number 7 matches
    // a row numbered "7".
    if (stopRequested() || !pending_ || pending_->number != intToText(number)) {
        return;
    }
    pending_->monthlySales = figure;
    rows_ << rowLine(format_, *pending_, fields_) << std::flush;
    pending_.reset();
    // bool(rows_) adds 1 only when the stream is still good after the write.
    written_ += bool(rows_);
    // outputFailed_ ensures that a failed output cancels the run only once.
    if (!rows_ && !outputFailed_) {
        outputFailed_ = true;
        // Nothing more could reach the output: the rest of the run would be wasted requests.
        if (const auto& token = currentCancelToken()) {
            token->cancel();
        }
    }
}

void CliSink::pageStarted(int, int) {}

void CliSink::pageDone(int, int) {}

void CliSink::statusChanged(const Text& status) {
    if (stopRequested() || !showStatus_) {
        return;
    }
    status_ = utf8FromText(status);
    messages_ << kEraseLine << status_ << std::flush;
}

void CliSink::personNeeded(const Text& address) {
    if (stopRequested()) {
        return;
    }
    if (!address.empty()) {
        notice("the shop's item search wants a signed-in client; sign in at " + utf8FromText(address));
    }
    paneWanted();
}

void CliSink::paneWanted() {
    if (!stopRequested()) {
        notice("--cookies FILE can carry a sign-in: a Netscape cookies.txt holding the marketplace's cookies "
               "of a signed-in browser");
    }
}

void CliSink::paneNoLongerWanted() {}

void CliSink::logLine(const Text& message) {
    if (!stopRequested()) {
        writeMessageLine(utf8FromText(velmora::logLine(message)));
    }
}

void CliSink::notice(const std::string& notice) {
    writeMessageLine("velmora-cli: " + notice);
}

void CliSink::finish() {
    if (!status_.empty()) {
        messages_ << kEraseLine << std::flush;
        status_.clear();
    }
}

// The status line sits on the cursor's line. Erasing it first and redrawing it afterwards keeps
// each message above it.
void CliSink::writeMessageLine(const std::string& line) {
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
