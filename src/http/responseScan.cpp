#include "http/responseScan.h"

#include "http/cookieMerge.h"
#include "http/headerLines.h"
#include "text/charScan.h"
#include "text/cut.h"
#include "text/search.h"

namespace velmora {

void scanResponseHeaders(std::string_view responseHeaders, Text& location, Text& receivedCookies) {
    receivedCookies.clear();
    // Both tests are exact and match anywhere in the line, so a Content-Location line after a
    // Location line overrides it.
    // The lines are looked at where they stand, as splitText would cut them: every answer passes here.
    constexpr std::string_view kLineBreak = "\r\n";
    for (std::size_t start = 0; start < responseHeaders.size();) {
        const std::size_t lineBreak = detail::findAtCharStart(responseHeaders, kLineBreak, start);
        const std::size_t end = lineBreak == std::string_view::npos ? responseHeaders.size() : lineBreak;
        const std::string_view line = responseHeaders.substr(start, end - start);
        if (findText(line, "Location:") != -1) {
            location = headerValue(line);
        }
        if (findText(line, "Set-Cookie") != -1) {
            collectSetCookie(receivedCookies, line);
        }
        start = end + kLineBreak.size();
    }
    receivedCookies = textLeft(receivedCookies, static_cast<int>(receivedCookies.size()) - 2);
}

} // namespace velmora
