#pragma once

#include "collectors/RunContext.h"
#include "collectors/classifyAnswer.h"
#include "text/Text.h"

#include <vector>

namespace velmora {

/// What a run is missing, pages and sales figures, with their causes, in the order met.
class Gaps {
public:
    /// A page that could not be had.
    void addPage(int pageNumber, const Text& reason);
    /// A sales figure that could not be had.
    void addFigure(const Text& reason);
    /// A price band of one price that still fills the marketplace's page cap.
    void addBand(const Text& band);
    /// True when nothing is missing.
    bool empty() const { return pages_.empty() && figures_.empty() && bands_.empty(); }
    /// "第 3、5 页（连接中断）；销量 2 条（服务器错误）", code page 936.
    Text text() const;

private:
    struct PageGap {
        Text reason;
        std::vector<int> pages;
    };
    struct FigureGap {
        Text reason;
        int count = 0;
    };
    std::vector<PageGap> pages_;
    std::vector<FigureGap> figures_;
    TextList bands_;
};

/// Hands the run's checkpoint, with what is missing so far, to its sink when it has one.
void saveCheckpoint(const RunContext& run, Checkpoint& checkpoint, const Gaps& gaps);

/// Ends a run that the marketplace held up: one "采集中断：" line naming the hold-up and the
/// address to open, the same in the status label, and the caller's RunEnd.
RunOutcome endHeldUp(const RunContext& run, const Verdict& verdict);

/// After the summary line: names what is missing in one "未完成：" line and the status label.
RunOutcome endFinished(const RunContext& run, const Gaps& gaps);

/// Ends a walk that came to its end with `rowCount` rows: the summary of the rows ("共计：" in the status
/// label, "采集完毕， 共计：N 条数据！" in the log), then as endFinished.
RunOutcome endCollected(const RunContext& run, const Gaps& gaps, int rowCount);

/// Ends a run that could not begin: one line that says why, after the line that says it failed.
RunOutcome endNoResults(const RunContext& run, const Verdict& verdict);

} // namespace velmora
