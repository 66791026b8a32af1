#include "collectors/lookupSales.h"

#include "collectors/fetchAnswer.h"
#include "text/RegexObject.h"
#include "text/bytes.h"

namespace velmora {

Text salesFigureIn(std::string_view answer) {
    RegexObject salesMatcher;
    // The key and the digits are ASCII in either encoding, so the body is not converted.
    salesMatcher.execute(R"re(totalSoldQuantity\D+(\d+))re", answer);
    return salesMatcher.subMatchText(1, 1);
}

SalesLookup lookupSales(const RunContext& run, std::string_view itemId) {
    Answer answer = fetchAnswer(run, Endpoint::ItemDetail, run.endpoints.itemDetailAddress(itemId));
    SalesLookup lookup;
    lookup.verdict = std::move(answer.verdict);
    lookup.stopped = answer.stopped;
    if (answer.complete()) {
        lookup.figure = salesFigureIn(bytesToText(answer.body));
    }
    return lookup;
}

} // namespace velmora
