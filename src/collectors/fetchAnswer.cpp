#include "collectors/fetchAnswer.h"

#include "collectors/HandOff.h"
#include "collectors/Pacing.h"
#include "collectors/clearHoldUp.h"
#include "collectors/pauseWithEvents.h"
#include "collectors/randomPause.h"
#include "http/httpFetch.h"
#include "text/codePages.h"
#include "text/numbers.h"

namespace velmora {

namespace {

// The second pause is longer: a server that failed twice in a row is more likely busy than flaky.
constexpr int kPauseFactors[kRetries] = {1, 3};
constexpr double kJitter = 0.3;
constexpr int kTooManyRequests = 429;

} // namespace

void pauseBeforeRetry(const RunContext& run, int attempt, const Text& reason, const Text& address) {
    run.sink.logLine(reason + utf8ToAnsi("，重试 ") + intToText(attempt + 1) + "/" + intToText(kRetries) +
                     utf8ToAnsi("：") + address);
    // Jitter keeps the retries of many clients that failed together from arriving together.
    pauseWithEvents(int(jittered(double(run.retryPause.count()) * kPauseFactors[attempt], kJitter)));
}

FetchReport fetchOverStore(const Text& address) {
    FetchReport report;
    HttpFetchOptions options;
    options.report = &report;
    httpFetch(address, options);
    return report;
}

namespace {

/// One request under the run's pacing.
FetchReport pacedFetch(const RunContext& run, const Fetcher& fetch, const Text& address) {
    if (run.handOff != nullptr) {
        // A hold-up is cleared by a change after what this request carries, not after what the
        // store holds once it is answered: a sign-in that sets its cookies over several answers
        // may bring the next one meanwhile.
        run.handOff->countChangesFromNow();
    }
    if (run.pacing == nullptr) {
        return fetch(address);
    }
    run.pacing->beforeRequest();
    FetchReport report = fetch(address);
    run.pacing->afterRequest();
    if (report.status == kTooManyRequests) {
        run.pacing->slowDown();
    }
    return report;
}

Answer fetchWithRetries(const RunContext& run, Endpoint endpoint, const Text& address, const Fetcher& fetch) {
    Answer answer;
    for (int attempt = 0;; ++attempt) {
        FetchReport report = pacedFetch(run, fetch, address);
        if (stopRequested()) {
            answer.stopped = true;
            return answer;
        }
        answer.verdict = classifyAnswer(endpoint, report, address, run.endpoints);
        if (run.pacing != nullptr && answer.verdict.kind == AnswerKind::Complete) {
            run.pacing->wentThrough();
        }
        if (answer.verdict.kind != AnswerKind::PassingFailure || attempt == kRetries) {
            if (answer.verdict.kind == AnswerKind::Complete) {
                answer.body = std::move(report.body);
            }
            return answer;
        }
        pauseBeforeRetry(run, attempt, answer.verdict.reason, address);
        if (stopRequested()) {
            answer.stopped = true;
            return answer;
        }
    }
}

} // namespace

Answer fetchAnswer(const RunContext& run, Endpoint endpoint, const Text& address, const Fetcher& fetch,
                   const Fetcher& afterHandOff) {
    Answer answer = fetchWithRetries(run, endpoint, address, fetch);
    if (!answer.verdict.heldUp()) {
        return answer;
    }
    return clearHoldUp(run, std::move(answer), [&] {
        return fetchWithRetries(run, endpoint, address, afterHandOff ? afterHandOff : fetch);
    });
}

} // namespace velmora
