#pragma once

#include "history/exitStatus.h"
#include "http/CancelToken.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace velmora {

/// Where the command meets the world.
struct CliEnvironment {
    std::ostream& out;          ///< standard output: rows, unless --output names a file
    std::ostream& err;          ///< standard error: log lines, notices, messages
    bool errIsTerminal = false; ///< show the status text as a progress line on `err`
    std::shared_ptr<CancelToken>
        stop; ///< cancelled on Ctrl-C, SIGTERM or SIGHUP: the run stops as 停止 stops it
    /// The shop collector's pause between attempts to find the search address; tests shorten it.
    std::chrono::milliseconds attemptPause{1500};
    /// The pause before the first retry of a failed request; tests shorten it.
    std::chrono::milliseconds retryPause{1000};
    bool outIsTerminal = false; ///< standard output is a terminal: history prints a table there
    /// Where the pace a run learned is kept for the next run (defaultLearnedPaceFile()); none: every
    /// run starts at full pace.
    std::optional<std::filesystem::path> learnedPaceFile{};
    /// Where a run that failed through what it was given to work with (the cookies file, the store)
    /// rather than through its own inputs says what went wrong: a worker then puts the job back.
    std::optional<std::string>* environmentFailure = nullptr;
    /// The program --browser starts as its headless browser; none: velmora beside velmora-cli.
    std::optional<std::filesystem::path> browserHelper{};
};

/// Runs velmora-cli with its arguments (UTF-8, without the program name) on the calling thread and
/// returns the exit status.
int runCli(const std::vector<std::string>& args, const CliEnvironment& env);

} // namespace velmora
