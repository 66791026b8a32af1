#pragma once

#include "text/Text.h"

#include <utility>
#include <vector>

namespace velmora {

/// Where a run stands, for a later run to carry on from without asking for anything twice.
struct Checkpoint {
    /// Keyword runs: the result pages (from 1) whose every listing was handled.
    std::vector<int> pagesComplete;
    /// The ids of the items whose rows are complete, in order (shop runs: every id met).
    TextList itemIds;
    /// Shop runs: the item page the walk goes on with.
    int nextPage = 1;
    /// Shop runs: how many of `itemIds` were met before `nextPage`; the rest were written from it.
    int idsBeforeNextPage = 0;
    /// The rows completed so far, numbered from 1.
    int rowsWritten = 0;
    /// Pages still missing after their retries, with the cause (shop runs; a keyword run asks again).
    std::vector<std::pair<int, Text>> missingPages;
    /// The causes of the sales figures still missing after their retries, one per figure.
    TextList missingFigures;
    /// Runs in price bands: the bands ("a-b") collected whole, and the band `pagesComplete` is of.
    TextList bandsComplete;
    Text band;
    /// What is missing, as the "未完成：" line names it; "" when nothing.
    Text missing;
};

/// Takes the checkpoints of a run: at every page boundary and once at its end.
class CheckpointSink {
public:
    virtual ~CheckpointSink() = default;
    /// Keeps `checkpoint` as the run's latest.
    virtual void save(const Checkpoint& checkpoint) = 0;
};

} // namespace velmora
