#include "collectors/clearHoldUp.h"

#include "collectors/HandOff.h"
#include "collectors/Pacing.h"
#include "text/codePages.h"

namespace velmora {

namespace {

bool personCanClear(AnswerKind kind) {
    // No person can clear a refusal: it lapses by itself after a while.
    return kind == AnswerKind::SignInWall || kind == AnswerKind::SliderCheck;
}

Text handOffLine(const Verdict& holdUp) {
    return utf8ToAnsi(holdUp.kind == AnswerKind::SignInWall ? "需要登录：" : "需要验证：") +
           holdUp.clearAddress;
}

} // namespace

Answer clearHoldUp(const RunContext& run, Answer heldUp, const std::function<Answer()>& askAgain) {
    if (run.handOff == nullptr || heldUp.stopped || !personCanClear(heldUp.verdict.kind)) {
        return heldUp;
    }
    const auto deadline = std::chrono::steady_clock::now() + run.handOffLimit;
    Answer answer = std::move(heldUp);
    Verdict shown;
    while (true) {
        if (answer.verdict.kind != shown.kind || answer.verdict.clearAddress != shown.clearAddress) {
            shown = answer.verdict;
            run.sink.logLine(handOffLine(shown));
            run.handOff->show(run.sink, shown);
        } else {
            // Held up again at the same address, the pane stays where the person is working.
            run.handOff->show(run.sink, Verdict{shown.kind, {}, {}});
        }
        switch (run.handOff->waitForClearing(deadline)) {
        case HandOffWait::Stopped: {
            // A stopped run reports no hold-up: it ends as stopped, whatever held it.
            Answer stopped;
            stopped.stopped = true;
            return stopped;
        }
        case HandOffWait::TimedOut:
            return answer;
        case HandOffWait::Changed:
            break;
        }
        answer = askAgain();
        if (answer.stopped) {
            return answer;
        }
        if (!answer.verdict.heldUp()) {
            run.handOff->cleared(run.sink);
            run.sink.logLine(utf8ToAnsi("验证通过，继续采集"));
            // A marketplace that held the run up once watches its pace from now on.
            if (run.pacing != nullptr) {
                run.pacing->slowDown();
            }
            return answer;
        }
        if (!personCanClear(answer.verdict.kind)) {
            return answer;
        }
    }
}

} // namespace velmora
