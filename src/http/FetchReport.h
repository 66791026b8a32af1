#pragma once

#include "http/exchange.h"
#include "text/Text.h"

namespace velmora {

/// What one exchange was, for callers that judge an answer rather than take any body as one.
struct FetchReport {
    bool answered = false;    ///< the final response's status line and header block arrived
    bool whole = false;       ///< and its body arrived to its end (Content-Length reached, chunks ended)
    bool cancelled = false;   ///< the run's cancel token ended it
    bool timedOut = false;    ///< it went quiet past its limit, or outlasted its time bound
    CURLcode code = CURLE_OK; ///< libcurl's result for the transfer
    int status = 0;           ///< the final response's status code; 0 without an answer
    Text finalUrl;            ///< the address that answered, after redirects
    Text headerBlock;         ///< the final response's status line and header lines
    Bytes body;               ///< the body as far as it arrived

    /// The report of an exchange that ran.
    static FetchReport of(const ExchangeResult& result);
};

} // namespace velmora
