/*
 * Turns a run's inputs and checkpoint into the JSON of a FILE.state document and back.
 * runStateJson writes a versioned object whose keys keep the order they are set in.
 * runStateFromJson parses it and checks the version first. It then reads the inputs through
 * inputsOf and the checkpoint through Fields readers that share one problem slot, so only the
 * first fault is reported, and checkAgreement tests values that each read well against each other.
 * Checkpoint texts are UTF-8 in the file and are converted to and from the collectors' code page.
 */
#include "cli/runState.h"

#include "cli/cliOptions.h"
#include "output/utf8Text.h"
#include "text/codePages.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <limits>

namespace velmora {

namespace {

using Json = nlohmann::ordered_json;

// Raised whenever a field changes meaning, so that an older program refuses a newer file.
constexpr int kFormatVersion = 1;

// Counts and page numbers above this are no run's: the bound keeps the collectors' arithmetic on them
// far from overflowing.
constexpr std::int64_t kLargestCount = 1'000'000'000;

// The name a format has in the file; the reader matches against these same names, so changing one
// makes older files unreadable.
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

Json optionalText(const std::optional<std::string>& text) {
    return text ? Json(*text) : Json(nullptr);
}

/// Reads the members of one object, each checked for its type and range; the first problem met is
/// kept, and every later read gives a harmless value, so that a reader can read on and ask once.
class Fields {
public:
    // problem is shared by reference with every other reader of the same document, nested ones
    // included, and prefix names where this object sits, as in "inputs." or "missingPages[2].",
    // ahead of each message.
    Fields(const Json& object, std::string prefix, std::optional<std::string>& problem)
        : object_(object), prefix_(std::move(prefix)), problem_(problem) {}

    // A missing key is reported here and null is returned; the typed readers then add nothing,
    // because failType stays silent on null.
    const Json* member(const char* key) {
        const auto found = object_.find(key);
        if (found == object_.end()) {
            fail(std::string(key) + " is missing");
            return nullptr;
        }
        return &*found;
    }

    std::string text(const char* key) {
        const Json* value = member(key);
        if (value == nullptr || !value->is_string()) {
            failType(key, value, "a text");
            return {};
        }
        return value->get<std::string>();
    }

    std::optional<std::string> optionalText(const char* key) {
        const Json* value = member(key);
        if (value != nullptr && value->is_null()) {
            return std::nullopt;
        }
        if (value == nullptr || !value->is_string()) {
            failType(key, value, "a text or null");
            return std::nullopt;
        }
        return value->get<std::string>();
    }

    bool flag(const char* key) {
        const Json* value = member(key);
        if (value == nullptr || !value->is_boolean()) {
            failType(key, value, "true or false");
            return false;
        }
        return value->get<bool>();
    }

    std::int64_t number(const char* key, std::int64_t low, std::int64_t high) {
        return numberOf(key, member(key), low, high);
    }

    // The library holds non-negative whole numbers as unsigned, so that branch compares with high
    // before casting: a value above the signed range is refused, not wrapped. For rowsWritten
    // 5000000000 the message reads "rowsWritten is 5000000000, not a whole number from 0 to
    // 1000000000"; fractions, texts and out-of-range values all fail alike and give low.
    std::int64_t numberOf(const std::string& name, const Json* value, std::int64_t low, std::int64_t high) {
        if (value != nullptr && value->is_number_unsigned()) {
            const auto number = value->get<std::uint64_t>();
            if (number <= std::uint64_t(high) && std::int64_t(number) >= low) {
                return std::int64_t(number);
            }
        } else if (value != nullptr && value->is_number_integer()) {
            const auto number = value->get<std::int64_t>();
            if (number >= low && number <= high) {
                return number;
            }
        }
        // A null value means the key was missing and already reported; only present values get
        // this message.
        if (value != nullptr) {
            fail(name + " is " + value->dump() + ", not a whole number from " + std::to_string(low) + " to " +
                 std::to_string(high));
        }
        return low;
    }

    // On failure a reference to a static empty list is returned, so callers can loop over the
    // result without a check.
    const Json& array(const char* key) {
        static const Json empty = Json::array();
        const Json* value = member(key);
        if (value == nullptr || !value->is_array()) {
            failType(key, value, "a list");
            return empty;
        }
        return *value;
    }

