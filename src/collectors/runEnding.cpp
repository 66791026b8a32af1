/*
 * Gathers what a run could not collect and writes the lines that end a run. Gaps groups missing
 * pages and sales figures by reason and renders them as one code-page-936 text. The end functions
 * write to the run's sink, filling run.end only when the caller supplied one. endCollected writes
 * the row summary and then passes to endFinished.
 */
#include "collectors/runEnding.h"

#include "text/codePages.h"
#include "text/numbers.h"

#include <algorithm>

namespace velmora {

// Reasons are compared exactly, and a group keeps the place of its first page. For example,
// addPage(3,"A"), addPage(4,"B"), addPage(5,"A") gives "第 3、5 页（A）；第 4 页（B）". Repeated page
// numbers are kept.
void Gaps::addPage(int pageNumber, const Text& reason) {
    auto gap =
        std::find_if(pages_.begin(), pages_.end(), [&](const PageGap& g) { return g.reason == reason; });
    if (gap == pages_.end()) {
        gap = pages_.insert(pages_.end(), PageGap{reason, {}});
    }
    gap->pages.push_back(pageNumber);
}

// Bands are stored as given, without merging, so a band added twice appears twice.
void Gaps::addBand(const Text& band) {
    bands_.push_back(band);
}

// Only a count is kept per reason; which items were missing is not recorded.
void Gaps::addFigure(const Text& reason) {
    auto gap = std::find_if(figures_.begin(), figures_.end(),
                            [&](const FigureGap& g) { return g.reason == reason; });
    if (gap == figures_.end()) {
        gap = figures_.insert(figures_.end(), FigureGap{reason, 0});
    }
    ++gap->count;
}

// All page groups come first, then the bands, then the figure groups, whatever order the calls
// came in. An empty Gaps gives "".
Text Gaps::text() const {
    const Text separator = utf8ToAnsi("；");
    Text text;
    const auto add = [&](const Text& part) {
        if (!text.empty()) {
            text += separator;
        }
        text += part;
    };
    for (const PageGap& gap : pages_) {
        Text numbers;
        for (const int page : gap.pages) {
            numbers += (numbers.empty() ? Text() : utf8ToAnsi("、")) + intToText(page);
        }
        add(utf8ToAnsi("第 ") + numbers + utf8ToAnsi(" 页（") + gap.reason + utf8ToAnsi("）"));
    }
    for (const Text& band : bands_) {
        add(utf8ToAnsi("价格区间 ") + band + utf8ToAnsi("（超过 100 页，只能取前 100 页）"));
    }
    for (const FigureGap& gap : figures_) {
        add(utf8ToAnsi("销量 ") + intToText(gap.count) + utf8ToAnsi(" 条（") + gap.reason + utf8ToAnsi("）"));
    }
    return text;
}

namespace {

Text holdUpName(AnswerKind kind) {
    switch (kind) {
    case AnswerKind::SignInWall:
        return utf8ToAnsi("需要登录");
    case AnswerKind::SliderCheck:
        return utf8ToAnsi("需要验证（滑块）");
    case AnswerKind::Refusal:
        // No person can clear a refusal; it lapses by itself after a while.
        return utf8ToAnsi("访问被拒绝，请等待约十分钟后再试");
    case AnswerKind::Complete:
    case AnswerKind::PassingFailure:
        break;
    }
    return {};
}

} // namespace

// Without a checkpoint sink nothing is saved and the checkpoint is left as it was. Otherwise
// missing is refreshed on each save, so it holds the gaps known at that moment.
void saveCheckpoint(const RunContext& run, Checkpoint& checkpoint, const Gaps& gaps) {
    if (run.checkpoints != nullptr) {
        checkpoint.missing = gaps.text();
        run.checkpoints->save(checkpoint);
    }
}

// The same line goes to both the status label and the log.
RunOutcome endHeldUp(const RunContext& run, const Verdict& verdict) {
    const Text line = utf8ToAnsi("采集中断：") + holdUpName(verdict.kind) + " " + verdict.clearAddress;
    run.sink.statusChanged(line);
    run.sink.logLine(line);
    if (run.end != nullptr) {
        run.end->holdUp = verdict.kind;
        run.end->clearAddress = verdict.clearAddress;
    }
    return RunOutcome::HeldUp;
}

RunOutcome endCollected(const RunContext& run, const Gaps& gaps, int rowCount) {
    const Text rows = intToText(rowCount);
    run.sink.statusChanged(utf8ToAnsi("共计：") + rows);
    run.sink.logLine(utf8ToAnsi("采集完毕，共计：") + rows + utf8ToAnsi(" 条数据！"));
    return endFinished(run, gaps);
}

// With no gaps, nothing is written and the run counts as Finished. Otherwise the text is built
// anew for each use.
RunOutcome endFinished(const RunContext& run, const Gaps& gaps) {
    if (gaps.empty()) {
        return RunOutcome::Finished;
    }
    const Text line = utf8ToAnsi("未完成：") + gaps.text();
    run.sink.statusChanged(line);
    run.sink.logLine(line);
    if (run.end != nullptr) {
        run.end->gaps = gaps.text();
    }
    return RunOutcome::FinishedWithGaps;
}

// Writes only to the log and leaves the status label as it was.
RunOutcome endNoResults(const RunContext& run, const Verdict& verdict) {
    run.sink.logLine(utf8ToAnsi("原因：") + verdict.reason + utf8ToAnsi("，已重试 2 次"));
    return RunOutcome::NoResults;
}

} // namespace velmora
