#include "collectors/PageMap.h"

#include "collectors/BrowserPane.h"
#include "collectors/userDirectories.h"
#include "text/RegexObject.h"
#include "text/codePages.h"
#include "text/numbers.h"
#include "text/urlEncode.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace velmora {

namespace {

using nlohmann::json;

// An item address the marketplace writes: the map's item-id pattern must find 123 in it.
constexpr std::string_view kItemIdSample = "https://item.taobao.com/item.htm?id=123";

/// Reads one object of the map, naming each key it takes and refusing any other, so a mistyped key is
/// found before a run rather than as a field that is never read.
class Reader {
public:
    Reader(const json& object, std::string path) : object_(object), path_(std::move(path)) {}

    std::string problem() const { return problem_; }

    /// The keys this object may hold; any other is a problem.
    void allow(const std::vector<std::string_view>& keys) {
        if (!object_.is_object()) {
            fail(path_, "expected an object");
            return;
        }
        for (const auto& [key, value] : object_.items()) {
            if (std::find(keys.begin(), keys.end(), key) == keys.end()) {
                fail(join(key), "unknown key");
            }
        }
    }

    std::string text(std::string_view key, bool required, bool nonEmpty = false) {
        const json* value = find(key);
        if (value == nullptr) {
            if (required) {
                fail(join(key), "missing");
            }
            return {};
        }
        if (!value->is_string()) {
            fail(join(key), "expected a text");
            return {};
        }
        std::string result = value->get<std::string>();
        if (nonEmpty && result.empty()) {
            fail(join(key), "empty");
        }
        return result;
    }

    bool flag(std::string_view key) {
        const json* value = find(key);
        if (value == nullptr) {
            return false;
        }
        if (!value->is_boolean()) {
            fail(join(key), "expected true or false");
            return false;
        }
        return value->get<bool>();
    }

    std::vector<std::string> texts(std::string_view key) {
        std::vector<std::string> result;
        const json* value = find(key);
        if (value == nullptr) {
            return result;
        }
        if (!value->is_array()) {
            fail(join(key), "expected a list of texts");
            return result;
        }
        for (const json& item : *value) {
            if (!item.is_string()) {
                fail(join(key), "expected a list of texts");
                return {};
            }
            result.push_back(item.get<std::string>());
        }
        return result;
    }

    /// A nested object, or null when absent (a problem when `required`).
    const json* object(std::string_view key, bool required) {
        const json* value = find(key);
        if (value == nullptr && required) {
            fail(join(key), "missing");
        }
        return value;
    }

    /// True when the object holds the key.
    bool has(std::string_view key) const { return find(key) != nullptr; }

    /// Where this object stands in the map ("fields.title").
    const std::string& path() const { return path_; }

    std::string join(std::string_view key) const {
        return path_.empty() ? std::string(key) : path_ + "." + std::string(key);
    }

    void fail(const std::string& where, const std::string& what) {
        if (problem_.empty()) {
            problem_ = where + ": " + what;
        }
    }

    /// Takes over the first problem of a nested reader.
    void absorb(const Reader& nested) {
        if (problem_.empty()) {
            problem_ = nested.problem_;
        }
    }

private:
    const json* find(std::string_view key) const {
        if (!object_.is_object()) {
            return nullptr;
        }
        const auto found = object_.find(key);
        return found == object_.end() ? nullptr : &*found;
    }

