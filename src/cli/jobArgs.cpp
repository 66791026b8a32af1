/*
 * Checks and builds the arguments a worker runs a queued job with. workerOwnedOption scans a job's
 * options, up to "--", for names in kWorkerOwned, and jobRunArgs puts the worker's options and its
 * store in front of the job's "--".
 */
#include "cli/jobArgs.h"

#include "cli/cliOptions.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace velmora {

namespace {

constexpr std::array<std::string_view, 8> kWorkerOwned{
    "--db", "--record", "--output", "--cookies", "--market-domain", "--resume", "--help", "-h"};

} // namespace

std::optional<std::string> workerOwnedOption(const std::vector<std::string>& jobArgs) {
    for (std::size_t at = 0; at < jobArgs.size(); ++at) {
        const std::string& arg = jobArgs[at];
        if (arg == "--") {
            break;
        }
        if (arg.size() < 2 || arg[0] != '-') {
            continue;
        }
        // Only the part before '=' is compared, so "--db=x.sqlite" matches "--db" and is returned
        // whole.
        const std::string_view name = std::string_view(arg).substr(0, arg.find('='));
        if (std::find(kWorkerOwned.begin(), kWorkerOwned.end(), name) != kWorkerOwned.end()) {
            return arg;
        }
        // An option written without "=" that takes a value consumes the next argument, so a value
        // that looks like an option is not taken for one.
        if (name.size() == arg.size() && cliOptionTakesValue(name)) {
            ++at;
        }
    }
    return std::nullopt;
}

std::vector<std::string> jobRunArgs(const std::vector<std::string>& jobArgs,
                                    const std::vector<std::string>& workerOptions, const std::string& db) {
    // queue add ends every job with "--" and its target; what follows that is no option.
    const auto end = std::find(jobArgs.begin(), jobArgs.end(), "--");
    // For job {"--delay","5","--","t"}, worker {"--delay","9"} and db "q", the result is
    // {"--delay","5","--delay","9","--db","q","--","t"}. When there is no "--", nothing follows
    // the store.
    std::vector<std::string> args(jobArgs.begin(), end);
    args.insert(args.end(), workerOptions.begin(), workerOptions.end());
    args.insert(args.end(), {"--db", db});
    args.insert(args.end(), end, jobArgs.end());
    return args;
}

} // namespace velmora
