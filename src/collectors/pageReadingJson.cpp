/*
 * Turns a PageReading into one compact JSON line and back. Three name tables map the enums to
 * their JSON names, and nameOf and valueNamed look them up in each direction. The writer leaves
 * out members that hold their default, and the reader turns an absent member back into that
 * default, so a reading survives the round trip. The text overload of pageReadingFromJson parses
 * through parsePageJson and then hands the value to the json overload, which does all the
 * checking.
 */
#include "collectors/pageReadingJson.h"

#include "collectors/pageJson.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <utility>

namespace velmora {

namespace {

using nlohmann::json;

// A PageState missing from this table would be written as an empty name, which valueNamed then
// refuses on reading.
constexpr std::array<std::pair<PageState, std::string_view>, 8> kStates = {{
    {PageState::Cards, "cards"},
    {PageState::NoResults, "noResults"},
    {PageState::Unreadable, "unreadable"},
    {PageState::HoldUp, "holdUp"},
    {PageState::Failed, "failed"},
    {PageState::MapError, "mapError"},
    {PageState::Stopped, "stopped"},
    {PageState::Lost, "lost"},
}};

constexpr std::array<std::pair<NextPage, std::string_view>, 3> kNextPages = {{
    {NextPage::Enabled, "enabled"},
    {NextPage::Disabled, "disabled"},
    {NextPage::Absent, "absent"},
}};

// Only the three hold-up kinds have names. A HoldUp reading with any other AnswerKind writes ""
// here and is refused when read back.
constexpr std::array<std::pair<AnswerKind, std::string_view>, 3> kHoldUps = {{
    {AnswerKind::SignInWall, "signIn"},
    {AnswerKind::SliderCheck, "slider"},
    {AnswerKind::Refusal, "refusal"},
}};

// A linear search in which the first matching entry wins; a value that is not listed gives an
// empty name.
template <typename Value, std::size_t N>
std::string_view nameOf(const std::array<std::pair<Value, std::string_view>, N>& names, Value value) {
    const auto found =
        std::find_if(names.begin(), names.end(), [&](const auto& entry) { return entry.first == value; });
    return found == names.end() ? std::string_view() : found->second;
}

template <typename Value, std::size_t N>
std::optional<Value> valueNamed(const std::array<std::pair<Value, std::string_view>, N>& names,
                                std::string_view name) {
    const auto found =
        std::find_if(names.begin(), names.end(), [&](const auto& entry) { return entry.second == name; });
    return found == names.end() ? std::nullopt : std::optional(found->first);
}

// An absent key and a value that is not a string both give "", so a reader cannot tell them apart.
std::string textAt(const json& object, const char* key) {
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// Only integers from 0 to 1000000 are taken, which keeps get<int> in range. Negative, fractional
// or larger values read as 0, the same as absent: -3 gives 0, and 2000000 gives 0.
int numberAt(const json& object, const char* key) {
    const auto found = object.find(key);
    return found != object.end() && found->is_number_integer() && *found >= 0 && *found <= 1000000
               ? found->get<int>()
               : 0;
}

} // namespace

std::string pageReadingJson(const PageReading& reading) {
    json cards = json::array();
    for (const CardReading& card : reading.cards) {
        json fields = json::object();
        // The fields become a JSON object, which nlohmann keeps in name order. If a name repeats,
        // its later value overwrites the earlier one.
        for (const auto& [name, value] : card.fields) {
            fields[name] = value;
        }
        cards.push_back({{"link", card.link}, {"itemId", card.itemId}, {"fields", fields}});
    }
    json out = {{"state", nameOf(kStates, reading.state)},
                {"address", reading.address},
                {"nextPage", nameOf(kNextPages, reading.nextPage)},
                {"cards", cards}};
    // A zero pageCount or status is left out, and numberAt reads the absence back as 0.
    if (reading.pageCount > 0) {
        out["pageCount"] = reading.pageCount;
    }
    if (reading.status != 0) {
        out["status"] = reading.status;
    }
    if (reading.state == PageState::HoldUp) {
        out["holdUp"] = nameOf(kHoldUps, reading.holdUp);
    }
    if (!reading.problem.empty()) {
        out["problem"] = reading.problem;
    }
    // Texts from a page may hold bytes that are no UTF-8; they travel as U+FFFD.
    return out.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Parsing through parsePageJson reads a lone surrogate escape as U+FFFD instead of failing. A
// discarded value is not an object, so it yields none.
std::optional<PageReading> pageReadingFromJson(std::string_view text) {
    return pageReadingFromJson(parsePageJson(text));
}

std::optional<PageReading> pageReadingFromJson(const json& in) {
    if (!in.is_object()) {
        return std::nullopt;
    }
    const std::optional<PageState> state = valueNamed(kStates, textAt(in, "state"));
    if (!state) {
        return std::nullopt;
    }
    PageReading reading;
    reading.state = *state;
    reading.address = textAt(in, "address");
    reading.problem = textAt(in, "problem");
    // An unknown state refuses the whole reading, but an unknown or missing nextPage falls back to
    // Absent.
    reading.nextPage = valueNamed(kNextPages, textAt(in, "nextPage")).value_or(NextPage::Absent);
    reading.pageCount = numberAt(in, "pageCount");
    reading.status = numberAt(in, "status");
    // In HoldUp state a missing or unknown holdUp refuses the reading. In every other state the
    // member is ignored and holdUp keeps its default.
    if (*state == PageState::HoldUp) {
        const std::optional<AnswerKind> kind = valueNamed(kHoldUps, textAt(in, "holdUp"));
        if (!kind) {
            return std::nullopt;
        }
        reading.holdUp = *kind;
    }
    const auto cards = in.find("cards");
    if (cards != in.end() && cards->is_array()) {
        // A single card that is not an object refuses the whole reading, while a "cards" member
        // that is not an array counts as no cards.
        for (const json& item : *cards) {
            if (!item.is_object()) {
                return std::nullopt;
            }
            CardReading card;
            card.link = textAt(item, "link");
            card.itemId = textAt(item, "itemId");
            const auto fields = item.find("fields");
            if (fields != item.end() && fields->is_object()) {
                for (const auto& [name, value] : fields->items()) {
                    // Values that are not strings are dropped. The rest arrive in name order,
                    // because the parsed object keeps its keys sorted.
                    if (value.is_string()) {
                        card.fields.emplace_back(name, value.get<std::string>());
                    }
                }
            }
            reading.cards.push_back(std::move(card));
        }
    }
    return reading;
}

} // namespace velmora
