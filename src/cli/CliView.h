#pragma once

#include "collectors/RunView.h"
#include "output/ResultRow.h"
#include "output/rowLines.h"

#include <ostream>
#include <string>
#include <vector>

namespace velmora {

/// The window of a headless run. It keeps the table in memory and writes each row, with the chosen
/// optional fields after its five cells, to the output the moment its last cell (月销量) arrives; log lines
/// go to the error stream, one a line, and the status text becomes a progress line there when that stream is
/// a terminal. Where the window would uncover its browser pane for a sign-in, it writes notices beginning
/// with "velmora-cli: ". Like the window, it drops every call once the run is stopped, so a row that was not
/// complete by then is never written.
class CliView : public RunView {
public:
    CliView(std::ostream& rows, LineFormat format, std::ostream& messages, bool showStatus,
            FieldSet fields = {});

    void clearRows() override;
    int rowCount() override;
    int appendRow(const Text& number) override;
    void setCell(int row, int column, const Text& text) override;
    void setStatusText(const Text& text) override;
    void setBrowserAddress(const Text& address) override;
    void setWindowWidth(int width) override;
    void log(const Text& message) override;

    /// Writes a line of the command's own to the error stream: "velmora-cli: " + notice (UTF-8).
    void notice(const std::string& notice);

    /// Takes the progress line off the terminal at the end of the run.
    void finish();

    /// Counts `rows` written by an earlier run before the table's own, so that numbering goes on.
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
    std::vector<ResultRow> table_;
    std::string status_;
    bool outputFailed_ = false;
    int rowsBefore_ = 0;
    int written_ = 0;
};

} // namespace velmora
