#pragma once

#include "collectors/runInputs.h"
#include "output/rowLines.h"
#include "text/Expected.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora {

/// What the command line asks for.
struct CliOptions {
    RunInputs inputs;                        ///< the boxes and ticks of the window, in code page 936
    bool bySales = false;                    ///< --sort sales
    bool splitPrices = false;                ///< --split-prices
    bool browser = false;                    ///< --browser: read the search in a headless browser
    std::optional<std::string> marketDomain; ///< --market-domain
    std::optional<std::string> cookiesFile;  ///< --cookies, a file name as given
    LineFormat format = LineFormat::Csv;     ///< --format
    FieldSet fields;                         ///< --fields: the optional columns after the five
    std::optional<std::string> outputFile;   ///< --output, a file name as given
    std::optional<std::string> resumeFile;   ///< --resume: carry on the run of FILE.state into FILE
    std::optional<std::string> db;           ///< --db, a SQLite file or a postgresql:// address
    bool record = false;                     ///< --record: into the default store
    bool help = false;                       ///< --help

    bool waitForCookies = false; ///< --wait-for-cookies
    /// --delay: the least and the most seconds of the pause before each request
    std::optional<std::pair<double, double>> delay;
};

/// The usage text, UTF-8, ending with a line feed.
extern const std::string_view kCliUsage;

/// Reads the arguments (UTF-8, without the program name): the options, or what is wrong with them.
/// Options take their value as the next argument or after "="; "--" ends the options.
Expected<CliOptions> parseCliOptions(const std::vector<std::string>& args);

/// Options that each read well but that velmora-cli refuses before it fetches anything.
struct OptionsRefusal {
    std::string message;        ///< what is wrong, UTF-8
    bool inputsMessage = false; ///< the window's own words about its inputs ("价格区间填写错误!")
};

/// Checks the options as velmora-cli checks them before a run, and as queue add checks a job: the
/// window's checks of its inputs, then what browser mode cannot read. The run's plan, or the refusal.
tl::expected<RunPlan, OptionsRefusal> checkRunOptions(const CliOptions& options);

/// Whether a --market-domain value is a host name with an optional ":port": the simulator's domain
/// goes into every address as it is.
bool isMarketDomain(std::string_view value);

/// Whether a run option (as "--pages", without "=") takes a value as the next argument.
bool cliOptionTakesValue(std::string_view name);

} // namespace velmora
