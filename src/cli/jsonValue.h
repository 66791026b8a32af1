#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace velmora {

/// A parsed JSON value: null, a boolean, a number, a string (UTF-8), an array or an object.
struct JsonValue {
    using Array = std::vector<JsonValue>;
    using Object = std::map<std::string, JsonValue, std::less<>>;
    std::variant<std::nullptr_t, bool, double, std::string, Array, Object> value;

    /// The member `key` of an object; null for a missing key or a value that is no object.
    const JsonValue* member(std::string_view key) const;
    /// The string, or `fallback` when the value is none.
    std::string text(const std::string& fallback = {}) const;
    /// The number as an int, or `fallback` when the value is none.
    int integer(int fallback = 0) const;
    /// The boolean, or `fallback` when the value is none.
    bool flag(bool fallback = false) const;
    /// The elements of an array; none for other values.
    const Array& elements() const;
};

/// Parses one JSON document; nothing when it is not well formed.
std::optional<JsonValue> parseJson(std::string_view text);

/// `text` as a JSON string literal, quotes included.
std::string jsonQuoted(std::string_view text);

} // namespace velmora
