#include "cli/runState.h"

#include "cli/jsonValue.h"
#include "output/utf8Text.h"
#include "text/codePages.h"

namespace velmora {

namespace {

// Raised whenever a field changes meaning, so that an older program refuses a newer file.
constexpr int kFormatVersion = 1;

const char* formatName(LineFormat format) {
    switch (format) {
    case LineFormat::Csv:
        return "csv";
    case LineFormat::Tsv:
        return "tsv";
    case LineFormat::JsonLines:
        return "jsonl";
    }
    return "csv";
}

std::optional<LineFormat> formatNamed(const std::string& name) {
    for (const LineFormat format : {LineFormat::Csv, LineFormat::Tsv, LineFormat::JsonLines}) {
        if (name == formatName(format)) {
            return format;
        }
    }
    return std::nullopt;
}

std::string optionalText(const std::optional<std::string>& text) {
    return text ? jsonQuoted(*text) : "null";
}

std::optional<std::string> optionalFrom(const JsonValue* value) {
    if (value == nullptr || !std::holds_alternative<std::string>(value->value)) {
        return std::nullopt;
    }
    return value->text();
}

template <typename Items, typename Write> std::string array(const Items& items, Write write) {
    std::string json = "[";
    for (const auto& item : items) {
        json += (json.size() > 1 ? "," : "") + write(item);
    }
    return json + "]";
}

} // namespace

std::string runStateJson(const RunState& state) {
    const Checkpoint& c = state.checkpoint;
    std::string json = "{\n";
    json += "  \"version\": " + std::to_string(kFormatVersion) + ",\n";
    json += "  \"mode\": \"" + std::string(state.mode == RunMode::Shop ? "shop" : "keyword") + "\",\n";
    json += "  \"inputs\": {\"target\": " + jsonQuoted(state.target) +
            ", \"sort\": " + (state.bySales ? "\"sales\"" : "\"default\"") +
            ", \"priceLow\": " + jsonQuoted(state.priceLow) +
            ", \"priceHigh\": " + jsonQuoted(state.priceHigh) +
            ", \"tmallOnly\": " + (state.tmallOnly ? "true" : "false") +
            ", \"splitPrices\": " + (state.splitPrices ? "true" : "false") +
            ", \"pages\": " + jsonQuoted(state.pages) + ", \"filter\": " + optionalText(state.filterWord) +
            ", \"marketDomain\": " + optionalText(state.marketDomain) + ", \"format\": \"" +
            formatName(state.format) + "\"},\n";
    json += "  \"rowsWritten\": " + std::to_string(c.rowsWritten) + ",\n";
    json += "  \"pagesComplete\": " + array(c.pagesComplete, [](int page) { return std::to_string(page); }) +
            ",\n";
    json += "  \"nextPage\": " + std::to_string(c.nextPage) + ",\n";
    json += "  \"idsBeforeNextPage\": " + std::to_string(c.idsBeforeNextPage) + ",\n";
    json +=
        "  \"itemIds\": " + array(c.itemIds, [](const Text& id) { return jsonQuoted(utf8FromText(id)); }) +
        ",\n";
    json += "  \"missingPages\": " +
            array(c.missingPages,
                  [](const std::pair<int, Text>& gap) {
                      return "{\"page\": " + std::to_string(gap.first) +
                             ", \"reason\": " + jsonQuoted(utf8FromText(gap.second)) + "}";
                  }) +
            ",\n";
    json += "  \"missingFigures\": " +
            array(c.missingFigures, [](const Text& reason) { return jsonQuoted(utf8FromText(reason)); }) +
            ",\n";
    json += "  \"bandsComplete\": " +
            array(c.bandsComplete, [](const Text& band) { return jsonQuoted(utf8FromText(band)); }) + ",\n";
    json += "  \"band\": " + jsonQuoted(utf8FromText(c.band)) + ",\n";
    json += "  \"missing\": " + jsonQuoted(utf8FromText(c.missing)) + "\n}\n";
    return json;
}

std::variant<RunState, std::string> runStateFromJson(std::string_view text) {
    const std::optional<JsonValue> json = parseJson(text);
    if (!json || json->member("version") == nullptr) {
        return std::string("not a state file of velmora-cli");
    }
    if (json->member("version")->integer() != kFormatVersion) {
        return "a state file of another version (" + std::to_string(json->member("version")->integer()) + ")";
    }
    const JsonValue* inputs = json->member("inputs");
    const JsonValue* mode = json->member("mode");
    if (inputs == nullptr || mode == nullptr || inputs->member("target") == nullptr) {
        return std::string("the state file names no run");
    }
    RunState state;
    state.mode = mode->text() == "shop" ? RunMode::Shop : RunMode::Keyword;
    const auto field = [inputs](const char* key) {
        static const JsonValue none;
        const JsonValue* value = inputs->member(key);
        return value != nullptr ? value : &none;
    };
    state.target = field("target")->text();
    state.bySales = field("sort")->text() == "sales";
    state.priceLow = field("priceLow")->text();
    state.priceHigh = field("priceHigh")->text();
    state.tmallOnly = field("tmallOnly")->flag();
    state.splitPrices = field("splitPrices")->flag();
    state.pages = field("pages")->text("10");
    state.filterWord = optionalFrom(inputs->member("filter"));
    state.marketDomain = optionalFrom(inputs->member("marketDomain"));
    const std::optional<LineFormat> format = formatNamed(field("format")->text("csv"));
    if (!format) {
        return "the state file names an unknown format: " + field("format")->text();
    }
    state.format = *format;

    Checkpoint& c = state.checkpoint;
    const auto number = [&json](const char* key, int fallback) {
        const JsonValue* value = json->member(key);
        return value != nullptr ? value->integer(fallback) : fallback;
    };
    const auto list = [&json](const char* key) -> const JsonValue::Array& {
        static const JsonValue::Array none;
        const JsonValue* value = json->member(key);
        return value != nullptr ? value->elements() : none;
    };
    c.rowsWritten = number("rowsWritten", 0);
    c.nextPage = number("nextPage", 1);
    c.idsBeforeNextPage = number("idsBeforeNextPage", 0);
    for (const JsonValue& page : list("pagesComplete")) {
        c.pagesComplete.push_back(page.integer());
    }
    for (const JsonValue& id : list("itemIds")) {
        c.itemIds.push_back(utf8ToAnsi(id.text()));
    }
    for (const JsonValue& gap : list("missingPages")) {
        const JsonValue* page = gap.member("page");
        const JsonValue* reason = gap.member("reason");
        if (page != nullptr && reason != nullptr) {
            c.missingPages.emplace_back(page->integer(), utf8ToAnsi(reason->text()));
        }
    }
    for (const JsonValue& reason : list("missingFigures")) {
        c.missingFigures.push_back(utf8ToAnsi(reason.text()));
    }
    for (const JsonValue& band : list("bandsComplete")) {
        c.bandsComplete.push_back(utf8ToAnsi(band.text()));
    }
    if (const JsonValue* band = json->member("band")) {
        c.band = utf8ToAnsi(band->text());
    }
    if (const JsonValue* missing = json->member("missing")) {
        c.missing = utf8ToAnsi(missing->text());
    }
    return state;
}

} // namespace velmora
