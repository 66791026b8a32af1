#pragma once

#include "collectors/classifyAnswer.h"
#include "text/Text.h"

namespace velmora {

/// What a run leaves for its caller beyond its log lines: the hold-up that ended it, or what it
/// finished without.
struct RunEnd {
    AnswerKind holdUp = AnswerKind::Complete; ///< a sign-in wall, a slider or a refusal; else Complete
    Text clearAddress;                        ///< where a person clears the hold-up
    Text gaps; ///< what is missing and why, code page 936 ("第 3 页（连接中断）"); "" when nothing
};

} // namespace velmora
