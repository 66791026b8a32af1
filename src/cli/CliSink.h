#pragma once

#include "collectors/RunSink.h"
#include "output/ResultRow.h"
#include "output/rowLines.h"

#include <optional>
#include <ostream>
#include <string>

namespace velmora {

/// What a headless run shows. It writes each row, with the chosen optional fields after its five cells,
/// to the output the moment its monthly sales are known; log lines go to the error stream, one a line,
/// and the status becomes a progress line there when that stream is a terminal. Where the window would
/// uncover its browser pane for a person, it writes notices beginning with "velmora-cli: ". It drops
/// everything once the run is stopped, so a row that was not complete by then is never written.
class CliSink : public RunSink {
public:
    CliSink(std::ostream& rows, LineFormat format, std::ostream& messages, bool showStatus,
            FieldSet fields = {});

    void rowsCleared() override;
    void rowFound(const ResultRow& row) override;
    void salesKnown(int number, const Text& figure) override;
    void pageStarted(int page, int pages) override;
    void pageDone(int page, int pages) override;
    void logLine(const Text& message) override;
    void statusChanged(const Text& status) override;
    void personNeeded(const Text& address) override;
    void paneWanted() override;
    void paneNoLongerWanted() override;

    /// Writes a line of the command's own to the error stream: "velmora-cli: " + notice (UTF-8).
    void notice(const std::string& notice);

    /// Takes the progress line off the terminal at the end of the run.
    void finish();

    /// Counts `rows` written by an earlier run before this run's own.
    void continueAfter(int rows) { rowsBefore_ = rows; }

    /// The rows written so far, those of the earlier run counted by continueAfter included.
    int rowsWritten() const { return rowsBefore_ + written_; }

    /// True once writing a row failed; the run is stopped then.
    bool outputFailed() const { return outputFailed_; }

private:
    /// Writes a whole line to the error stream, keeping the progress line below it.
    void writeMessageLine(const std::string& line);

    std::ostream& rows_;
    const LineFormat format_;
    const FieldSet fields_;
    std::ostream& messages_;
    const bool showStatus_;
    /// The row found last, until its monthly sales complete it.
    std::optional<ResultRow> pending_;
    std::string status_;
    bool outputFailed_ = false;
    int rowsBefore_ = 0;
    int written_ = 0;
};

} // namespace velmora
