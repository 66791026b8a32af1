#pragma once

#include "collectors/BrowserPane.h"
#include "collectors/PageMap.h"
#include "collectors/RunContext.h"

#include <filesystem>
#include <optional>

namespace velmora {

/// What a browser run works with besides its RunContext.
struct BrowserRun {
    BrowserPane& pane;
    const PageMap& map;
    /// Where the HTML of a page whose layout changed is kept.
    std::filesystem::path keptPages;
};

/// Walks the result pages of the run's keyword in the browser pane, as the page map reads them: from
/// page 1 up to the page limit or the page the map finds no next page on, one row per card whose item
/// was not seen before in the run. A sign-in or a slider in the pane goes to the run's hand-off and the
/// page loads again; a page whose layout the map no longer reads ends the run, named and kept.
RunOutcome collectBrowser(const RunContext& run, const BrowserRun& browser);

/// Where pages whose layout changed are kept: $XDG_STATE_HOME/velmora/pages, or
/// ~/.local/state/velmora/pages; none without either variable.
std::optional<std::filesystem::path> defaultKeptPagesDirectory();

} // namespace velmora