    const json& object_;
    std::string path_;
    std::string problem_;
};

/// The take a way names: "text", "attr:NAME", "href", "src", "presence" or "all" ("" is text).
std::optional<std::pair<FieldTake, std::string>> takeNamed(std::string_view name) {
    if (name.empty() || name == "text") {
        return std::pair(FieldTake::Text, std::string());
    }
    if (name.starts_with("attr:") && name.size() > 5) {
        return std::pair(FieldTake::Attribute, std::string(name.substr(5)));
    }
    if (name == "href") {
        return std::pair(FieldTake::Link, std::string());
    }
    if (name == "src") {
        return std::pair(FieldTake::Source, std::string());
    }
    if (name == "presence") {
        return std::pair(FieldTake::Presence, std::string());
    }
    if (name == "all") {
        return std::pair(FieldTake::All, std::string());
    }
    return std::nullopt;
}

std::string takeName(const MapWay& way) {
    switch (way.take) {
    case FieldTake::Text:
        return "text";
    case FieldTake::Attribute:
        return "attr:" + way.attribute;
    case FieldTake::Link:
        return "href";
    case FieldTake::Source:
        return "src";
    case FieldTake::Presence:
        return "presence";
    case FieldTake::All:
        break;
    }
    return "all";
}

std::string_view locateName(Locate locate) {
    switch (locate) {
    case Locate::ClassPrefix:
        return "prefix";
    case Locate::Class:
        return "class";
    case Locate::Selector:
        break;
    }
    return "selector";
}

constexpr std::string_view kWayKeys[] = {"classPrefix", "class", "selector"};
constexpr Locate kWayLocates[] = {Locate::ClassPrefix, Locate::Class, Locate::Selector};

/// One way of an object that names its element with one of classPrefix, class or selector, and its
/// take when `takes`; the object's own other keys are the caller's to allow.
MapWay wayOf(Reader& reader, bool takes) {
    MapWay way;
    int named = 0;
    for (std::size_t i = 0; i < std::size(kWayKeys); ++i) {
        const std::string target = reader.text(kWayKeys[i], false, true);
        if (reader.has(kWayKeys[i])) {
            ++named;
            way.locate = kWayLocates[i];
            way.target = target;
        }
    }
    if (named != 1) {
        reader.fail(reader.path(), "needs one of classPrefix, class or selector");
    }
    if (takes) {
        const std::string take = reader.text("take", false);
        if (const auto taken = takeNamed(take)) {
            way.take = taken->first;
            way.attribute = taken->second;
        } else {
            reader.fail(reader.join("take"), "expected text, attr:NAME, href, src, presence or all");
        }
    }
    return way;
}

/// A field: one way with its keys in the field's object, or a list of ways under "ways".
MapField fieldOf(Reader& parent, const json& object, std::string_view name) {
    Reader reader(object, parent.join(name));
    MapField field;
    field.name = std::string(name);
    if (reader.has("ways")) {
        reader.allow({"ways", "required"});
        const json* ways = reader.object("ways", true);
        if (ways == nullptr || !ways->is_array() || ways->empty()) {
            reader.fail(reader.join("ways"), "expected a list of ways");
        } else {
            for (std::size_t i = 0; i < ways->size(); ++i) {
                Reader wayReader((*ways)[i], reader.join("ways") + "." + std::to_string(i));
                wayReader.allow({"classPrefix", "class", "selector", "take"});
                field.ways.push_back(wayOf(wayReader, true));
                reader.absorb(wayReader);
            }
        }
    } else {
        reader.allow({"classPrefix", "class", "selector", "take", "required"});
        field.ways.push_back(wayOf(reader, true));
    }
    field.required = reader.flag("required");
    parent.absorb(reader);
    return field;
}

/// Texts of a list that may hold no empty one: an empty mark would match every page.
std::vector<std::string> markTexts(Reader& reader, std::string_view key) {
    std::vector<std::string> texts = reader.texts(key);
    if (std::find(texts.begin(), texts.end(), std::string()) != texts.end()) {
        reader.fail(reader.join(key), "holds an empty text");
    }
    return texts;
}

HoldUpMarks holdUpMarks(Reader& parent, const json* object, const std::string& key) {
    HoldUpMarks marks;
    if (object == nullptr) {
        return marks;
    }
    Reader reader(*object, parent.join(key));
    reader.allow({"addressHas", "selector", "titleHas", "scriptHas"});
    marks.addressHas = markTexts(reader, "addressHas");
    marks.selector = reader.text("selector", false, true);
    marks.titleHas = reader.text("titleHas", false, true);
    marks.scriptHas = markTexts(reader, "scriptHas");
    parent.absorb(reader);
    return marks;
}

/// Checks a pattern whose one group is to find `expected` in `sample`.
Expected<void> checkPattern(const std::string& pattern, std::string_view sample, std::string_view expected) {
    RegexObject check;
    if (!check.execute(pattern, "", true)) {
        return Failure("does not compile");
    }
    if (!check.execute(pattern, sample, true) || check.subMatchCount() != 1 ||
        check.subMatchText(1, 1) != expected) {
        return Failure("needs exactly one group, which finds " + std::string(expected) + " in " +
                       std::string(sample));
    }
    return {};
}

json wayJson(const MapWay& way) {
    return json{{"locate", locateName(way.locate)}, {"target", way.target}, {"take", takeName(way)}};
}

json marksJson(const HoldUpMarks& marks) {
    return json{{"addressHas", marks.addressHas},
                {"selector", marks.selector},
                {"titleHas", marks.titleHas},
                {"scriptHas", marks.scriptHas}};
}

void replaceAll(std::string& text, std::string_view what, std::string_view with) {
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size())) {
        text.replace(at, what.size(), with);
    }
}

} // namespace

