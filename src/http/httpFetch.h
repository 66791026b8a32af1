#pragma once

#include "http/FetchReport.h"
#include "text/Text.h"

#include <string_view>

namespace velmora {

/// The optional parameters of httpFetch. Pointers are the caller's in/out variables; a null
/// pointer is a parameter left out. `cookies` tells "given" (even empty) from "not given".
struct HttpFetchOptions {
    Text* cookies = nullptr;         ///< given: sent, merged with the answer, store bypassed
    Text* receivedCookies = nullptr; ///< out: name=value parts of the Set-Cookie lines
    Text* headers = nullptr;         ///< in: extra lines; out: the block sent
    Text* location = nullptr;        ///< in/out: redirect target, else the header text
    bool noRedirect = false;         ///< true: redirects are not followed
    Text* responseHeaders = nullptr; ///< out: the raw header block of the final answer
    FetchReport* report = nullptr;   ///< out: what the exchange was, the body as far as it arrived
};

/// One HTTP GET over the process-wide cookie store, never through a proxy; the body, or empty bytes on
/// failure. Observes the cancel token bound to the calling thread.
Bytes httpFetch(std::string_view url, const HttpFetchOptions& options = {});

} // namespace velmora
