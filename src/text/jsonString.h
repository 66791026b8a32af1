#pragma once

#include "text/Text.h"

#include <string_view>

namespace velmora {

/// Reads a code page 936 text as the inside of a JSON string: \" \\ \/ and \uXXXX (surrogate
/// pairs included) are resolved, every other byte stays as it is. A text without a backslash
/// comes back unchanged.
Text decodeJsonString(std::string_view value);

} // namespace velmora
