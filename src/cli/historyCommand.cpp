/*
 * Runs the history subcommand. It parses the options with the shared argument reader, picks the
 * store from --db or the default path, reads each item's history under the filter, and writes
 * lines, a chart, or both. Bad options and a missing store go through invalidInput. A failed read
 * or chart prints its message and ends with kExitEndedEarly. --help prints the usage and finishes
 * before any store is opened.
 */
#include "cli/historyCommand.h"
#include "cli/invalidInput.h"

#include "cli/commandArgs.h"
#include "collectors/userDirectories.h"
#include "history/historyChart.h"
#include "history/historyLines.h"
#include "history/historyQuery.h"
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
    "largest first: itemId, title, seller, firstSales, lastSales, change, runs, firstSeen, lastSeen,\n"
    "firstPrice, lastPrice, priceChange (empty where no run recorded a price).\n"
    "Without --db it reads the default store; DATE is YYYY-MM-DD (UTC); the format is table on a\n"
    "terminal and csv elsewhere; --chart draws the sales of the 10 biggest movers over time instead\n"
    "(with --format as well).\n";

Expected<HistoryOptions> parseHistoryOptions(const std::vector<std::string>& args) {
    HistoryOptions options;
    // Builds a setter that stores a non-empty value into the given optional, so "--db=" fails with
    // "--db needs a value". The setter holds the field by reference, which stays valid because
    // options outlives the parse.
    const auto text = [](std::optional<std::string>& field, std::string_view name) {
        return [&field, name](const std::string& value) -> Expected<void> {
            if (value.empty()) {
                return Failure(std::string(name) + " needs a value");
            }
            field = value;
            return {};
        };
    };
    std::vector<std::string> positional;
    auto parsed = parseCommandArgs(
        args, {{"--help", [&] { options.help = true; }}, {"-h", [&] { options.help = true; }}},
        {{"--db", text(options.db, "--db")},
         {"--keyword", text(options.filter.keyword, "--keyword")},
         {"--shop", text(options.filter.shop, "--shop")},
         {"--since",
          [&](const std::string& value) -> Expected<void> {
              // Both tests must pass: parseUtcText must accept the text, and its length must be
              // exactly ten, the length of YYYY-MM-DD. The kept value is the text itself, not the
              // parsed time.
              if (value.size() != 10 || !parseUtcText(value)) {
                  return Failure("--since takes a date, YYYY-MM-DD: " + value);
              }
              options.filter.since = value;
              return {};
          }},
         {"--format",
          [&](const std::string& value) -> Expected<void> {
              // Built once, on the first --format, and shared by later calls.
              static const std::map<std::string, HistoryFormat, std::less<>> formats = {
                  {"table", HistoryFormat::Table},
                  {"csv", HistoryFormat::Csv},
                  {"tsv", HistoryFormat::Tsv},
                  {"jsonl", HistoryFormat::JsonLines}};
              const auto format = formats.find(value);
              if (format == formats.end()) {
                  return Failure("--format takes table, csv, tsv or jsonl, not " + value);
              }
              options.format = format->second;
              return {};
          }},
         {"--chart",
          [&](const std::string& value) -> Expected<void> {
              // Only names that chartFormatOf recognises get through. This lets runHistoryCommand
              // dereference its result for the same name without a check.
              if (!chartFormatOf(value)) {
                  return Failure("--chart takes a file name ending in .svg or .png: " + value);
              }
              options.chart = value;
              return {};
          }}},
        positional);
    if (!parsed) {
        return Failure(parsed.error());
    }
    // history takes no positional arguments, so the first leftover word is reported.
    if (!positional.empty()) {
        return Failure("unexpected argument " + positional.front());
    }
    // This is checked after the whole parse, so the order of the two options makes no difference.
    if (options.filter.keyword && options.filter.shop) {
        return Failure("--keyword and --shop exclude each other");
    }
    return options;
}

} // namespace

int runHistoryCommand(const std::vector<std::string>& args, const CliEnvironment& env) {
    auto parsed = parseHistoryOptions(args);
    if (!parsed) {
        return invalidInput(env.err, "history", parsed.error());
    }
    const HistoryOptions& options = *parsed;
    // Help wins over every other option, but only once all of them parsed. An unknown or invalid
    // option still fails first.
    if (options.help) {
        env.out << kHistoryUsage << std::flush;
        return kExitFinished;
    }
    std::string location;
    // The store comes from --db first, then from the default path. Without either, the command
    // refuses before opening anything.
    if (options.db) {
        location = *options.db;
    } else if (const auto path = defaultStorePath()) {
        location = *path;
    } else {
        return invalidInput(env.err, "history",
                            "no --db, and neither XDG_DATA_HOME nor HOME names the default store");
    }
    auto opened = openStoreToRead(location);
    if (!opened) {
        return invalidInput(env.err, "history", opened.error());
    }
    const std::unique_ptr<Store>& store = *opened;
    // Opening can succeed with no store, meaning nothing exists at the location yet. That case is
    // reported with a hint at how runs get kept.
    if (!store) {
        return invalidInput(env.err, "history",
                            "no store at " + location + " (velmora-cli --db or --record keeps runs)");
    }
    auto read = readItemHistory(*store, options.filter);
    if (!read) {
        env.err << "velmora-cli history: " << read.error() << '\n' << std::flush;
        return kExitEndedEarly;
    }
    const std::vector<ItemHistory>& items = *read;
    // A chart is what --chart asks for; the lines come as well only when --format asks for them too.
    if (!options.chart || options.format) {
        // With no --format the output follows where it goes: a table on a terminal, CSV when piped
        // or redirected.
        const HistoryFormat format =
            options.format.value_or(env.outIsTerminal ? HistoryFormat::Table : HistoryFormat::Csv);
        env.out << historyText(items, format) << std::flush;
    }
    if (options.chart) {
        // Only the items biggestMovers picks, up to kChartedItems, are drawn.
        if (auto saved = saveHistoryChart(biggestMovers(items, kChartedItems), *options.chart,
                                          *chartFormatOf(*options.chart));
            !saved) {
            env.err << "velmora-cli history: " << saved.error() << '\n' << std::flush;
            return kExitEndedEarly;
        }
    }
    // Checks the output stream itself, so a write that failed after the lines, such as into a
    // closed pipe, ends with kExitEndedEarly.
    return env.out ? kExitFinished : kExitEndedEarly;
}

} // namespace velmora
