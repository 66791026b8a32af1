#include "store/argsText.h"

#include <nlohmann/json.hpp>

namespace velmora {

std::string argsToText(const std::vector<std::string>& args) {
    // An argument that is not UTF-8 (queue add refuses those) gets U+FFFD rather than an exception.
    return nlohmann::json(args).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<std::vector<std::string>> argsFromText(std::string_view text) {
    const nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
    if (!json.is_array()) {
        return std::nullopt;
    }
    std::vector<std::string> args;
    for (const nlohmann::json& arg : json) {
        if (!arg.is_string()) {
            return std::nullopt;
        }
        args.push_back(arg.get<std::string>());
    }
    return args;
}

} // namespace velmora
