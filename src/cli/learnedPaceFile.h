#pragma once

#include "collectors/Pacing.h"
#include "text/Expected.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

namespace velmora {

/// The file that keeps the learned paces between runs: $XDG_STATE_HOME/velmora/learned-pace, or
/// ~/.local/state/velmora/learned-pace when the variable is unset, empty or not an absolute path;
/// none when HOME is unset too.
std::optional<std::filesystem::path> defaultLearnedPaceFile();

/// How long a kept pace counts: the marketplace forgets a client after a while, too.
inline constexpr std::chrono::hours kPaceKeptFor{1};

/// The pace kept in `file` for `market` (the marketplace's host and port) less than kPaceKeptFor
/// before `now`; nothing learned when there is none, or the file is missing or unreadable.
LearnedPace recallPace(const std::filesystem::path& file, const std::string& market,
                       std::chrono::system_clock::time_point now);

/// Keeps `pace` for `market` in `file`, stamped `now`, with the other marketplaces' paces that still
/// count; nothing learned takes the market's line out. Runs that keep their paces at once take turns
/// (a lock on `file`.lock), each merging the lines of those before it. A failure names the file.
Expected<void> keepPace(const std::filesystem::path& file, const std::string& market, const LearnedPace& pace,
                        std::chrono::system_clock::time_point now);

} // namespace velmora
