#pragma once

#include "collectors/RunContext.h"
#include "collectors/classifyAnswer.h"
#include "text/Text.h"

#include <string_view>

namespace velmora {

/// An item's sales figure, or why there is none.
struct SalesLookup {
    Text figure;          ///< the whole figure in digits, "" when the answer holds none or there is no answer
    Verdict verdict;      ///< Complete when the item detail answered, whether or not with a figure
    bool stopped = false; ///< the run was stopped meanwhile
};

/// The sales figure in an item detail answer (UTF-8) read whole: the first figure after
/// "totalSoldQuantity" in any letter case, as wholeFigure reads it ("1.2万" gives "12000"), or "".
Text salesFigureIn(std::string_view answer);

/// The sales figure of an item from the mobile item detail, with the retries of a failed request.
SalesLookup lookupSales(const RunContext& run, std::string_view itemId);

} // namespace velmora
