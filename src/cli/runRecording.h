#pragma once

#include "cli/cliOptions.h"
#include "collectors/runInputs.h"
#include "history/recordRun.h"

#include <optional>
#include <string>

namespace velmora {

/// Opens the store that --db (or --record: the default store, whose folder is made when missing)
/// names and records the start of the run; std::nullopt when the run is not recorded.
Expected<std::optional<RunRecording>> startRecording(const CliOptions& options, RunMode mode);

} // namespace velmora
