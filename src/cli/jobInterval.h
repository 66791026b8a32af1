#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

/// The shortest interval of a repeating job: the marketplace is not asked the same more often.
inline constexpr std::chrono::minutes kShortestJobInterval{1};

/// The interval of `queue add --every`: a whole number followed by s, m, h or d ("90s", "30m", "6h",
/// "1d"), kShortestJobInterval or more and at most 1000 days; std::nullopt for anything else.
std::optional<std::chrono::seconds> parseJobInterval(std::string_view text);

/// An interval in the largest unit that writes it whole, as parseJobInterval reads it ("6h", "90m").
std::string jobIntervalText(std::chrono::seconds interval);

} // namespace velmora
