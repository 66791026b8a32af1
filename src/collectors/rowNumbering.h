#pragma once

#include "collectors/Checkpoint.h"
#include "output/ResultRow.h"
#include "text/numbers.h"

namespace velmora {

/// Numbers a run's rows, going on from the rows an earlier run of the same inputs wrote, and counts
/// them for the status line and the summary.
class RowNumbering {
public:
    explicit RowNumbering(const Checkpoint* resumedFrom)
        : count_(resumedFrom != nullptr ? resumedFrom->rowsWritten : 0) {}

    /// A new row that carries the next number.
    ResultRow next() {
        ResultRow row;
        row.number = intToText(++count_);
        return row;
    }
    /// The rows numbered so far.
    int count() const { return count_; }

private:
    int count_;
};

} // namespace velmora