const MapField* PageMap::field(std::string_view name) const {
    const auto found =
        std::find_if(fields.begin(), fields.end(), [&](const MapField& field) { return field.name == name; });
    return found == fields.end() ? nullptr : &*found;
}

std::string PageMap::readerJson() const {
    json fieldList = json::array();
    for (const MapField& field : fields) {
        json ways = json::array();
        for (const MapWay& way : field.ways) {
            ways.push_back(wayJson(way));
        }
        fieldList.push_back({{"name", field.name}, {"ways", ways}, {"required", field.required}});
    }
    const json reader = {
        {"card", {{"selector", cardSelector}, {"itemId", itemIdPattern}}},
        {"fields", fieldList},
        {"nextPage", nextPage ? json{{"way", wayJson(nextPage->control)},
                                     {"disabledAttribute", nextPage->disabledAttribute}}
                              : json()},
        {"pageCount",
         pageCount ? json{{"way", wayJson(pageCount->element)}, {"pattern", pageCount->pattern}} : json()},
        {"noResults", noResults ? wayJson(*noResults) : json()},
        {"holdUps",
         {{"signIn", marksJson(signIn)}, {"slider", marksJson(slider)}, {"refusal", marksJson(refusal)}}},
        {"settleMs", settle.count()},
        {"quietMs", std::chrono::milliseconds(kPageQuiet).count()},
    };
    return reader.dump();
}

