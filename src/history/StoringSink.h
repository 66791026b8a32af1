#pragma once

#include "collectors/RunSink.h"
#include "output/ResultRow.h"
#include "store/Store.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace velmora {

/// Passes everything on to the run's other listener and records each row in the store the moment its
/// monthly sales are known, the moment the command line writes it, so a crash loses at most the row in
/// flight. Rows carry the page they were found on and their place in it. What a stopped run tells is
/// dropped, as the other listeners drop it. After a failed write no later row is recorded.
class StoringSink : public RunSink {
public:
    /// Told the store's message, on the run's thread, when the first write fails: the command stops
    /// the run, the window logs it and carries on.
    using FailureHandler = std::function<void(const std::string& message)>;

    StoringSink(RunSink& next, Store& store, std::int64_t runId, FailureHandler onFailure);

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

    /// The rows recorded.
    int recordedRows() const { return recordedRows_; }
    /// The recorded rows whose monthly sales cell is empty.
    int gaps() const { return gaps_; }
    /// The store's message once a write failed.
    const std::optional<std::string>& failure() const { return failure_; }

private:
    void record(const ResultRow& row);

    RunSink& next_;
    Store& store_;
    const std::int64_t runId_;
    const FailureHandler onFailure_;
    /// The row found last, until its monthly sales complete it.
    std::optional<ResultRow> pending_;
    std::optional<int> page_;
    int positionInPage_ = 0;
    int recordedRows_ = 0;
    int gaps_ = 0;
    std::optional<std::string> failure_;
};

} // namespace velmora
