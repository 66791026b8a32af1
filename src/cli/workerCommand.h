#pragma once

#include "cli/runCli.h"

#include <string>
#include <vector>

namespace velmora {

/// velmora-cli worker: runs the queued jobs of a store one at a time; the arguments follow "worker".
/// Returns the exit status.
int runWorkerCommand(const std::vector<std::string>& args, const CliEnvironment& env);

} // namespace velmora