Expected<PageMap> parsePageMap(std::string_view text) {
    const json root = json::parse(text, nullptr, false);
    if (root.is_discarded()) {
        return Failure("not JSON");
    }
    Reader top(root, "");
    top.allow({"version", "search", "card", "fields", "nextPage", "pageCount", "noResults", "holdUps"});
    PageMap map;

    if (const json* version = top.object("version", true);
        version != nullptr && !(version->is_number_integer() && version->get<long long>() == 1)) {
        top.fail("version", "expected the number 1");
    }

    if (const json* search = top.object("search", true)) {
        Reader reader(*search, "search");
        reader.allow({"address", "sortBySales", "tmallOnly", "priceRange"});
        map.searchAddress = reader.text("address", true, true);
        map.sortBySales = reader.text("sortBySales", false);
        map.tmallOnly = reader.text("tmallOnly", false);
        map.priceRange = reader.text("priceRange", false);
        if (reader.problem().empty() && (map.searchAddress.find("{page}") == std::string::npos ||
                                         map.searchAddress.find("{keyword}") == std::string::npos)) {
            reader.fail("search.address", "needs {page} and {keyword}");
        }
        top.absorb(reader);
    }

    if (const json* card = top.object("card", true)) {
        Reader reader(*card, "card");
        reader.allow({"selector", "itemId", "settleMs"});
        map.cardSelector = reader.text("selector", true, true);
        map.itemIdPattern = reader.text("itemId", true, true);
        if (const json* settle = reader.object("settleMs", false)) {
            if (!settle->is_number_integer() || settle->get<long long>() < 0 ||
                settle->get<long long>() > 10000) {
                reader.fail("card.settleMs", "expected milliseconds from 0 to 10000");
            } else {
                map.settle = std::chrono::milliseconds(settle->get<long long>());
            }
        }
        if (reader.problem().empty()) {
            if (auto checked = checkPattern(map.itemIdPattern, kItemIdSample, "123"); !checked) {
                reader.fail("card.itemId", checked.error());
            }
        }
        top.absorb(reader);
    }

    if (const json* fields = top.object("fields", true)) {
        Reader reader(*fields, "fields");
        reader.allow({std::begin(kMapFieldNames), std::end(kMapFieldNames)});
        for (const std::string_view name : kMapFieldNames) {
            if (const json* entry = reader.object(name, name == "title" || name == "shop")) {
                map.fields.push_back(fieldOf(reader, *entry, name));
            }
        }
        top.absorb(reader);
    }

    if (const json* next = top.object("nextPage", false)) {
        Reader reader(*next, "nextPage");
        reader.allow({"classPrefix", "class", "selector", "disabledAttribute"});
        NextPageMarks marks;
        marks.control = wayOf(reader, false);
        if (reader.has("disabledAttribute")) {
            marks.disabledAttribute = reader.text("disabledAttribute", false, true);
        }
        map.nextPage = marks;
        top.absorb(reader);
    }

    if (const json* count = top.object("pageCount", false)) {
        Reader reader(*count, "pageCount");
        reader.allow({"classPrefix", "class", "selector", "pattern"});
        PageCountMarks marks;
        marks.element = wayOf(reader, false);
        marks.pattern = reader.text("pattern", true, true);
        if (reader.problem().empty()) {
            if (auto checked = checkPattern(marks.pattern, "1/100", "100"); !checked) {
                reader.fail("pageCount.pattern", checked.error());
            }
        }
        map.pageCount = marks;
        top.absorb(reader);
    }

    if (const json* none = top.object("noResults", false)) {
        Reader reader(*none, "noResults");
        reader.allow({"classPrefix", "class", "selector"});
        map.noResults = wayOf(reader, false);
        top.absorb(reader);
    }

    if (const json* holdUps = top.object("holdUps", false)) {
        Reader reader(*holdUps, "holdUps");
        reader.allow({"signIn", "slider", "refusal"});
        map.signIn = holdUpMarks(reader, reader.object("signIn", false), "signIn");
        map.slider = holdUpMarks(reader, reader.object("slider", false), "slider");
        map.refusal = holdUpMarks(reader, reader.object("refusal", false), "refusal");
        top.absorb(reader);
    }

    if (!top.problem().empty()) {
        return Failure(top.problem());
    }
    return map;
}

std::optional<std::filesystem::path> userPageMapPath() {
    const auto directory = velmoraDirectory("XDG_CONFIG_HOME", ".config");
    return directory ? std::optional(*directory / "pagemap.json") : std::nullopt;
}

Expected<LoadedPageMap> loadPageMap(const std::optional<std::filesystem::path>& userFile) {
    std::error_code error;
    if (!userFile || !std::filesystem::exists(*userFile, error)) {
        auto shipped = parsePageMap(builtInPageMap());
        if (!shipped) {
            return Failure("the shipped page map: " + shipped.error());
        }
        return LoadedPageMap{*std::move(shipped), ""};
    }
    std::ifstream in(*userFile, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (!in) {
        return Failure(userFile->string() + ": cannot be read");
    }
    auto own = parsePageMap(text.str());
    if (!own) {
        return Failure(userFile->string() + ": " + own.error());
    }
    return LoadedPageMap{*std::move(own), userFile->string()};
}

Text pageAddress(const PageMap& map, int page, const SearchChoices& choices) {
    const std::string keyword = wideToText(textToWide(choices.keyword, kCodePageAnsi), kCodePageUtf8);
    std::string price;
    if (textToInt(choices.priceHigh) > 0) {
        price = map.priceRange;
        replaceAll(price, "{low}", urlEncode(choices.priceLow, "%20"));
        replaceAll(price, "{high}", urlEncode(choices.priceHigh, "%20"));
    }
    std::string address = map.searchAddress;
    replaceAll(address, "{page}", std::to_string(page));
    replaceAll(address, "{keyword}", urlEncode(keyword, "%20"));
    replaceAll(address, "{sort}", choices.bySales ? map.sortBySales : std::string());
    replaceAll(address, "{tab}", choices.tmallOnly ? map.tmallOnly : std::string());
    replaceAll(address, "{price}", price);
    // The address is plain ASCII by now, the same in UTF-8 and in code page 936.
    return address;
}

} // namespace velmora
