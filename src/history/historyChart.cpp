/*
 * Draws items' sales histories as a line chart into SVG or PNG bytes with cairo and pango, and can
 * write the chart to a file. draw first scans every point that has a readable time and a sales
 * figure to find the time span and the highest sales. It then lays out the grid, the axes, one
 * coloured line with dots for each item, and a legend column on the right. drawHistoryChart makes
 * the surface and runs draw on a context that is destroyed before the bytes are taken through
 * appendBytes. saveHistoryChart adds the path to any error, and the overloads without texts use
 * English labels.
 */
#include "history/historyChart.h"

#include "store/utcTime.h"

#include <cairo-svg.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <memory>

namespace velmora {

namespace {

// What a failure of cairo comes to here: the streams it writes into never refuse bytes, so only
// memory can run out.
constexpr char kOutOfMemory[] = "out of memory";

// Picture size and margins in cairo units. The plot is 1200−90−360 = 750 wide and 700−70−90 = 540
// high; the wide right margin holds the legend.
constexpr double kWidth = 1200;
constexpr double kHeight = 700;
constexpr double kLeft = 90;
constexpr double kRight = 360;
constexpr double kTop = 70;
constexpr double kBottom = 90;
// One family name, given to pango for every text on the chart, including Chinese titles.
constexpr const char* kFont = "Noto Sans CJK SC";

/// Ten colours that stay apart from each other on white.
constexpr std::array<std::array<double, 3>, 10> kPalette{{{0.12, 0.47, 0.71},
                                                          {1.00, 0.50, 0.05},
                                                          {0.17, 0.63, 0.17},
                                                          {0.84, 0.15, 0.16},
                                                          {0.58, 0.40, 0.74},
                                                          {0.55, 0.34, 0.29},
                                                          {0.89, 0.47, 0.76},
                                                          {0.50, 0.50, 0.50},
                                                          {0.74, 0.74, 0.13},
                                                          {0.09, 0.75, 0.81}}};

// Deleters for unique_ptr, so each cairo and pango object is released on every return path.
struct SurfaceDestroyer {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct ContextDestroyer {
    void operator()(cairo_t* cairo) const { cairo_destroy(cairo); }
};
struct LayoutUnref {
    void operator()(PangoLayout* layout) const { g_object_unref(layout); }
};
struct FontDescriptionFree {
    void operator()(PangoFontDescription* font) const { pango_font_description_free(font); }
};
using SurfaceHandle = std::unique_ptr<cairo_surface_t, SurfaceDestroyer>;
using ContextHandle = std::unique_ptr<cairo_t, ContextDestroyer>;
using LayoutHandle = std::unique_ptr<PangoLayout, LayoutUnref>;
using FontHandle = std::unique_ptr<PangoFontDescription, FontDescriptionFree>;

// Takes the name by value, so lowering its case leaves the caller's text unchanged; ".SVG"
// therefore matches ".svg".
bool endsWith(std::string name, std::string_view ending) {
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    return name.ends_with(ending);
}

/// 1, 2 or 5 times a power of ten, so that about `ticks` steps cover `span`.
double niceStep(double span, int ticks) {
    const double raw = span / ticks;
    // raw always lies in [power, 10·power). Example: span 1234 with 5 ticks gives raw 246.8 and
    // power 100; 100 and 200 are too small, so the step is 500.
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (const double factor : {1.0, 2.0, 5.0}) {
        if (raw <= factor * power) {
            return factor * power;
        }
    }
    // Reached when raw exceeds 5·power: raw 700 gives 1000.
    return 10 * power;
}

/// A title cut to `limit` characters (UTF-8 aware) with "…" when cut.
std::string shortTitle(const std::string& title, std::size_t limit) {
    std::size_t characters = 0;
    for (std::size_t at = 0; at < title.size(); ++at) {
        // Counts only lead bytes, never continuation bytes, and cuts where character number
        // limit+1 starts. With limit 2, "abc" gives "ab…", and a title of exactly limit characters
        // is returned whole.
        if ((static_cast<unsigned char>(title[at]) & 0xC0) != 0x80 && characters++ == limit) {
            return title.substr(0, at) + "…";
        }
    }
    return title;
}

std::string thousands(double value) {
    char text[32];
    // "%.0f" rounds to a whole number before the grouping.
    std::snprintf(text, sizeof text, "%.0f", value);
    std::string digits = text;
    // Commas go in every three digits from the right, stopping before one could follow a minus
    // sign. 1234567 gives "1,234,567", -1234 gives "-1,234", and -123 stays "-123".
    for (int at = int(digits.size()) - 3; at > (digits[0] == '-' ? 1 : 0); at -= 3) {
        digits.insert(std::size_t(at), ",");
    }
    return digits;
}

std::string timeLabel(double seconds, bool withClock) {
    // Turns seconds since the epoch back into a system_clock time so that utcText formats it the
    // way stored times are formatted; the label takes fixed slices of that text.
    const std::string text = utcText(
        std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::duration<double>(seconds))));
    return withClock ? text.substr(5, 5) + " " + text.substr(11, 5) : text.substr(0, 10);
}

class Painter {
public:
    // One layout serves every text this painter draws, and LayoutUnref frees it.
    explicit Painter(cairo_t* cairo) : cairo_(cairo), layout_(pango_cairo_create_layout(cairo)) {}

