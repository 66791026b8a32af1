#pragma once

#include "history/exitStatus.h"

#include <ostream>
#include <string>
#include <string_view>

namespace velmora {

/// Tells the user what is wrong with the command line, and where help is: "velmora-cli queue: PROBLEM" and
/// "Try 'velmora-cli queue --help'." for `subcommand` "queue" ("" for the run itself); the exit status.
inline int invalidInput(std::ostream& err, std::string_view subcommand, const std::string& problem) {
    const std::string command = subcommand.empty() ? "velmora-cli" : "velmora-cli " + std::string(subcommand);
    err << command << ": " << problem << '\n' << "Try '" << command << " --help'.\n" << std::flush;
    return kExitInvalidInput;
}

} // namespace velmora
