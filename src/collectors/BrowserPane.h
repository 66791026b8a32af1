#pragma once

#include "collectors/classifyAnswer.h"

#include <chrono>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora {

/// How long a page may take to show its cards, its own "nothing found" or a hold-up.
inline constexpr std::chrono::seconds kPageLimit{30};
/// The listings come after the page's load event: a page that has loaded and then shows no card and
/// no change for this long counts as empty.
inline constexpr std::chrono::seconds kPageQuiet{3};

/// One listing card as the reader found it; texts in UTF-8.
struct CardReading {
    std::string link;   ///< the card's address as the page writes it
    std::string itemId; ///< the id the map's pattern finds in it
    /// The map's fields the card has, by name; a field whose element the card lacks is not here.
    std::vector<std::pair<std::string, std::string>> fields;

    /// The value of a field, or null when the card lacks it.
    const std::string* field(std::string_view name) const;
};

/// What a page came to.
enum class PageState {
    Cards,     ///< listing cards rendered
    NoResults, ///< the page's own "nothing found"
    Empty,     ///< loaded, then no card, no "nothing found" and no change for kPageQuiet
    HoldUp,    ///< a sign-in page, a slider or a refusal
    Failed,    ///< it did not load, or came to none of the above within kPageLimit
    MapError,  ///< the page's engine refused the map (a selector it cannot read)
    Stopped,   ///< the run was stopped meanwhile
};

/// What the page's next-page control says.
enum class NextPage {
    Enabled,  ///< there is a next page
    Disabled, ///< the page marks it disabled: this is the last page
    Absent,   ///< the map finds no such control
};

/// One page as the pane showed it.
struct PageReading {
    PageState state = PageState::Failed;
    std::string address; ///< the address the pane shows, UTF-8
    std::vector<CardReading> cards;
    NextPage nextPage = NextPage::Absent;
    AnswerKind holdUp = AnswerKind::Complete; ///< HoldUp: SignInWall, SliderCheck or Refusal
    std::string problem; ///< Failed: the cause, as a log names it ("连接失败"); MapError: the engine's words
};

/// A browser page that a run drives with the page's own scripts and its own session; one page object
/// serves the whole run.
class BrowserPane {
public:
    virtual ~BrowserPane() = default;

    /// Loads `address` and waits, ending at once on the calling thread's stop, until the page shows
    /// cards, its own "nothing found" or a hold-up, or counts as empty, or kPageLimit has passed; then
    /// reads the cards with the reader that `readerJson` (PageMap::readerJson) describes.
    virtual PageReading read(const std::string& address, const std::string& readerJson) = 0;

    /// The HTML of the page shown now, UTF-8; "" when it cannot be had.
    virtual std::string pageHtml() = 0;
};

} // namespace velmora
