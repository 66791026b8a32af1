/*
 * Finds where a run is to be recorded and records its start there: the location --db gives, else
 * under --record the default store that preparedDefaultStore readies, else nowhere.
 */
#include "cli/runRecording.h"

namespace velmora {

Expected<std::optional<RunRecording>> startRecording(const CliOptions& options, RunMode mode) {
    std::string location;
    if (options.db) {
        location = *options.db;
    } else if (options.record) {
        auto store = preparedDefaultStore();
        if (!store) {
            return Failure("--record: " + store.error());
        }
        location = store->string();
    } else {
        // Neither option: success holding no recording, so the run goes on unrecorded rather than
        // failing.
        return std::optional<RunRecording>();
    }
    auto recording = beginRecording(location, runStartOf(mode, options.inputs, options.bySales,
                                                         options.browser, options.marketDomain.value_or(""),
                                                         options.cookiesFile.value_or(""), options.fields));
    if (!recording) {
        return Failure(std::move(recording).error());
    }
    return std::optional<RunRecording>(std::move(*recording));
}

} // namespace velmora
