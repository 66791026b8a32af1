#include "cli/runRecording.h"

namespace velmora {

std::variant<std::optional<RunRecording>, std::string> startRecording(const CliOptions& options,
                                                                      RunMode mode) {
    std::string location;
    if (options.db) {
        location = *options.db;
    } else if (options.record) {
        auto store = preparedDefaultStore();
        if (auto* problem = std::get_if<std::string>(&store)) {
            return "--record: " + *problem;
        }
        location = std::get<std::filesystem::path>(store).string();
    } else {
        return std::optional<RunRecording>();
    }
    auto recording = beginRecording(location, runStartOf(mode, options.inputs, options.bySales,
                                                         options.browser, options.marketDomain.value_or(""),
                                                         options.cookiesFile.value_or(""), options.fields));
    if (auto* problem = std::get_if<std::string>(&recording)) {
        return *problem;
    }
    return std::optional<RunRecording>(std::move(std::get<RunRecording>(recording)));
}

} // namespace velmora
