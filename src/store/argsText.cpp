#include "store/argsText.h"

#include "output/cells.h"

namespace velmora {

std::string argsToText(const std::vector<std::string>& args) {
    std::string text = "[";
    for (const std::string& arg : args) {
        if (text.size() > 1) {
            text += ',';
        }
        appendJsonString(text, arg);
    }
    return text + "]";
}

namespace {

/// Reads the string that starts at `at` (its opening quote) and moves `at` past it.
std::optional<std::string> readString(std::string_view text, std::size_t& at) {
    std::string value;
    for (++at; at < text.size(); ++at) {
        const char c = text[at];
        if (c == '"') {
            ++at;
            return value;
        }
        if (c != '\\') {
            value += c;
            continue;
        }
        if (++at == text.size()) {
            return std::nullopt;
        }
        switch (text[at]) {
        case '"':
        case '\\':
        case '/':
            value += text[at];
            break;
        case 'n':
            value += '\n';
            break;
        case 'r':
            value += '\r';
            break;
        case 't':
            value += '\t';
            break;
        case 'u': {
            // appendJsonString escapes only control characters, which are single UTF-8 bytes.
            if (at + 4 >= text.size()) {
                return std::nullopt;
            }
            const std::string_view digits = text.substr(at + 1, 4);
            if (digits.find_first_not_of("0123456789abcdefABCDEF") != std::string_view::npos) {
                return std::nullopt;
            }
            const unsigned code = unsigned(std::stoul(std::string(digits), nullptr, 16));
            if (code >= 0x80) {
                return std::nullopt;
            }
            value += char(code);
            at += 4;
            break;
        }
        default:
            return std::nullopt;
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<std::vector<std::string>> argsFromText(std::string_view text) {
    if (text.size() < 2 || text.front() != '[' || text.back() != ']') {
        return std::nullopt;
    }
    std::vector<std::string> args;
    std::size_t at = 1;
    while (at < text.size() - 1) {
        if (!args.empty()) {
            if (text[at] != ',') {
                return std::nullopt;
            }
            ++at;
        }
        if (text[at] != '"') {
            return std::nullopt;
        }
        auto arg = readString(text, at);
        if (!arg) {
            return std::nullopt;
        }
        args.push_back(std::move(*arg));
    }
    return args;
}

} // namespace velmora
