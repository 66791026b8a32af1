#include "cli/runRecording.h"

#include "output/cells.h"
#include "output/utf8Text.h"
#include "store/storeLocation.h"
#include "store/utcTime.h"

#include <filesystem>

namespace velmora {

namespace {

/// Every input of the run as a JSON object, so that a run can be told apart from another of the
/// same target.
std::string inputsJson(const CliOptions& options) {
    const RunInputs& inputs = options.inputs;
    std::string json = "{";
    const auto add = [&json](std::string_view key, std::string_view value) {
        if (json.size() > 1) {
            json += ',';
        }
        appendJsonString(json, key);
        json += ':';
        appendJsonString(json, value);
    };
    add("sort", options.bySales ? "sales" : "default");
    add("priceLow", utf8FromText(inputs.priceLow));
    add("priceHigh", utf8FromText(inputs.priceHigh));
    add("tmallOnly", inputs.tmallOnly ? "true" : "false");
    add("pages", utf8FromText(inputs.pages));
    add("filter", inputs.filterTicked ? utf8FromText(inputs.filterWord) : "");
    add("marketDomain", options.marketDomain.value_or(""));
    add("cookies", options.cookiesFile.value_or(""));
    if (!options.fields.empty()) {
        add("fields", fieldListText(options.fields));
    }
    return json + "}";
}

} // namespace

std::variant<std::optional<RunRecording>, std::string> startRecording(const CliOptions& options,
                                                                      RunMode mode) {
    std::string location;
    if (options.db) {
        location = *options.db;
    } else if (options.record) {
        const auto path = defaultStorePath();
        if (!path) {
            return std::string("--record needs XDG_DATA_HOME or HOME to find the default store");
        }
        std::error_code error;
        std::filesystem::create_directories(std::filesystem::path(*path).parent_path(), error);
        if (error) {
            return "cannot make the folder of " + *path + ": " + error.message();
        }
        location = *path;
    } else {
        return std::optional<RunRecording>();
    }
    auto opened = Store::open(location);
    if (auto* error = std::get_if<std::string>(&opened)) {
        return *error;
    }
    RunRecording recording{std::move(std::get<std::unique_ptr<Store>>(opened)), 0};
    const RunStart start{utcText(std::chrono::system_clock::now()),
                         mode == RunMode::Keyword ? "keyword" : "shop", utf8FromText(options.inputs.keyword),
                         inputsJson(options)};
    auto run = recording.store->beginRun(start);
    if (auto* error = std::get_if<std::string>(&run)) {
        return *error;
    }
    recording.runId = std::get<std::int64_t>(run);
    return std::optional<RunRecording>(std::move(recording));
}

std::string_view runOutcomeName(int exitStatus) {
    switch (exitStatus) {
    case 0:
        return "finished";
    case 1:
        return "ended early";
    case 2:
        return "invalid input";
    case 3:
        return "held";
    case 4:
        return "gaps";
    case 130:
        return "interrupted";
    default:
        return "other";
    }
}

} // namespace velmora
