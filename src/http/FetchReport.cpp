#include "http/FetchReport.h"

namespace velmora {

FetchReport FetchReport::of(const ExchangeResult& result) {
    FetchReport report;
    report.cancelled = result.cancelled;
    report.answered = result.headersFinal && !result.cancelled;
    // libcurl ends a body short of its Content-Length, or a chunked stream without its last
    // chunk, with an error, so a transfer that completed delivered the whole body.
    report.whole = report.answered && result.completed();
    report.timedOut = result.stalled || result.code == CURLE_OPERATION_TIMEDOUT;
    report.code = result.code;
    report.status = report.answered ? result.status : 0;
    report.finalUrl = result.finalUrl;
    if (report.answered) {
        report.headerBlock = result.headerBlock;
        report.body = result.body;
    }
    return report;
}

} // namespace velmora
