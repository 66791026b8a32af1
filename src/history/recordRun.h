#pragma once

#include "collectors/runInputs.h"
#include "history/StoringSink.h"
#include "output/Fields.h"
#include "store/Store.h"

#include <cstdint>
#include <filesystem>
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

/// The start of a run of `mode`, now: its target and every input as a JSON object, so that a run can
/// be told apart from another of the same target. `marketDomain` and `cookiesFile` are "" when unused;
/// the fields chosen are named only when there are any; a run that read its pages in a browser
/// (浏览器采集) says so.
RunStart runStartOf(RunMode mode, const RunInputs& inputs, bool bySales, bool inBrowser,
                    std::string_view marketDomain, std::string_view cookiesFile, const FieldSet& fields = {});

/// The default store (defaultStorePath), its folder made when missing.
Expected<std::filesystem::path> preparedDefaultStore();

/// Opens the store at `location` and records the start of a run; the recording.
Expected<RunRecording> beginRecording(const std::string& location, const RunStart& start);

/// Records the end of a run that ended with `exitStatus` (see exitStatus.h) and the rows `view`
/// recorded.
Expected<void> endRecording(RunRecording& recording, const StoringSink& sink, int exitStatus);

/// The store's name for how a run with this exit status ended.
std::string_view runOutcomeName(int exitStatus);

} // namespace velmora
