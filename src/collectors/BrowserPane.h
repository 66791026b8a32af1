#pragma once

#include "collectors/classifyAnswer.h"

#include <chrono>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora {

/// How long a page may take to show its cards, its own "nothing found" or a hold-up. The listings come
/// from a data answer after the page's load event, and a late or failed one is waited for this long.
inline constexpr std::chrono::seconds kPageLimit{30};
/// A page that shows item links the map cannot read as cards, and no change for this long, is read.
inline constexpr std::chrono::seconds kPageQuiet{3};

/// One listing card as the reader found it; texts in UTF-8.
struct CardReading {
    std::string link;   ///< the card's address as the page writes it
    std::string itemId; ///< the id the map's pattern finds in it
    /// The map's fields the card has, by name; a field whose element the card lacks is not here.
    std::vector<std::pair<std::string, std::string>> fields;

    /// The value of a field, or null when the card lacks it.
    const std::string* field(std::string_view name) const;

    bool operator==(const CardReading&) const = default;
};

/// What a page came to.
enum class PageState {
    Cards,      ///< listing cards rendered
    NoResults,  ///< the page's own "nothing found"
    Unreadable, ///< loaded, with links to items that the map cannot read as cards
    HoldUp,     ///< a sign-in page, a slider or a refusal
    Failed,     ///< it did not load, or came to none of the above within kPageLimit
    MapError,   ///< the page's engine refused the map (a selector it cannot read)
    Stopped,    ///< the run was stopped meanwhile
    Lost,       ///< the pane itself is gone: its helper ended or went silent, its page crashed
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
    int pageCount = 0; ///< the pages the search has, as the page states them; 0 when it does not
    AnswerKind holdUp = AnswerKind::Complete; ///< HoldUp: SignInWall, SliderCheck or Refusal
    int status = 0; ///< Failed: the HTTP status the page was answered with, when it was one
    /// Failed: the cause, as a log names it ("连接失败"); MapError: the engine's words; Lost: what
    /// became of the pane
    std::string problem;

    bool operator==(const PageReading&) const = default;
};

/// A reading of a page that came to no cards: its state and, for a log, the cause.
inline PageReading endedAs(PageState state, std::string problem = {}) {
    PageReading reading;
    reading.state = state;
    reading.problem = std::move(problem);
    return reading;
}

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
