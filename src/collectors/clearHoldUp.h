#pragma once

#include "collectors/RunContext.h"
#include "collectors/fetchAnswer.h"

#include <functional>

namespace velmora {

/// Hands a sign-in wall or a slider check to the run's person: writes the "需要验证："/"需要登录：" line,
/// shows the address, waits for the person and then asks again with `askAgain`, as long as the answer
/// is held up and the run's hand-off limit has not passed. An answer that went through puts the pane
/// away and writes "验证通过，继续采集". Without a hand-off, and for a refusal, returns `heldUp` as it is.
Answer clearHoldUp(const RunContext& run, Answer heldUp, const std::function<Answer()>& askAgain);

} // namespace velmora
