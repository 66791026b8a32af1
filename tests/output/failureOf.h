#pragma once

#include "text/Expected.h"

#include <optional>
#include <string>

namespace velmora {

/// The message of a failed call, std::nullopt when it succeeded: compared with std::nullopt, an assertion
/// prints what went wrong.
template <class T> std::optional<std::string> failureOf(const Expected<T>& result) {
    return result ? std::nullopt : std::optional<std::string>(result.error());
}

} // namespace velmora
