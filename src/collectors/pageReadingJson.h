#pragma once

#include "collectors/BrowserPane.h"

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// One JSON form of a page reading, for the page reader script's report and for the browser helper's
// answers to velmora-cli: {"state":"cards","address":…,"nextPage":"enabled|disabled|absent",
// "pageCount":N,"cards":[{"link":…,"itemId":…,"fields":{"title":…}}],"holdUp":"signIn|slider|refusal",
// "status":N,"problem":…}; states cards, noResults, unreadable, holdUp, failed, mapError, stopped, lost.
// Texts are UTF-8.

/// The reading as one line of JSON.
std::string pageReadingJson(const PageReading& reading);

/// The reading a JSON text describes; none when it describes none. An escaped UTF-16 unit that is half
/// of no pair is read as U+FFFD.
std::optional<PageReading> pageReadingFromJson(std::string_view json);

/// The reading a parsed JSON value describes; none when it describes none.
std::optional<PageReading> pageReadingFromJson(const nlohmann::json& in);

} // namespace velmora
