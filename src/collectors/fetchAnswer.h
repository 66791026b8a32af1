#pragma once

#include "collectors/RunContext.h"
#include "collectors/classifyAnswer.h"
#include "http/FetchReport.h"
#include "text/Text.h"

#include <functional>

namespace velmora {

/// An answer after its retries.
struct Answer {
    Verdict verdict;      ///< complete, still failing after the retries, or a hold-up
    Bytes body;           ///< the body of a complete answer; empty otherwise
    bool stopped = false; ///< the run was stopped meanwhile

    /// True for a complete answer.
    bool complete() const { return !stopped && verdict.kind == AnswerKind::Complete; }
};

/// Sends one request and reports what the exchange was.
using Fetcher = std::function<FetchReport(const Text& address)>;

/// How many times an exchange that failed in passing is asked again.
inline constexpr int kRetries = 2;

/// Before retry `attempt` (0 for the first): logs "REASON，重试 n/2：ADDRESS", then waits about one, then
/// about three retry pauses (±30 %); the wait ends at once on a stop.
void pauseBeforeRetry(const RunContext& run, int attempt, const Text& reason, const Text& address);

/// A plain GET over the shared cookie store with the default header block.
FetchReport fetchOverStore(const Text& address);

/// Fetches `address` and judges the answer. A passing failure is retried twice, after about one and
/// about three retry pauses (±30 %), each retry logged; the pauses end at once on a stop. A sign-in
/// wall or a slider check goes to the run's hand-off, and the request is sent again, with
/// `afterHandOff` when given, once the person has cleared it.
Answer fetchAnswer(const RunContext& run, Endpoint endpoint, const Text& address,
                   const Fetcher& fetch = fetchOverStore, const Fetcher& afterHandOff = nullptr);

} // namespace velmora
