/*
 * Parses JSON text into JsonValue trees and reads typed values back from them. Parser walks the
 * text by recursive descent, using one cursor shared by all of its methods, and builds a variant
 * for each value. document then requires that only whitespace follows the value. The accessors
 * return a caller's fallback, or an empty array, whenever the value holds another type.
 */
#include "cli/jsonValue.h"

#include "output/cells.h"

#include <cstdlib>

namespace velmora {

namespace {

/// A recursive-descent reader over the whole document.
class Parser {
public:
    explicit Parser(std::string_view text) : text_(text) {}

    // Whitespace may follow the value, but anything else fails the document: "1 2" gives nothing.
    std::optional<JsonValue> document() {
        auto value = parseValue(0);
        skipSpace();
        if (!value || at_ != text_.size()) {
            return std::nullopt;
        }
        return value;
    }

private:
    // Deeper nesting than any state file has: a bound keeps a hostile file from exhausting the stack.
    static constexpr int kMaxDepth = 64;

    void skipSpace() {
        while (at_ < text_.size() &&
               (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r')) {
            ++at_;
        }
    }

    // Whitespace is skipped first, so separators and closing brackets may follow spaces or
    // newlines.
    bool take(char c) {
        skipSpace();
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }

    // No whitespace is skipped here. substr clamps at the end, so a word cut short by the end of
    // the text does not match.
    bool takeWord(std::string_view word) {
        if (text_.substr(at_, word.size()) == word) {
            at_ += word.size();
            return true;
        }
        return false;
    }

    // depth counts the containers around the value, starting at 0 for the whole document. A value
    // reached through more than kMaxDepth containers is refused before any recursion.
    std::optional<JsonValue> parseValue(int depth) {
        if (depth > kMaxDepth) {
            return std::nullopt;
        }
        skipSpace();
        if (at_ >= text_.size()) {
            return std::nullopt;
        }
        const char c = text_[at_];
        if (c == '{') {
            return parseObject(depth);
        }
        if (c == '[') {
            return parseArray(depth);
        }
        if (c == '"') {
            auto text = parseString();
            return text ? std::optional<JsonValue>(JsonValue{std::move(*text)}) : std::nullopt;
        }
        if (takeWord("true")) {
            return JsonValue{true};
        }
        if (takeWord("false")) {
            return JsonValue{false};
        }
        if (takeWord("null")) {
            return JsonValue{nullptr};
        }
        // Anything else is tried as a number, and that fails when no number character is there.
        return parseNumber();
    }

    // The longest run of number characters is taken, and strtod must consume all of it: "1.5e3"
    // gives 1500, and "1-2" fails because strtod stops at '-'.
    std::optional<JsonValue> parseNumber() {
        const std::size_t start = at_;
        while (at_ < text_.size() &&
               std::string_view("+-0123456789.eE").find(text_[at_]) != std::string_view::npos) {
            ++at_;
        }
        if (start == at_) {
            return std::nullopt;
        }
        const std::string number(text_.substr(start, at_ - start));
        char* end = nullptr;
        const double value = std::strtod(number.c_str(), &end);
        if (end != number.c_str() + number.size()) {
            return std::nullopt;
        }
        return JsonValue{value};
    }

    // For example, 0xE9 becomes the two bytes 0xC3 (0xC0 | 3) and 0xA9 (0x80 | 0x29).
    static void appendUtf8(std::string& out, unsigned code) {
        if (code < 0x80) {
            out += char(code);
        } else if (code < 0x800) {
            out += char(0xC0 | (code >> 6));
            out += char(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += char(0xE0 | (code >> 12));
            out += char(0x80 | ((code >> 6) & 0x3F));
            out += char(0x80 | (code & 0x3F));
        } else {
            out += char(0xF0 | (code >> 18));
            out += char(0x80 | ((code >> 12) & 0x3F));
            out += char(0x80 | ((code >> 6) & 0x3F));
            out += char(0x80 | (code & 0x3F));
        }
    }

    // The cursor moves only when all four characters read as hex, so a failed escape leaves it at
    // the digits.
    std::optional<unsigned> hex4() {
        if (at_ + 4 > text_.size()) {
            return std::nullopt;
        }
        const std::string digits(text_.substr(at_, 4));
        char* end = nullptr;
        const unsigned long value = std::strtoul(digits.c_str(), &end, 16);
        if (end != digits.c_str() + 4) {
            return std::nullopt;
        }
        at_ += 4;
        return unsigned(value);
    }

    // The cursor must be on the opening quote. Text that ends before the closing quote gives
    // nothing.
    std::optional<std::string> parseString() {
        ++at_; // the opening quote
        std::string out;
        while (at_ < text_.size()) {
            const char c = text_[at_++];
            if (c == '"') {
                return out;
            }
            if (c != '\\') {
                out += c;
                continue;
            }
            if (at_ >= text_.size()) {
                return std::nullopt;
            }
            const char escaped = text_[at_++];
            switch (escaped) {
            case '"':
            case '\\':
            case '/':
                out += escaped;
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u': {
                auto code = hex4();
                if (!code) {
                    return std::nullopt;
                }
                if (*code >= 0xD800 && *code <= 0xDBFF && takeWord("\\u")) {
                    const auto low = hex4();
                    if (!low || *low < 0xDC00 || *low > 0xDFFF) {
                        return std::nullopt;
                    }
                    *code = 0x10000 + ((*code - 0xD800) << 10) + (*low - 0xDC00);
                }
                appendUtf8(out, *code);
                break;
            }
            default:
                return std::nullopt;
            }
        }
        return std::nullopt;
    }

    // The cursor is on '['. A trailing comma, as in "[1,]", fails because ']' cannot start a
    // value.
    std::optional<JsonValue> parseArray(int depth) {
        ++at_;
        JsonValue::Array elements;
        if (take(']')) {
            return JsonValue{std::move(elements)};
        }
        do {
            auto element = parseValue(depth + 1);
            if (!element) {
                return std::nullopt;
            }
            elements.push_back(std::move(*element));
        } while (take(','));
        return take(']') ? std::optional<JsonValue>(JsonValue{std::move(elements)}) : std::nullopt;
    }

    // Keys must be strings. insert_or_assign makes a repeated key keep its last value, so
    // {"a":1,"a":2} holds a = 2.
    std::optional<JsonValue> parseObject(int depth) {
        ++at_;
        JsonValue::Object members;
        if (take('}')) {
            return JsonValue{std::move(members)};
        }
        do {
            skipSpace();
            if (at_ >= text_.size() || text_[at_] != '"') {
                return std::nullopt;
            }
            auto key = parseString();
            if (!key || !take(':')) {
                return std::nullopt;
            }
            auto value = parseValue(depth + 1);
            if (!value) {
                return std::nullopt;
            }
            members.insert_or_assign(std::move(*key), std::move(*value));
        } while (take(','));
        return take('}') ? std::optional<JsonValue>(JsonValue{std::move(members)}) : std::nullopt;
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

} // namespace

// Object's comparator is std::less<>, so find takes the string_view without building a
// std::string.
const JsonValue* JsonValue::member(std::string_view key) const {
    const auto* object = std::get_if<Object>(&value);
    if (object == nullptr) {
        return nullptr;
    }
    const auto found = object->find(key);
    return found == object->end() ? nullptr : &found->second;
}

std::string JsonValue::text(const std::string& fallback) const {
    const auto* text = std::get_if<std::string>(&value);
    return text != nullptr ? *text : fallback;
}

// The range check keeps the conversion defined. int() truncates toward zero, so 2.9 gives 2 and
// 3e9 gives the fallback.
int JsonValue::integer(int fallback) const {
    const auto* number = std::get_if<double>(&value);
    return number != nullptr && *number >= -2147483648.0 && *number <= 2147483647.0 ? int(*number) : fallback;
}

bool JsonValue::flag(bool fallback) const {
    const auto* flag = std::get_if<bool>(&value);
    return flag != nullptr ? *flag : fallback;
}

// A function-local static empty array lets a reference be returned for values that are not arrays.
const JsonValue::Array& JsonValue::elements() const {
    static const Array none;
    const auto* array = std::get_if<Array>(&value);
    return array != nullptr ? *array : none;
}

std::optional<JsonValue> parseJson(std::string_view text) {
    return Parser(text).document();
}

std::string jsonQuoted(std::string_view text) {
    std::string quoted;
    appendJsonString(quoted, text);
    return quoted;
}

} // namespace velmora
