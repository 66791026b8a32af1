#pragma once

#include "output/replaceFile.h"
#include "store/itemHistory.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

/// The chart of a history shows this many of the biggest movers (biggestMovers).
inline constexpr std::size_t kChartedItems = 10;

/// The picture formats of a chart.
enum class ChartFormat { Png, Svg };

/// The format a chart file's name asks for by its ending, ".png" or ".svg" in any letter case;
/// std::nullopt for any other name.
std::optional<ChartFormat> chartFormatOf(const std::string& path);

/// The words of a chart: its title, the time axis's caption (with the clock, and by date only) and
/// the sales axis's caption, UTF-8.
struct ChartTexts {
    std::string title;
    std::string timeAxis;
    std::string dateAxis;
    std::string salesAxis;
};

/// The chart's words in English, as `velmora-cli history --chart` draws them, for `count` items.
ChartTexts englishChartTexts(std::size_t count);

/// Draws the monthly sales of each item over time, one line per item with a legend of titles and
/// changes; the picture file's bytes. Fails ("out of memory") when cairo cannot draw.
Expected<std::string> drawHistoryChart(const std::vector<ItemHistory>& items, ChartFormat format);
/// The same chart in other words.
Expected<std::string> drawHistoryChart(const std::vector<ItemHistory>& items, ChartFormat format,
                                       const ChartTexts& texts);

/// Draws the chart into `path` as a whole or not at all (replaceFile), in the format its name asks for.
Expected<void> saveHistoryChart(const std::vector<ItemHistory>& items, const std::filesystem::path& path,
                                ChartFormat format);
/// The same chart in other words.
Expected<void> saveHistoryChart(const std::vector<ItemHistory>& items, const std::filesystem::path& path,
                                ChartFormat format, const ChartTexts& texts);

} // namespace velmora
