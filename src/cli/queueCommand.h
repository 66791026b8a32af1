#pragma once

#include "cli/runCli.h"

#include <string>
#include <vector>

namespace velmora {

/// velmora-cli queue add|list: adds one job per target with the run options, or shows the jobs; the
/// arguments follow "queue". Returns the exit status.
int runQueueCommand(const std::vector<std::string>& args, const CliEnvironment& env);

} // namespace velmora
