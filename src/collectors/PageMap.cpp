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

std::optional<FieldTake> takeNamed(std::string_view name) {
    if (name.empty() || name == "text") {
        return FieldTake::Text;
    }
    if (name == "href") {
        return FieldTake::Link;
    }
    if (name == "src") {
        return FieldTake::Source;
    }
    if (name == "presence") {
        return FieldTake::Presence;
    }
    return std::nullopt;
}

std::string_view takeName(FieldTake take) {
    switch (take) {
    case FieldTake::Text:
        return "text";
    case FieldTake::Link:
        return "href";
    case FieldTake::Source:
        return "src";
    case FieldTake::Presence:
        break;
    }
    return "presence";
}

HoldUpMarks holdUpMarks(Reader& parent, const json* object, const std::string& key) {
    HoldUpMarks marks;
    if (object == nullptr) {
        return marks;
    }
    Reader reader(*object, parent.join(key));
    reader.allow({"addressHas", "selector", "titleHas"});
    marks.addressHas = reader.texts("addressHas");
    marks.selector = reader.text("selector", false);
    marks.titleHas = reader.text("titleHas", false);
    parent.absorb(reader);
    return marks;
}

json marksJson(const HoldUpMarks& marks) {
    return json{{"addressHas", marks.addressHas}, {"selector", marks.selector}, {"titleHas", marks.titleHas}};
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
        fieldList.push_back({{"name", field.name},
                             {"classPrefix", field.classPrefix},
                             {"take", takeName(field.take)},
                             {"required", field.required}});
    }
    const json reader = {
        {"card", {{"selector", cardSelector}, {"itemId", itemIdPattern}}},
        {"fields", fieldList},
        {"nextPage", {{"classPrefix", nextPagePrefix}, {"disabledAttribute", nextPageDisabledAttribute}}},
        {"noResults", {{"classPrefix", noResultsPrefix}}},
        {"holdUps",
         {{"signIn", marksJson(signIn)}, {"slider", marksJson(slider)}, {"refusal", marksJson(refusal)}}},
        {"quietMs", std::chrono::milliseconds(kPageQuiet).count()},
    };
    return reader.dump();
}

std::variant<PageMap, std::string> parsePageMap(std::string_view text) {
    const json root = json::parse(text, nullptr, false);
    if (root.is_discarded()) {
        return std::string("not JSON");
    }
    Reader top(root, "");
    top.allow({"version", "search", "card", "fields", "nextPage", "noResults", "holdUps"});
    PageMap map;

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
        reader.allow({"selector", "itemId"});
        map.cardSelector = reader.text("selector", true, true);
        map.itemIdPattern = reader.text("itemId", true, true);
        RegexObject check;
        if (reader.problem().empty() && (!check.execute(map.itemIdPattern, "?id=1") ||
                                         map.itemIdPattern.find('(') == std::string::npos)) {
            reader.fail("card.itemId", "needs a pattern with a group for the id");
        }
        top.absorb(reader);
    }

    if (const json* fields = top.object("fields", true)) {
        Reader reader(*fields, "fields");
        reader.allow({std::begin(kMapFieldNames), std::end(kMapFieldNames)});
        for (const std::string_view name : kMapFieldNames) {
            const json* entry = reader.object(name, name == "title" || name == "shop");
            if (entry == nullptr) {
                continue;
            }
            Reader fieldReader(*entry, reader.join(name));
            fieldReader.allow({"classPrefix", "take", "required"});
            MapField field;
            field.name = std::string(name);
            field.classPrefix = fieldReader.text("classPrefix", true, true);
            const std::string take = fieldReader.text("take", false);
            if (const auto taken = takeNamed(take)) {
                field.take = *taken;
            } else {
                fieldReader.fail(fieldReader.join("take"), "expected text, href, src or presence");
            }
            field.required = fieldReader.flag("required");
            reader.absorb(fieldReader);
            map.fields.push_back(std::move(field));
        }
        top.absorb(reader);
    }

    if (const json* next = top.object("nextPage", false)) {
        Reader reader(*next, "nextPage");
        reader.allow({"classPrefix", "disabledAttribute"});
        map.nextPagePrefix = reader.text("classPrefix", true, true);
        map.nextPageDisabledAttribute = reader.text("disabledAttribute", false);
        if (map.nextPageDisabledAttribute.empty()) {
            map.nextPageDisabledAttribute = "disabled";
        }
        top.absorb(reader);
    }

    if (const json* none = top.object("noResults", false)) {
        Reader reader(*none, "noResults");
        reader.allow({"classPrefix"});
        map.noResultsPrefix = reader.text("classPrefix", true, true);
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
        return top.problem();
    }
    return map;
}

std::optional<std::filesystem::path> userPageMapPath() {
    const auto directory = velmoraDirectory("XDG_CONFIG_HOME", ".config");
    return directory ? std::optional(*directory / "pagemap.json") : std::nullopt;
}

std::variant<LoadedPageMap, std::string> loadPageMap(const std::optional<std::filesystem::path>& userFile) {
    std::error_code error;
    if (!userFile || !std::filesystem::exists(*userFile, error)) {
        auto shipped = parsePageMap(builtInPageMap());
        if (std::string* problem = std::get_if<std::string>(&shipped)) {
            return "the shipped page map: " + *problem;
        }
        return LoadedPageMap{std::get<PageMap>(std::move(shipped)), ""};
    }
    std::ifstream in(*userFile, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (!in) {
        return userFile->string() + ": cannot be read";
    }
    auto own = parsePageMap(text.str());
    if (std::string* problem = std::get_if<std::string>(&own)) {
        return userFile->string() + ": " + *problem;
    }
    return LoadedPageMap{std::get<PageMap>(std::move(own)), userFile->string()};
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
