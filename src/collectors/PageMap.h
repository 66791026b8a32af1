#pragma once

#include "text/Text.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace velmora {

/// How a field's value is taken from the element that carries it.
enum class FieldTake {
    Text,     ///< the element's text, tags left out
    Link,     ///< its href attribute as written
    Source,   ///< its src attribute as written
    Presence, ///< "1" when the card has such an element at all
};

/// One field of a card: the element inside the card whose class begins with the prefix.
struct MapField {
    std::string name;        ///< one of kMapFieldNames
    std::string classPrefix; ///< "title--"; a class "title--3fxA" or "Title--title--3fxA" carries it
    FieldTake take = FieldTake::Text;
    bool required = false; ///< more than half of a page's cards without it: the layout changed
};

/// How the page of a hold-up is told: an address that holds one of the texts, an element the
/// selector finds, or a title that holds the text. Empty parts tell nothing.
struct HoldUpMarks {
    std::vector<std::string> addressHas;
    std::string selector;
    std::string titleHas;
};

/// How to read today's search page, as data: where page n of a search is, what a listing card is,
/// where each field sits in a card, and how the last page and the hold-ups show. Texts are UTF-8.
struct PageMap {
    /// The search address, with {page}, {keyword}, {sort}, {tab} and {price} in it.
    std::string searchAddress;
    std::string sortBySales;   ///< {sort} when the run sorts by sales
    std::string tmallOnly;     ///< {tab} when the run takes Tmall listings only
    std::string priceRange;    ///< {price} when the run has an upper price, with {low} and {high} in it
    std::string cardSelector;  ///< the link elements that may be cards
    std::string itemIdPattern; ///< a card's address holds its item id as the pattern's first group
    std::vector<MapField> fields;
    std::string nextPagePrefix;            ///< the class prefix of the next-page control
    std::string nextPageDisabledAttribute; ///< the attribute the page marks a disabled control with
    std::string noResultsPrefix;           ///< the class prefix of the page's own "nothing found"; "": none
    HoldUpMarks signIn;
    HoldUpMarks slider;
    HoldUpMarks refusal;

    /// The field of that name, if the map has one.
    const MapField* field(std::string_view name) const;
    /// What the pane's reader script applies: the card, the fields, the pager and the hold-ups, as JSON.
    std::string readerJson() const;
};

/// The names of the fields a map may give, in the order of the columns they fill.
inline constexpr std::string_view kMapFieldNames[] = {
    "title", "shop", "sales", "priceInt", "priceFloat", "location", "picture", "shopLink", "tmall"};

/// The page map shipped with the program (pagemap.json), as JSON.
std::string_view builtInPageMap();

/// Reads a page map; what is wrong with it, naming the key, when it is not one.
std::variant<PageMap, std::string> parsePageMap(std::string_view json);

/// Where a user's own page map goes: $XDG_CONFIG_HOME/velmora/pagemap.json, or
/// ~/.config/velmora/pagemap.json; none without either variable.
std::optional<std::filesystem::path> userPageMapPath();

/// A page map and where it came from (a file, or "" for the shipped one).
struct LoadedPageMap {
    PageMap map;
    std::string source;
};

/// The user's own page map when `userFile` exists, otherwise the shipped one; what is wrong, naming
/// the file, when the user's cannot be read or is not a page map.
std::variant<LoadedPageMap, std::string> loadPageMap(const std::optional<std::filesystem::path>& userFile);

/// What a keyword search asks for (texts in code page 936).
struct SearchChoices {
    Text keyword;
    bool bySales = false;
    bool tmallOnly = false;
    Text priceLow;  ///< as typed
    Text priceHigh; ///< as typed; the range counts only when this reads above 0
};

/// The address of result page `page` as the map writes it: the keyword in UTF-8, percent-encoded.
Text pageAddress(const PageMap& map, int page, const SearchChoices& choices);

} // namespace velmora
