#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

/// A UTC time as ISO 8601 with milliseconds, "2026-12-12T16:57:17.042Z": one width, so texts sort as
/// the times do.
std::string utcText(std::chrono::system_clock::time_point time);

/// The time of a text utcText wrote, or of a date "YYYY-MM-DD" (its midnight, UTC), years 1900 to
/// 2200; std::nullopt for anything else.
std::optional<std::chrono::system_clock::time_point> parseUtcText(std::string_view text);

} // namespace velmora
