#pragma once

#include "store/itemHistory.h"

#include <optional>
#include <string>
#include <vector>

namespace velmora {

/// Draws the monthly sales of each item over time, one line per item with a legend of titles and
/// changes, into an SVG or PNG file chosen by the name's ending; the message when it cannot.
std::optional<std::string> drawHistoryChart(const std::vector<ItemHistory>& items, const std::string& path);

/// Whether a chart file name ends in ".svg" or ".png" (in any letter case).
bool isChartFileName(const std::string& path);

} // namespace velmora
