#pragma once

#include "cli/runCli.h"

#include <string>
#include <vector>

namespace velmora {

/// velmora-cli history: one line per item seen in the matching runs of the store, by change; the
/// arguments follow "history". Returns the exit status.
int runHistoryCommand(const std::vector<std::string>& args, const CliEnvironment& env);

} // namespace velmora
