/*
 * Turns the command's arguments into CliOptions and checks them against the run's rules. Options
 * with a value go through the table from valueOptions, each setter validating its text;
 * parseCliOptions wraps each setter so it also records which run options were given, then hands
 * flags and values to parseCommandArgs. After parsing, help returns at once, --resume allows only
 * the options isRunOption lets through, and a fresh run needs exactly one positional argument.
 * checkRunOptions runs checkRunInputs on the result and refuses the combinations the browser mode
 * cannot serve.
 */
#include "cli/cliOptions.h"

#include "cli/commandArgs.h"

#include "output/utf8Text.h"
#include "text/codePages.h"

#include <cstdlib>
#include <functional>
#include <map>

namespace velmora {

// The page default and delay limit it names are set in parseCliOptions and delayRange below; a
// change to either belongs in this text too.
const std::string_view kCliUsage =
    "Usage: velmora-cli [options] KEYWORD_OR_SHOP_ADDRESS\n"
    "Collects the listings of a search keyword, or the items of a shop when the argument holds \"http\".\n"
    "\n"
    "Options:\n"
    "  --sort default|sales     综合 (default) or 销量\n"
    "  --price-low TEXT         the lower price, digits and \"-\" (default empty)\n"
    "  --price-high TEXT        the upper price, digits and \"-\" (default empty)\n"
    "  --tmall-only             只采集天猫: Tmall listings only\n"
    "  --pages N                the page limit, 1 or more (default 10)\n"
    "  --split-prices           past the 100 pages the marketplace shows of one search: walk price bands\n"
    "                           within the price range, each item once (the page limit counts them all)\n"
    "  --filter WORD            keep only the rows with WORD in a listing's link or a shop item's title\n"
    "  --browser                浏览器采集: read the keyword search as today's marketplace shows it, in a\n"
    "                           headless browser (the window's program, velmora --browser-helper) that\n"
    "                           runs the page's own scripts, as the page map says ($XDG_CONFIG_HOME/\n"
    "                           velmora/pagemap.json, else the one shipped); --cookies loads into it\n"
    "  --market-domain D        send every request to a marketplace simulator under D, a shop address\n"
    "                           on taobao.com or tmall.com included\n"
    "  --cookies FILE           load a Netscape cookies.txt into the cookie store first (a shop sign-in)\n"
    "  --wait-for-cookies       when a sign-in or a slider check holds the run up, name the address to\n"
    "                           open in a browser, wait up to 10 minutes for the --cookies FILE to change\n"
    "                           (export the browser's cookies to it), load it again and carry on\n"
    "  --delay SECONDS|MIN-MAX  pause that long (a random time in the range, at most 86400 seconds)\n"
    "                           before every request after the first; decimal seconds. A cleared hold-up\n"
    "                           or a 429 teaches a pace on top of it, which the next run against the\n"
    "                           marketplace within an hour starts from "
    "($XDG_STATE_HOME/velmora/learned-pace)\n"
    "  --format csv|tsv|jsonl   the rows' format (default csv); tsv writes a backslash, tab, line feed and\n"
    "                           carriage return inside a cell as \\\\, \\t, \\n and \\r\n"
    "  --fields LIST            also write these columns after the five, from the pages a run reads anyway:\n"
    "                           price, paid, location, shopType, picture, shopLink (comma-separated), or\n"
    "                           all; CSV and TSV title them 价格, 付款人数, 发货地, 店铺类型, 图片链接, "
    "店铺链接\n"
    "  --output FILE            write the rows to FILE (default standard output); a CSV file begins with\n"
    "                           the UTF-8 byte-order mark, standard output never does. The rows go to\n"
    "                           FILE.part as they come, with a checkpoint in FILE.state; FILE is replaced\n"
    "                           only when the run finishes (status 0 or 4). A second run on the same\n"
    "                           FILE is refused while the first lasts\n"
    "  --resume FILE            carry on the run that left FILE.part and FILE.state, with its own options;\n"
    "                           only --cookies, --wait-for-cookies, --delay and --db may be given with it\n"
    "  --db PATH|postgresql://…\n"
    "                           record the run and each row as it is written in a SQLite file or a\n"
    "                           PostgreSQL database (a password goes in ~/.pgpass or PGPASSWORD)\n"
    "  --record                 record into the default store, $XDG_DATA_HOME/velmora/velmora.sqlite\n"
    "  -h, --help               show this text\n"
    "Rows go to the output as they are complete; the log goes to standard error.\n"
    "\n"
    "Exit status:\n"
    "  0    the run finished and nothing is missing\n"
    "  1    it ended without a summary (no page count, no shop search address, output failure,\n"
    "       the browser helper gone: --resume FILE carries the run on)\n"
    "  2    invalid input\n"
    "  3    the marketplace held the run up (sign-in, slider check or refusal); the rows completed\n"
    "       before it are written, and standard error names the address to open in a browser\n"
    "  4    the run finished with gaps: pages or sales figures still failing after their retries,\n"
    "       named in the log's \"未完成：\" line\n"
    "  130  stopped by Ctrl-C, SIGTERM or SIGHUP\n"
    "\n"
    "Other commands:\n"
    "  velmora-cli history [--db …] [--keyword K | --shop URL] [--since DATE]\n"
    "                     [--format table|csv|tsv|jsonl] [--chart FILE.svg|FILE.png]\n"
    "                      how each item's monthly sales moved over the recorded runs\n"
    "  velmora-cli queue add --db … [--every DURATION] [run options] TARGET…\n"
    "                      one job per target for the workers; --every repeats it (30m, 6h, 1d)\n"
    "  velmora-cli queue list --db …\n"
    "                      every job, its status and when it is due\n"
    "  velmora-cli queue remove --db … ID…\n"
    "                      takes jobs out of the queue, which ends a repeating job\n"
    "  velmora-cli worker [--db …] [--record] [--cookies FILE] [--delay …] [--market-domain D]\n"
    "                     [--until-empty] [--lease SECONDS]\n"
    "                      runs the queued jobs of --db or the default store one at a time\n"
    "\n"
    "A keyword named like a command goes after --, as in: velmora-cli -- history\n";

namespace {

using ValueSetter = std::function<Expected<void>(CliOptions&, const std::string&)>;

/// A non-negative decimal number of seconds, all of `text`.
std::optional<double> secondsIn(const std::string& text) {
    // Only digits and dots pass, so signs, exponents, spaces, "inf" and "nan", which strtod would
    // take, are refused before it runs.
    if (text.empty() || text.find_first_not_of("0123456789.") != std::string::npos) {
        return std::nullopt;
    }
    char* end = nullptr;
    const double seconds = std::strtod(text.c_str(), &end);
    // strtod stops at a second dot, so "1.2.3" leaves end short of the text's end and is refused.
    return end == text.c_str() + text.size() ? std::optional(seconds) : std::nullopt;
}

// A longer pause is a mistake rather than a plan, and it would overflow the pause's arithmetic.
constexpr double kLongestDelaySeconds = 24 * 60 * 60;

Expected<void> delayRange(CliOptions& options, const std::string& value) {
    // With no dash, substr(0, npos) takes the whole text and both bounds are one number: "2.5"
    // gives 2.5 to 2.5, "1-3" gives 1 to 3.
    const std::size_t dash = value.find('-');
    const auto low = secondsIn(value.substr(0, dash));
    // A second dash lands in the upper part, which secondsIn refuses because "-" is not among its
    // characters: "1-2-3" fails.
    const auto high = dash == std::string::npos ? low : secondsIn(value.substr(dash + 1));
    if (!low || !high || *high < *low) {
        return Failure("--delay takes SECONDS or MIN-MAX in decimal seconds, MIN not above MAX, not " +
                       value);
    }
    // Only the upper bound is checked against the limit, since the lower is not above it by now.
    if (*high > kLongestDelaySeconds) {
        return Failure("--delay takes at most 86400 seconds (24 hours), not " + value);
    }
    options.delay = std::pair(*low, *high);
    return {};
}

/// The price boxes take only digits and "-", and the text goes into the search address as typed:
/// anything else could add parameters to it.
Expected<void> priceText(Text& box, std::string_view option, const std::string& value) {
    // An empty value passes and leaves the box empty, as when the option is not given.
    if (value.find_first_not_of("0123456789-") != std::string::npos) {
        return Failure(std::string(option) + " takes digits and \"-\" only: " + value);
    }
    box = value;
    return {};
}

// Built once on first use and shared by parseCliOptions and cliOptionTakesValue; std::less<> lets
// lookups take a string_view without building a string.
const std::map<std::string, ValueSetter, std::less<>>& valueOptions() {
    static const std::map<std::string, ValueSetter, std::less<>> options = {
        {"--sort",
         [](CliOptions& o, const std::string& v) -> Expected<void> {
             // Any other value, an empty one included, is refused; "default" sets bySales to
             // false.
             if (v != "default" && v != "sales") {
                 return Failure("--sort takes default or sales, not " + v);
             }
             o.bySales = v == "sales";
             return {};
         }},
        {"--price-low",
         [](CliOptions& o, const std::string& v) { return priceText(o.inputs.priceLow, "--price-low", v); }},
        {"--price-high",
         [](CliOptions& o, const std::string& v) {
             return priceText(o.inputs.priceHigh, "--price-high", v);
         }},
        {"--pages",
         [](CliOptions& o, const std::string& v) -> Expected<void> {
             // The window reads its page box as typed, letters and all; a command line that asks for
             // no page at all is a mistake worth naming.
             if (v.empty() || v.find_first_not_of("0123456789") != std::string::npos ||
                 v.find_first_not_of('0') == std::string::npos) {
                 // The three tests refuse an empty value, any non-digit, and all-zero values such
                 // as "0" or "000"; "007" passes and is stored as typed.
                 return Failure("--pages takes a whole number of pages, 1 or more, not " + v);
             }
             o.inputs.pages = v;
             return {};
         }},
        {"--filter",
         [](CliOptions& o, const std::string& v) -> Expected<void> {
             // Giving --filter always ticks the filter box, even when WORD is empty.
             o.inputs.filterTicked = true;
             // The word gets the same utf8ToAnsi conversion as the keyword in parseCliOptions.
             o.inputs.filterWord = utf8ToAnsi(v);
             return {};
         }},
        {"--market-domain",
         [](CliOptions& o, const std::string& v) -> Expected<void> {
             // isMarketDomain, below, decides; the message shows the accepted form with a port.
             if (!isMarketDomain(v)) {
                 return Failure(
                     "--market-domain takes a domain, with a port or without (market.localhost:8080), "
                     "not " +
                     v);
             }
             o.marketDomain = v;
             return {};
         }},
        {"--cookies",
         [](CliOptions& o, const std::string& v) -> Expected<void> {
             o.cookiesFile = v;
             return {};
         }},
        {"--delay", delayRange},
        {"--format",
         [](CliOptions& o, const std::string& v) -> Expected<void> {
             // Names match exactly, so "CSV" or "json" is refused with the three accepted names.
             static const std::map<std::string, LineFormat, std::less<>> formats = {
                 {"csv", LineFormat::Csv}, {"tsv", LineFormat::Tsv}, {"jsonl", LineFormat::JsonLines}};
             const auto format = formats.find(v);
             if (format == formats.end()) {
                 return Failure("--format takes csv, tsv or jsonl, not " + v);
             }
             o.format = format->second;
             return {};
         }},
        {"--fields",
         [](CliOptions& o, const std::string& v) -> Expected<void> {
             auto fields = parseFieldList(v);
             if (!fields) {
                 // The prefix names the option before parseFieldList's own reason.
                 return Failure("--fields: " + fields.error());
             }
             o.fields = *fields;
             return {};
         }},
        {"--output",
         [](CliOptions& o, const std::string& v) -> Expected<void> {
             o.outputFile = v;
             return {};
         }},
        {"--resume",
         [](CliOptions& o, const std::string& v) -> Expected<void> {
             if (v.empty()) {
                 // An empty FILE would leave no FILE.part or FILE.state to carry on from.
                 return Failure("--resume takes the FILE of an earlier --output");
             }
             o.resumeFile = v;
             return {};
         }},
        {"--db",
         [](CliOptions& o, const std::string& v) -> Expected<void> {
             if (v.empty()) {
                 // An empty PATH is refused here, before any store is opened.
                 return Failure("--db takes a file name or a postgresql:// address");
             }
             o.db = v;
             return {};
         }},
    };
    return options;
}

/// The options that say what a run collects and how it writes it: a resumed run takes them from
/// its state file, so none may be given with --resume.
bool isRunOption(std::string_view name) {
    // True for every name but the four that may go with --resume; flags record themselves in
    // parseCliOptions, so only value options are asked about.
    return name != "--cookies" && name != "--resume" && name != "--db" && name != "--delay";
}

} // namespace

Expected<CliOptions> parseCliOptions(const std::vector<std::string>& args) {
    CliOptions options;
    // The page limit starts as the text "10"; --pages replaces it when given.
    options.inputs.pages = "10";
    std::vector<std::string> positional;
    std::vector<std::string> runOptions;
    // Flags that change what is collected push their own name onto runOptions so --resume can name
    // the first one it refuses; --help, --record and --wait-for-cookies do not.
    const std::map<std::string, std::function<void()>, std::less<>> flags = {
        {"-h", [&] { options.help = true; }},
        {"--help", [&] { options.help = true; }},
        {"--tmall-only",
         [&] {
             options.inputs.tmallOnly = true;
             runOptions.emplace_back("--tmall-only");
         }},
        {"--split-prices",
         [&] {
             options.splitPrices = true;
             runOptions.emplace_back("--split-prices");
         }},
        {"--browser",
         [&] {
             options.browser = true;
             runOptions.emplace_back("--browser");
         }},
        {"--record", [&] { options.record = true; }},
        {"--wait-for-cookies", [&] { options.waitForCookies = true; }},
    };
    std::map<std::string, OptionValueSetter, std::less<>> values;
    for (const auto& [name, setter] : valueOptions()) {
        // Each wrapper copies the name and refers to its setter in the static table, which
        // outlives this call; options and runOptions are taken by reference, so flags and values
        // fill the same CliOptions and list.
        values.emplace(name, [&, name = name, &setter = setter](const std::string& value) {
            if (isRunOption(name)) {
                runOptions.push_back(name);
            }
            return setter(options, value);
        });
    }
    if (auto parsed = parseCommandArgs(args, flags, values, positional); !parsed) {
        return Failure(parsed.error());
    }
    // Help returns before the checks below, so -h with a missing keyword or conflicting options
    // still reaches the usage.
    if (options.help) {
        return options;
    }
    // This comes before the --resume branch, so --resume with --wait-for-cookies still needs
    // --cookies.
    if (options.waitForCookies && !options.cookiesFile) {
        return Failure("--wait-for-cookies needs --cookies FILE: the file it waits for");
    }
    if (options.resumeFile) {
        // runOptions keeps the order the options came in, so the message names the first; the
        // positional argument is named only when no run option was given.
        if (!runOptions.empty() || !positional.empty()) {
            return Failure("--resume takes the run's options from its state file; " +
                           (runOptions.empty() ? "KEYWORD_OR_SHOP_ADDRESS" : runOptions.front()) +
                           " cannot be given with it");
        }
        return options;
    }
    // An unquoted "red shoes" counts as two positional arguments and is refused with the count 2.
    if (positional.size() != 1) {
        return Failure(positional.empty()
                           ? "no KEYWORD_OR_SHOP_ADDRESS given"
                           : "one KEYWORD_OR_SHOP_ADDRESS expected, found " +
                                 std::to_string(positional.size()) + " (quote a keyword with spaces)");
    }
    options.inputs.keyword = utf8ToAnsi(positional.front());
    return options;
}

tl::expected<RunPlan, OptionsRefusal> checkRunOptions(const CliOptions& options) {
    RunCheck check = checkRunInputs(options.inputs);
    if (!check) {
        // The run's text is turned back into UTF-8 for the message, and the refusal's second field
        // is set to true; the two refusals below leave it at its default.
        return tl::unexpected(OptionsRefusal{utf8FromText(check.error()), true});
    }
    RunPlan& plan = *check;
    // A shop address, which checkRunInputs marked as RunMode::Shop, is refused with --browser,
    // since that mode reads keyword searches only.
    if (options.browser && plan.mode == RunMode::Shop) {
        return tl::unexpected(
            OptionsRefusal{"--browser reads a keyword search; a shop address is walked without it"});
    }
    if (options.browser && options.splitPrices) {
        return tl::unexpected(OptionsRefusal{"--split-prices cannot be given with --browser"});
    }
    // Moving hands the plan out of the checked result without a copy.
    return std::move(plan);
}

bool isMarketDomain(std::string_view value) {
    // Without a colon the port is taken as "1", which passes every port test: "market.localhost"
    // passes, while ":8080" fails on its empty host and "x:0" on its port.
    const std::size_t colon = value.find(':');
    const std::string_view host = value.substr(0, colon);
    const std::string_view port = colon == std::string_view::npos ? "1" : value.substr(colon + 1);
    // The digit and length tests come before std::stoi, so it never sees a sign or more than five
    // digits: "99999" is parsed and refused as above 65535, "123456" never reaches it.
    return !host.empty() && host.front() != '.' && host.front() != '-' &&
           host.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-") ==
               std::string_view::npos &&
           !port.empty() && port.size() <= 5 &&
           port.find_first_not_of("0123456789") == std::string_view::npos &&
           std::stoi(std::string(port)) >= 1 && std::stoi(std::string(port)) <= 65535;
}

bool cliOptionTakesValue(std::string_view name) {
    // Answers from the same table parsing uses, so an option added to valueOptions is known here
    // too.
    return valueOptions().contains(name);
}

} // namespace velmora