    /// Writes a text with its anchor at x (0 left, 0.5 centre, 1 right) and y (0 top, 0.5 middle).
    void text(const std::string& text, double x, double y, double size, double alignX = 0, double alignY = 0,
              bool bold = false) {
        // A font description is made and freed on each call; an absolute size counts pixels,
        // scaled by PANGO_SCALE.
        const FontHandle font(pango_font_description_from_string(kFont));
        pango_font_description_set_absolute_size(font.get(), size * PANGO_SCALE);
        pango_font_description_set_weight(font.get(), bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
        pango_layout_set_font_description(layout_.get(), font.get());
        pango_layout_set_text(layout_.get(), text.c_str(), -1);
        int width = 0;
        int height = 0;
        pango_layout_get_pixel_size(layout_.get(), &width, &height);
        // Example: alignX 1 with a text 40 wide drawn at x 80 puts its left edge at 40, so the
        // text ends at x.
        cairo_move_to(cairo_, x - alignX * width, y - alignY * height);
        pango_cairo_show_layout(cairo_, layout_.get());
    }

private:
    cairo_t* cairo_;
    LayoutHandle layout_;
};

void draw(cairo_t* cairo, const std::vector<ItemHistory>& items, const ChartTexts& texts) {
    cairo_set_source_rgb(cairo, 1, 1, 1);
    cairo_paint(cairo);
    Painter painter(cairo);

    // The span starts inverted, so the first usable point sets both ends.
    double firstTime = INFINITY;
    double lastTime = -INFINITY;
    double highest = 0;
    for (const ItemHistory& item : items) {
        for (const SalesPoint& point : item.points) {
            const auto time = parseUtcText(point.observedAt);
            // Points with an unparsable time or no sales are skipped here and again when the lines
            // are drawn.
            if (!time || !point.sales) {
                continue;
            }
            const double seconds = std::chrono::duration<double>(time->time_since_epoch()).count();
            firstTime = std::min(firstTime, seconds);
            lastTime = std::max(lastTime, seconds);
            highest = std::max(highest, double(*point.sales));
        }
    }
    if (firstTime > lastTime) {
        // With no usable point, first is still above last; both become 0 so the span below is
        // defined.
        firstTime = lastTime = 0;
    }
    // A span under a minute, such as a single run, is widened by half an hour each way so xOf
    // never divides by zero; one point at t gives t−1800 to t+1800.
    if (lastTime - firstTime < 60) {
        firstTime -= 1800;
        lastTime += 1800;
    }
    const double yStep = niceStep(std::max(highest, 10.0), 5);
    // Sales below 10 still give an axis up to 10. For a highest of 1234 the step is 500 and the
    // top is ceil(2.468)·500 = 1500.
    const double yTop = std::ceil(std::max(highest, 10.0) / yStep) * yStep;
    const double plotWidth = kWidth - kLeft - kRight;
    const double plotHeight = kHeight - kTop - kBottom;
    // xOf maps first..last onto x 90..840; yOf maps 0 to the plot's bottom at 610 and yTop to its
    // top at 70.
    const auto xOf = [&](double seconds) {
        return kLeft + (seconds - firstTime) / (lastTime - firstTime) * plotWidth;
    };
    const auto yOf = [&](double sales) { return kTop + plotHeight - sales / yTop * plotHeight; };

    cairo_set_source_rgb(cairo, 0.1, 0.1, 0.1);
    painter.text(texts.title, kLeft, 22, 20, 0, 0, true);

    // Grid and the sales axis.
    cairo_set_line_width(cairo, 1);
    // The half-step slack keeps the top line even when the summed steps land a hair above yTop.
    for (double value = 0; value <= yTop + yStep / 2; value += yStep) {
        // Rounding and adding 0.5 centres a one-unit line on a pixel so it draws sharp.
        const double y = std::round(yOf(value)) + 0.5;
        cairo_set_source_rgb(cairo, 0.88, 0.88, 0.88);
        cairo_move_to(cairo, kLeft, y);
        cairo_line_to(cairo, kLeft + plotWidth, y);
        cairo_stroke(cairo);
        cairo_set_source_rgb(cairo, 0.25, 0.25, 0.25);
        painter.text(thousands(value), kLeft - 10, y, 13, 1, 0.5);
    }
    // The time axis: five labelled times, with the clock when the runs lie within three days.
    const bool withClock = lastTime - firstTime < 3 * 86400;
    // Ticks fall at 0, ¼, ½, ¾ and the whole span, so a four-hour span gets one every hour.
    for (int tick = 0; tick <= 4; ++tick) {
        const double seconds = firstTime + (lastTime - firstTime) * tick / 4;
        const double x = std::round(xOf(seconds)) + 0.5;
        cairo_set_source_rgb(cairo, 0.88, 0.88, 0.88);
        cairo_move_to(cairo, x, kTop);
        cairo_line_to(cairo, x, kTop + plotHeight);
        cairo_stroke(cairo);
        cairo_set_source_rgb(cairo, 0.25, 0.25, 0.25);
        painter.text(timeLabel(seconds, withClock), x, kTop + plotHeight + 8, 13, 0.5, 0);
    }
    cairo_set_source_rgb(cairo, 0.3, 0.3, 0.3);
    cairo_rectangle(cairo, kLeft + 0.5, kTop + 0.5, plotWidth, plotHeight);
    cairo_stroke(cairo);
    painter.text(withClock ? texts.timeAxis : texts.dateAxis, kLeft + plotWidth / 2, kHeight - 32, 14, 0.5);
    cairo_save(cairo);
    // The sales title is turned a quarter turn anticlockwise about a point 14 units from the left
    // edge, halfway down the plot; save and restore keep that turn out of later drawing.
    cairo_translate(cairo, 14, kTop + plotHeight / 2);
    cairo_rotate(cairo, -M_PI / 2);
    painter.text(texts.salesAxis, 0, 0, 14, 0.5, 0);
    cairo_restore(cairo);

    // One line per item, and its legend entry.
    for (std::size_t index = 0; index < items.size(); ++index) {
        const ItemHistory& item = items[index];
        // Colours repeat after ten items, so the eleventh item shares the first item's colour.
        const auto& colour = kPalette[index % kPalette.size()];
        cairo_set_source_rgb(cairo, colour[0], colour[1], colour[2]);
        cairo_set_line_width(cairo, 2.5);
        bool started = false;
        std::vector<std::pair<double, double>> marks;
        for (const SalesPoint& point : item.points) {
            const auto time = parseUtcText(point.observedAt);
            if (!time || !point.sales) {
                continue;
            }
            const double x = xOf(std::chrono::duration<double>(time->time_since_epoch()).count());
            const double y = yOf(double(*point.sales));
            // The first usable point starts the path and later ones extend it; an item with no
            // usable point strokes an empty path and gets no dots.
            started ? cairo_line_to(cairo, x, y) : cairo_move_to(cairo, x, y);
            started = true;
            marks.emplace_back(x, y);
        }
        // The line is stroked before the dots are filled, so the dots sit on top of it in the same
        // colour.
        cairo_stroke(cairo);
        for (const auto& [x, y] : marks) {
            cairo_arc(cairo, x, y, 4, 0, 2 * M_PI);
            cairo_fill(cairo);
        }
        // Legend entries stack 46 units apart, starting just below the plot's top edge.
        const double legendY = kTop + 6 + double(index) * 46;
        const double legendX = kWidth - kRight + 24;
        cairo_rectangle(cairo, legendX, legendY + 4, 14, 14);
        cairo_fill(cairo);
        cairo_set_source_rgb(cairo, 0.1, 0.1, 0.1);
        painter.text(shortTitle(item.title, 18), legendX + 22, legendY, 14);
        const std::string change =
            (item.change && *item.change > 0 ? "+" : "") + thousands(double(*item.change));
        cairo_set_source_rgb(cairo, 0.35, 0.35, 0.35);
        // A paid listing's id is its whole click address, which would run off the picture.
        painter.text(item.firstSales + " → " + item.lastSales + "  (" + change + ")  " +
                         shortTitle(item.itemId, 16),
                     legendX + 22, legendY + 21, 12);
    }
}

/// Appends what cairo writes to a string.
cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
    // It never refuses bytes, which is why every cairo failure is reported as out of memory.
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

} // namespace

std::optional<ChartFormat> chartFormatOf(const std::string& path) {
    // Matched without regard to case; any other ending gives nullopt.
    if (endsWith(path, ".svg")) {
        return ChartFormat::Svg;
    }
    if (endsWith(path, ".png")) {
        return ChartFormat::Png;
    }
    return std::nullopt;
}

ChartTexts englishChartTexts(std::size_t count) {
    return {"Monthly sales of the " + std::to_string(count) + " biggest movers (月销量)", "observed (UTC)",
            "observed (UTC date)", "monthly sales"};
}

Expected<std::string> drawHistoryChart(const std::vector<ItemHistory>& items, ChartFormat format) {
    return drawHistoryChart(items, format, englishChartTexts(items.size()));
}

Expected<std::string> drawHistoryChart(const std::vector<ItemHistory>& items, ChartFormat format,
                                       const ChartTexts& texts) {
    std::string bytes;
    // SVG is streamed into bytes while it is drawn; PNG is drawn into an in-memory RGB image and
    // encoded afterwards.
    const SurfaceHandle surface(
        format == ChartFormat::Svg
            ? cairo_svg_surface_create_for_stream(appendBytes, &bytes, kWidth, kHeight)
            : cairo_image_surface_create(CAIRO_FORMAT_RGB24, int(kWidth), int(kHeight)));
    // cairo returns an error surface rather than null, so checking the status covers a failed
    // creation.
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
        return Failure(kOutOfMemory);
    }
    {
        // The context sits in its own block so it is destroyed before the surface is finished or
        // written out.
        const ContextHandle cairo(cairo_create(surface.get()));
        draw(cairo.get(), items, texts);
    }
    cairo_status_t status = CAIRO_STATUS_SUCCESS;
    if (format == ChartFormat::Svg) {
        // Finishing flushes the rest of the SVG into bytes; reading the status afterwards catches
        // a failure during drawing.
        cairo_surface_finish(surface.get());
        status = cairo_surface_status(surface.get());
    } else {
        // The PNG encoding goes through the same appendBytes into bytes.
        status = cairo_surface_write_to_png_stream(surface.get(), appendBytes, &bytes);
    }
    if (status != CAIRO_STATUS_SUCCESS) {
        return Failure(kOutOfMemory);
    }
    return bytes;
}

Expected<void> saveHistoryChart(const std::vector<ItemHistory>& items, const std::filesystem::path& path,
                                ChartFormat format) {
    return saveHistoryChart(items, path, format, englishChartTexts(items.size()));
}

Expected<void> saveHistoryChart(const std::vector<ItemHistory>& items, const std::filesystem::path& path,
                                ChartFormat format, const ChartTexts& texts) {
    const Expected<std::string> bytes = drawHistoryChart(items, format, texts);
    if (!bytes) {
        // The path is named in the message so that the caller can report it as it stands.
        return Failure("cannot draw the chart for " + path.string() + ": " + bytes.error());
    }
    return replaceFileContent(path, *bytes);
}

} // namespace velmora