    /// The texts of a list of texts.
    std::vector<std::string> texts(const char* key) {
        std::vector<std::string> texts;
        const Json& list = array(key);
        // The first element that is not a text is reported with its index, and what was read so
        // far is dropped: an empty list is returned.
        for (std::size_t at = 0; at < list.size(); ++at) {
            if (!list[at].is_string()) {
                fail(std::string(key) + "[" + std::to_string(at) + "] is " + list[at].dump() +
                     ", not a text");
                return {};
            }
            texts.push_back(list[at].get<std::string>());
        }
        return texts;
    }

    void fail(const std::string& what) {
        if (!problem_) {
            problem_ = prefix_ + what;
        }
    }

private:
    void failType(const char* key, const Json* value, const char* wanted) {
        if (value != nullptr) {
            fail(std::string(key) + " is " + value->dump() + ", not " + wanted);
        }
    }

    const Json& object_;
    std::string prefix_;
    std::optional<std::string>& problem_;
};

/// Every input of the run, or the problem with them.
RunState inputsOf(Fields& file, std::optional<std::string>& problem) {
    RunState state;
    const std::string mode = file.text("mode");
    if (!problem && mode != "keyword" && mode != "shop" && mode != "browser") {
        file.fail("mode is \"" + mode + "\", not keyword, shop or browser");
    }
    // "browser" becomes a keyword run with browser set, the reverse of how runStateJson names the
    // mode.
    state.mode = mode == "shop" ? RunMode::Shop : RunMode::Keyword;
    state.browser = mode == "browser";
    const Json* inputsJson = file.member("inputs");
    // A missing inputs was already reported by member; either way nothing more of the inputs can
    // be read, so the state goes back with its defaults.
    if (inputsJson == nullptr || !inputsJson->is_object()) {
        if (inputsJson != nullptr) {
            file.fail("inputs is not an object");
        }
        return state;
    }
    Fields inputs(*inputsJson, "inputs.", problem);
    state.target = inputs.text("target");
    const std::string sort = inputs.text("sort");
    state.bySales = sort == "sales";
    state.priceLow = inputs.text("priceLow");
    state.priceHigh = inputs.text("priceHigh");
    state.tmallOnly = inputs.flag("tmallOnly");
    state.splitPrices = inputs.flag("splitPrices");
    state.pages = inputs.text("pages");
    state.filterWord = inputs.optionalText("filter");
    state.marketDomain = inputs.optionalText("marketDomain");
    const std::string format = inputs.text("format");
    // Files of earlier builds name no fields: their rows have the five columns alone.
    if (inputsJson->contains("fields")) {
        for (const std::string& name : inputs.texts("fields")) {
            const auto field = parseFieldList(name);
            // Each entry must name fields on its own, as runStateJson writes them one per field;
            // "all" is refused whatever parseFieldList makes of it, and the first bad name ends
            // the loop.
            if (!field || name == "all") {
                inputs.fail("fields names \"" + name + "\", not a field");
                break;
            }
            for (const Field chosen : field->fields()) {
                state.fields.insert(chosen);
            }
        }
    }
    // Values are judged against what the command line takes only when every member read with its
    // right type, so no message judges a placeholder value.
    if (problem) {
        return state;
    }
    // The inputs must be those the command line would take.
    if (state.target.empty()) {
        inputs.fail("target is empty");
    } else if (sort != "default" && sort != "sales") {
        inputs.fail("sort is \"" + sort + "\", not default or sales");
    } else if (state.priceLow.find_first_not_of("0123456789-") != std::string::npos ||
               state.priceHigh.find_first_not_of("0123456789-") != std::string::npos) {
        // Empty prices pass; only the characters are checked, not their order.
        inputs.fail("a price holds more than digits and \"-\"");
    } else if (state.pages.empty() || state.pages.find_first_not_of("0123456789") != std::string::npos ||
               state.pages.find_first_not_of('0') == std::string::npos) {
        // pages needs at least one digit, digits only and not all zeros: "0" and "000" fail, "010"
        // passes.
        inputs.fail("pages is \"" + state.pages + "\", not a whole number from 1");
    } else if (state.marketDomain && !isMarketDomain(*state.marketDomain)) {
        inputs.fail("marketDomain is \"" + *state.marketDomain + "\", not a domain");
    }
    bool known = false;
    for (const LineFormat candidate : {LineFormat::Csv, LineFormat::Tsv, LineFormat::JsonLines}) {
        if (format == formatName(candidate)) {
            state.format = candidate;
            known = true;
        }
    }
    if (!known) {
        inputs.fail("format is \"" + format + "\", not csv, tsv or jsonl");
    }
    return state;
}

/// Checks that no two values, each of which reads well, are ones that no run writes together: a resume
/// from them would write rows without a header, or carry on another kind of run than the one begun.
Expected<void> checkAgreement(const RunState& state) {
    const Checkpoint& c = state.checkpoint;
    // The target is converted to the code page before runModeFor decides whether it is a shop
    // address, and that must match the recorded mode: a shop file with a keyword target, or the
    // reverse, fails.
    const bool shopTarget = runModeFor(utf8ToAnsi(state.target)) == RunMode::Shop;
    const char* mode = state.mode == RunMode::Shop ? "shop" : state.browser ? "browser" : "keyword";
    if (shopTarget != (state.mode == RunMode::Shop)) {
        return Failure(std::string("mode is \"") + mode + "\", but inputs.target is " +
                       (shopTarget ? "a shop address" : "a keyword"));
    }
    if (state.browser && state.splitPrices) {
        return Failure(
            std::string("mode is \"browser\", but inputs.splitPrices is true: browser mode walks no price "
                        "bands"));
    }
    // A band in progress or a finished band makes sense only for a run that splits prices.
    if (!state.splitPrices && !c.band.empty()) {
        return Failure("band is \"" + utf8FromText(c.band) + "\", but inputs.splitPrices is false");
    }
    if (!state.splitPrices && !c.bandsComplete.empty()) {
        return Failure("bandsComplete holds \"" + utf8FromText(c.bandsComplete.front()) +
                       "\", but inputs.splitPrices is false");
    }
    // Each page is sought among the pages before it, so a repeat is caught at its second
    // appearance: [1, 3, 1] fails at the last 1.
    for (auto page = c.pagesComplete.begin(); page != c.pagesComplete.end(); ++page) {
        if (std::find(c.pagesComplete.begin(), page, *page) != page) {
            return Failure("pagesComplete holds page " + std::to_string(*page) + " twice");
        }
    }
    // Every row written is of an item met, and a run counts the item with its row.
    if (std::size_t(c.rowsWritten) > c.itemIds.size()) {
        return Failure("rowsWritten is " + std::to_string(c.rowsWritten) + ", more than the " +
                       std::to_string(c.itemIds.size()) + " item ids");
    }
    // A run writes the file's start and the header before its first checkpoint, and no row is shorter
    // than one whose every cell is empty.
    if (state.partBytes) {
        // With rowsWritten 3 the part must hold at least the file's start, the header for the
        // chosen fields and three times the length of a row whose cells are all empty; a shorter
        // part cannot be the one the checkpoint was taken with.
        const std::uintmax_t least =
            fileStart(state.format).size() + headerLine(state.format, state.fields).size() +
            std::uintmax_t(c.rowsWritten) * rowLine(state.format, ResultRow{}, state.fields).size();
        if (*state.partBytes < least) {
            return Failure("partBytes is " + std::to_string(*state.partBytes) + ", fewer than the " +
                           std::to_string(least) + " bytes that the file's start, its header and " +
                           std::to_string(c.rowsWritten) + " rows take at the least");
        }
    }
    return {};
}

// Converts each UTF-8 text of the file, in order, to the code page the checkpoint keeps its texts
// in.
TextList ansiTexts(const std::vector<std::string>& texts) {
    TextList converted;
    for (const std::string& text : texts) {
        converted.push_back(utf8ToAnsi(text));
    }
    return converted;
}

} // namespace

// Keys come out in the order set here, as ordered_json keeps insertion order, and every member
// that runStateFromJson requires is written.
std::string runStateJson(const RunState& state) {
    const Checkpoint& c = state.checkpoint;
    Json json;
    json["version"] = kFormatVersion;
    json["mode"] = state.mode == RunMode::Shop ? "shop" : state.browser ? "browser" : "keyword";
    json["inputs"] = {{"target", state.target},
                      {"sort", state.bySales ? "sales" : "default"},
                      {"priceLow", state.priceLow},
                      {"priceHigh", state.priceHigh},
                      {"tmallOnly", state.tmallOnly},
                      {"splitPrices", state.splitPrices},
                      {"pages", state.pages},
                      {"filter", optionalText(state.filterWord)},
                      {"marketDomain", optionalText(state.marketDomain)},
                      {"format", formatName(state.format)},
                      {"fields", Json::array()}};
    for (const Field field : state.fields.fields()) {
        json["inputs"]["fields"].push_back(fieldName(field));
    }
    json["rowsWritten"] = c.rowsWritten;
    json["pagesComplete"] = c.pagesComplete;
    json["nextPage"] = c.nextPage;
    json["idsBeforeNextPage"] = c.idsBeforeNextPage;
    json["itemIds"] = Json::array();
    for (const Text& id : c.itemIds) {
        json["itemIds"].push_back(utf8FromText(id));
    }
    json["missingPages"] = Json::array();
    for (const auto& [page, reason] : c.missingPages) {
        json["missingPages"].push_back({{"page", page}, {"reason", utf8FromText(reason)}});
    }
    json["missingFigures"] = Json::array();
    for (const Text& reason : c.missingFigures) {
        json["missingFigures"].push_back(utf8FromText(reason));
    }
    json["bandsComplete"] = Json::array();
    for (const Text& band : c.bandsComplete) {
        json["bandsComplete"].push_back(utf8FromText(band));
    }
    json["band"] = utf8FromText(c.band);
    json["missing"] = utf8FromText(c.missing);
    if (state.partBytes) {
        json["partBytes"] = *state.partBytes;
    }
    // Texts that are not UTF-8 (which the conversions never give) become U+FFFD rather than an exception.
    return json.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

Expected<RunState> runStateFromJson(std::string_view text) {
    // The library refuses what is not JSON: raw control characters, bytes that are not UTF-8, bad escapes.
    const Json json = Json::parse(text, nullptr, false);
    // Parsing without exceptions: any syntax fault becomes the discarded value, reported as one
    // plain message.
    if (json.is_discarded()) {
        return Failure("it is not JSON");
    }
    if (!json.is_object()) {
        return Failure("it is not a JSON object");
    }
    std::optional<std::string> problem;
    Fields file(json, "", problem);
    // The version is read and judged before any other member, so a file of another format gets the
    // version message, not a complaint about some field it lays out differently.
    const std::int64_t version = file.number("version", 1, kLargestCount);
    if (problem) {
        return Failure(*problem);
    }
    if (version != kFormatVersion) {
        return Failure("it was written by another version of velmora-cli (its format " +
                       std::to_string(version) + ")");
    }
    RunState state = inputsOf(file, problem);
    Checkpoint& c = state.checkpoint;
    // Every number cast to int here is at most kLargestCount, which fits a 32-bit int.
    c.rowsWritten = int(file.number("rowsWritten", 0, kLargestCount));
    const Json& pages = file.array("pagesComplete");
    for (std::size_t at = 0; at < pages.size(); ++at) {
        c.pagesComplete.push_back(
            int(file.numberOf("pagesComplete[" + std::to_string(at) + "]", &pages[at], 1, kLargestCount)));
    }
    c.nextPage = int(file.number("nextPage", 1, kLargestCount));
    c.itemIds = ansiTexts(file.texts("itemIds"));
    // idsBeforeNextPage is read after itemIds so that its upper bound is the id count: with 12
    // ids, 13 or -1 fails with the range 0 to 12.
    c.idsBeforeNextPage = int(file.number("idsBeforeNextPage", 0, std::int64_t(c.itemIds.size())));
    const Json& gaps = file.array("missingPages");
    // The loop stops at the first problem; an element that is not an object ends it with its index
    // named.
    for (std::size_t at = 0; at < gaps.size() && !problem; ++at) {
        const std::string name = "missingPages[" + std::to_string(at) + "]";
        if (!gaps[at].is_object()) {
            file.fail(name + " is " + gaps[at].dump() + ", not an object");
            break;
        }
        Fields gap(gaps[at], name + ".", problem);
        const int page = int(gap.number("page", 1, kLargestCount));
        c.missingPages.emplace_back(page, utf8ToAnsi(gap.text("reason")));
    }
    c.missingFigures = ansiTexts(file.texts("missingFigures"));
    c.bandsComplete = ansiTexts(file.texts("bandsComplete"));
    c.band = utf8ToAnsi(file.text("band"));
    c.missing = utf8ToAnsi(file.text("missing"));
    // partBytes is read only when present, as files of earlier builds lack it; its bound is the
    // signed maximum because numberOf returns a signed 64-bit value.
    if (json.contains("partBytes")) {
        state.partBytes =
            std::uintmax_t(file.number("partBytes", 0, std::numeric_limits<std::int64_t>::max()));
    }
    // One check covers every fault met while reading; only a file with no read fault reaches
    // checkAgreement.
    if (problem) {
        return Failure(*problem);
    }
    if (auto agreed = checkAgreement(state); !agreed) {
        return Failure(agreed.error());
    }
    return state;
}

} // namespace velmora
