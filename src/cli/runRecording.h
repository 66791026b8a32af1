#pragma once

#include "cli/cliOptions.h"
#include "collectors/runInputs.h"
#include "store/Store.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace velmora {

/// The store and the id of a run being recorded.
struct RunRecording {
    std::unique_ptr<Store> store;
    std::int64_t runId = 0;
};

/// Opens the store that --db (or --record: the default store, whose folder is made when missing)
/// names and records the start of the run; std::nullopt when the run is not recorded, or what went
/// wrong.
std::variant<std::optional<RunRecording>, std::string> startRecording(const CliOptions& options,
                                                                      RunMode mode);

/// The store's name for how a run with this exit status ended.
std::string_view runOutcomeName(int exitStatus);

} // namespace velmora
