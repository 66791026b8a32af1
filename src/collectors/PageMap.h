#pragma once

#include "text/Expected.h"
#include "text/Text.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

/// How a way finds its element.
enum class Locate {
    ClassPrefix, ///< a class that begins with the text, or holds it after a module name's "--"
    Class,       ///< a class that is exactly the text: one without a build hash ("next-next")
    Selector,    ///< a CSS selector; inside a card, the card itself counts when it matches
};

/// How a value is taken from the element a way finds.
enum class FieldTake {
    Text,      ///< the element's text, tags left out
    Attribute, ///< the attribute the way names, as written
    Link,      ///< its href attribute, resolved against the page's address
    Source,    ///< its src attribute, resolved against the page's address
    Presence,  ///< "1" when there is such an element at all
    All,       ///< the texts of every element the way finds, joined with one space
};

/// One way to a value: which element holds it, and how it is taken.
struct MapWay {
    Locate locate = Locate::ClassPrefix;
    std::string target; ///< the prefix ("title--"), the class or the selector
    FieldTake take = FieldTake::Text;
    std::string attribute; ///< Attribute: the attribute's name

    bool operator==(const MapWay&) const = default;
};

/// One field of a card: the ways to its value, tried in order until one gives a value that is not empty.
struct MapField {
    std::string name; ///< one of kMapFieldNames
    std::vector<MapWay> ways;
    bool required = false; ///< more than half of a page's cards without it: the layout changed
};

/// How the page of a hold-up is told: an address that holds one of the texts, an element the
/// selector finds, a title that holds the text, or an inline script (where block pages keep their
/// configuration) that holds one of the texts. Empty parts tell nothing.
struct HoldUpMarks {
    std::vector<std::string> addressHas;
    std::string selector;
    std::string titleHas;
    std::vector<std::string> scriptHas;
};

/// The page's own next-page control, and the attribute that marks it disabled on the last page.
struct NextPageMarks {
    MapWay control;
    std::string disabledAttribute = "disabled";
};

/// Where the page states how many pages the search has: an element's text and the pattern whose
/// one group is the number ("1/100").
struct PageCountMarks {
    MapWay element;
    std::string pattern;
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
    std::string itemIdPattern; ///< a card's address holds its item id as the pattern's one group
    /// The page's script may add its cards in more than one task: they are read once their number has
    /// stayed the same this long.
    std::chrono::milliseconds settle{30};
    std::vector<MapField> fields;
    std::optional<NextPageMarks> nextPage;
    std::optional<PageCountMarks> pageCount;
    std::optional<MapWay> noResults; ///< the page's own "nothing found"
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

/// Reads a page map, checked whole: fails with what is wrong with it, naming the key, when it is not
/// one or cannot work.
Expected<PageMap> parsePageMap(std::string_view json);

/// Where a user's own page map goes: $XDG_CONFIG_HOME/velmora/pagemap.json, or
/// ~/.config/velmora/pagemap.json; none without either variable.
std::optional<std::filesystem::path> userPageMapPath();

/// A page map and where it came from (a file, or "" for the shipped one).
struct LoadedPageMap {
    PageMap map;
    std::string source;
};

/// The user's own page map when `userFile` exists, otherwise the shipped one; fails, naming the file,
/// when the user's cannot be read or is not a page map.
Expected<LoadedPageMap> loadPageMap(const std::optional<std::filesystem::path>& userFile);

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
