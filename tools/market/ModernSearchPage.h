#pragma once

#include "market/Catalogue.h"

#include <string>
#include <string_view>
#include <vector>

namespace velmora::market {

/// One hashed class of today's search page: its key in the page's script, its prefix, and the prefix after
/// the redesign (--layout-drift).
struct ModernClass {
    std::string_view key;
    std::string_view prefix;
    std::string_view drifted;
};

/// Every class of the page that carries the build hash; the pager's and the skeleton's carry none.
const std::vector<ModernClass>& modernClasses();

/// The search page: a shell holding a skeleton of `boneClass_` placeholders and a script that signs its data
/// API calls with the `_m_h5_tk` token (asking again once when the first call brings the token), builds the
/// cards by DOM calls (the shop and chat links nested inside the card link) in two batches
/// `layout.cardBatchGapMs` apart, the grid's survey and suggestion cells and the two pagers, and goes to the
/// address the data API names when it holds the call up.
std::string modernSearchPage(const std::string& domain, const std::string& keyword,
                             const ModernSettings& layout);

} // namespace velmora::market
