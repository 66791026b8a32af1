/*
 * Records a collection run in the store. runStartOf describes the start of a run, with its inputs
 * as a JSON object. beginRecording opens the store and begins the run; endRecording later closes
 * that run with its outcome, row count and gaps, using the run id that beginRecording set.
 * preparedDefaultStore gives the default store's path once its folder exists, and runOutcomeName
 * gives the name each exit status is stored under.
 */
#include "history/recordRun.h"

#include "collectors/userDirectories.h"
#include "history/exitStatus.h"
#include "output/cells.h"
#include "output/utf8Text.h"
#include "store/utcTime.h"

#include <chrono>

namespace velmora {

namespace {

// Every value is a JSON string, booleans and the page count included. "fields" appears only when
// fields were chosen, and "browser" only when it is true.
std::string inputsJson(const RunInputs& inputs, bool bySales, bool inBrowser, std::string_view marketDomain,
                       std::string_view cookiesFile, const FieldSet& fields) {
    std::string json = "{";
    const auto add = [&json](std::string_view key, std::string_view value) {
        if (json.size() > 1) {
            json += ',';
        }
        appendJsonString(json, key);
        json += ':';
        appendJsonString(json, value);
    };
    add("sort", bySales ? "sales" : "default");
    add("priceLow", utf8FromText(inputs.priceLow));
    add("priceHigh", utf8FromText(inputs.priceHigh));
    add("tmallOnly", inputs.tmallOnly ? "true" : "false");
    add("pages", utf8FromText(inputs.pages));
    // An unticked filter records "" whatever filterWord holds.
    add("filter", inputs.filterTicked ? utf8FromText(inputs.filterWord) : "");
    add("marketDomain", marketDomain);
    add("cookies", cookiesFile);
    if (!fields.empty()) {
        add("fields", fieldListText(fields));
    }
    // Its monthly sales are the cards' rounded figures ("1万+人付款"), not the design mode's counts.
    if (inBrowser) {
        add("browser", "true");
    }
    return json + "}";
}

} // namespace

RunStart runStartOf(RunMode mode, const RunInputs& inputs, bool bySales, bool inBrowser,
                    std::string_view marketDomain, std::string_view cookiesFile, const FieldSet& fields) {
    // The start time is now in UTC through utcText. Any mode other than Keyword is recorded as
    // "shop".
    return {utcText(std::chrono::system_clock::now()), mode == RunMode::Keyword ? "keyword" : "shop",
            utf8FromText(inputs.keyword),
            inputsJson(inputs, bySales, inBrowser, marketDomain, cookiesFile, fields)};
}

Expected<std::filesystem::path> preparedDefaultStore() {
    const auto path = defaultStorePath();
    if (!path) {
        return Failure("neither XDG_DATA_HOME nor HOME names the default store");
    }
    const std::filesystem::path store(*path);
    std::error_code error;
    // create_directories reports no error when the folder already exists, so only a real failure
    // stops here.
    std::filesystem::create_directories(store.parent_path(), error);
    if (error) {
        return Failure("cannot make the folder of " + *path + ": " + error.message());
    }
    return store;
}

Expected<RunRecording> beginRecording(const std::string& location, const RunStart& start) {
    auto opened = Store::open(location);
    if (!opened) {
        return Failure(std::move(opened).error());
    }
    // runId stays 0 until beginRun succeeds. On failure the opened store is dropped along with the
    // recording.
    RunRecording recording{std::move(*opened), 0};
    auto run = recording.store->beginRun(start);
    if (!run) {
        return Failure(std::move(run).error());
    }
    recording.runId = *run;
    return recording;
}

Expected<void> endRecording(RunRecording& recording, const StoringSink& sink, int exitStatus) {
    // The finish time is taken now, and the rows and gaps are read from the sink at the moment of
    // the call.
    const StoredRunEnd end{utcText(std::chrono::system_clock::now()), std::string(runOutcomeName(exitStatus)),
                           exitStatus, sink.recordedRows(), sink.gaps()};
    return recording.store->endRun(recording.runId, end);
}

std::string_view runOutcomeName(int exitStatus) {
    switch (exitStatus) {
    case kExitFinished:
        return "finished";
    case kExitEndedEarly:
        return "ended early";
    case kExitInvalidInput:
        return "invalid input";
    case kExitHeldUp:
        return "held";
    case kExitWithGaps:
        return "gaps";
    case kExitInterrupted:
        return "interrupted";
    // Any status not listed above is stored as "other".
    default:
        return "other";
    }
}

} // namespace velmora
