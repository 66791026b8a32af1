#pragma once

#include <string>
#include <tl/expected.hpp>

namespace velmora {

/// What a call that can fail gives back: its value, or a message in UTF-8 saying what went wrong.
template <class T> using Expected = tl::expected<T, std::string>;

/// The failure an Expected carries: `return Failure(message);`.
using Failure = tl::unexpected<std::string>;

} // namespace velmora
