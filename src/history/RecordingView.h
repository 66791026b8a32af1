#pragma once

#include "collectors/RunView.h"
#include "output/ResultRow.h"
#include "store/Store.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

/// Passes every call on to the command's own view and records each row in the store the moment its
/// last cell (月销量) arrives, the rule by which CliView writes it out, so a crash loses at most the
/// row in flight. The page comes from the collectors' page log lines ("2/5", "第：2 页"). Calls of a
/// stopped run are dropped, as the view drops them. After a failed write no later row is recorded.
class RecordingView : public RunView {
public:
    /// Told the store's message, on the run's thread, when the first write fails: the command stops
    /// the run, the window logs it and carries on.
    using FailureHandler = std::function<void(const std::string& message)>;

    RecordingView(RunView& view, Store& store, std::int64_t runId, FailureHandler onFailure);

    void clearRows() override;
    int rowCount() override;
    int appendRow(const Text& number) override;
    void setCell(int row, int column, const Text& text) override;
    void setStatusText(const Text& text) override;
    void setBrowserAddress(const Text& address) override;
    void setWindowWidth(int width) override;
    void log(const Text& message) override;

    /// The rows recorded.
    int recordedRows() const { return recordedRows_; }
    /// The recorded rows whose monthly sales cell is empty.
    int gaps() const { return gaps_; }
    /// The store's message once a write failed.
    const std::optional<std::string>& failure() const { return failure_; }

private:
    void record(const ResultRow& row);

    RunView& view_;
    Store& store_;
    const std::int64_t runId_;
    const FailureHandler onFailure_;
    std::vector<ResultRow> table_;
    std::optional<int> page_;
    int positionInPage_ = 0;
    int recordedRows_ = 0;
    int gaps_ = 0;
    std::optional<std::string> failure_;
};

} // namespace velmora
