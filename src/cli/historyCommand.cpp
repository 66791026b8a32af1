#include "cli/historyCommand.h"

#include "cli/commandArgs.h"
#include "history/historyChart.h"
#include "history/historyLines.h"
#include "history/historyQuery.h"
#include "store/storeLocation.h"
#include "store/utcTime.h"

#include <map>

namespace velmora {

namespace {

struct HistoryOptions {
    std::optional<std::string> db;
    HistoryFilter filter;
    std::optional<HistoryFormat> format;
    std::optional<std::string> chart;
    bool help = false;
};

constexpr std::string_view kHistoryUsage =
    "usage: velmora-cli history [--db PATH|postgresql://…] [--keyword K | --shop URL] [--since DATE]\n"
    "                           [--format table|csv|tsv|jsonl] [--chart FILE.svg|FILE.png]\n"
    "One line per item seen in the matching recorded runs, sorted by the change of its monthly sales,\n"
    "largest first: itemId, title, seller, firstSales, lastSales, change, runs, firstSeen, lastSeen.\n"
    "Without --db it reads the default store; DATE is YYYY-MM-DD (UTC); the format is table on a\n"
    "terminal and csv elsewhere; --chart draws the sales of the 10 biggest movers over time instead\n"
    "(with --format as well).\n";

int invalid(const CliEnvironment& env, const std::string& problem) {
    env.err << "velmora-cli history: " << problem << '\n'
            << "Try 'velmora-cli history --help'.\n"
            << std::flush;
    return kExitInvalidInput;
}

std::variant<HistoryOptions, std::string> parseHistoryOptions(const std::vector<std::string>& args) {
    HistoryOptions options;
    const auto text = [](std::optional<std::string>& field, std::string_view name) {
        return [&field, name](const std::string& value) -> std::optional<std::string> {
            if (value.empty()) {
                return std::string(name) + " needs a value";
            }
            field = value;
            return std::nullopt;
        };
    };
    std::vector<std::string> positional;
    auto problem = parseCommandArgs(
        args, {{"--help", [&] { options.help = true; }}, {"-h", [&] { options.help = true; }}},
        {{"--db", text(options.db, "--db")},
         {"--keyword", text(options.filter.keyword, "--keyword")},
         {"--shop", text(options.filter.shop, "--shop")},
         {"--since",
          [&](const std::string& value) -> std::optional<std::string> {
              if (value.size() != 10 || !parseUtcText(value)) {
                  return "--since takes a date, YYYY-MM-DD: " + value;
              }
              options.filter.since = value;
              return std::nullopt;
          }},
         {"--format",
          [&](const std::string& value) -> std::optional<std::string> {
              static const std::map<std::string, HistoryFormat, std::less<>> formats = {
                  {"table", HistoryFormat::Table},
                  {"csv", HistoryFormat::Csv},
                  {"tsv", HistoryFormat::Tsv},
                  {"jsonl", HistoryFormat::JsonLines}};
              const auto format = formats.find(value);
              if (format == formats.end()) {
                  return "--format takes table, csv, tsv or jsonl, not " + value;
              }
              options.format = format->second;
              return std::nullopt;
          }},
         {"--chart",
          [&](const std::string& value) -> std::optional<std::string> {
              if (!chartFormatOf(value)) {
                  return "--chart takes a file name ending in .svg or .png: " + value;
              }
              options.chart = value;
              return std::nullopt;
          }}},
        positional);
    if (problem) {
        return *problem;
    }
    if (!positional.empty()) {
        return "unexpected argument " + positional.front();
    }
    if (options.filter.keyword && options.filter.shop) {
        return std::string("--keyword and --shop exclude each other");
    }
    return options;
}

} // namespace

int runHistoryCommand(const std::vector<std::string>& args, const CliEnvironment& env) {
    auto parsed = parseHistoryOptions(args);
    if (const auto* problem = std::get_if<std::string>(&parsed)) {
        return invalid(env, *problem);
    }
    const HistoryOptions& options = std::get<HistoryOptions>(parsed);
    if (options.help) {
        env.out << kHistoryUsage << std::flush;
        return kExitFinished;
    }
    std::string location;
    if (options.db) {
        location = *options.db;
    } else if (const auto path = defaultStorePath()) {
        location = *path;
    } else {
        return invalid(env, "no --db, and neither XDG_DATA_HOME nor HOME names the default store");
    }
    auto opened = openStoreToRead(location);
    if (const auto* error = std::get_if<std::string>(&opened)) {
        return invalid(env, *error);
    }
    const std::unique_ptr<Store>& store = std::get<std::unique_ptr<Store>>(opened);
    if (!store) {
        return invalid(env, "no store at " + location + " (velmora-cli --db or --record keeps runs)");
    }
    auto read = readItemHistory(*store, options.filter);
    if (const auto* error = std::get_if<std::string>(&read)) {
        env.err << "velmora-cli history: " << *error << '\n' << std::flush;
        return kExitEndedEarly;
    }
    const std::vector<ItemHistory>& items = std::get<std::vector<ItemHistory>>(read);
    // A chart is what --chart asks for; the lines come as well only when --format asks for them too.
    if (!options.chart || options.format) {
        const HistoryFormat format =
            options.format.value_or(env.outIsTerminal ? HistoryFormat::Table : HistoryFormat::Csv);
        env.out << historyText(items, format) << std::flush;
    }
    if (options.chart) {
        if (auto error = saveHistoryChart(biggestMovers(items, kChartedItems), *options.chart,
                                          *chartFormatOf(*options.chart))) {
            env.err << "velmora-cli history: " << *error << '\n' << std::flush;
            return kExitEndedEarly;
        }
    }
    return env.out ? kExitFinished : kExitEndedEarly;
}

} // namespace velmora
