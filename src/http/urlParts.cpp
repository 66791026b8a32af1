#include "http/urlParts.h"

#include "text/cut.h"
#include "text/letterCase.h"
#include "text/numbers.h"
#include "text/search.h"
#include "text/textBetween.h"

namespace velmora {

namespace {

/// The port of an address whose host and port are `hostAndPort`.
int portIn(std::string_view url, std::string_view hostAndPort) {
    const int colon = findTextReverse(hostAndPort, ":");
    if (colon == -1) {
        return isSecureAddress(url) ? 443 : 80;
    }
    return textToInt(textMid(hostAndPort, colon + 1, static_cast<int>(hostAndPort.size())));
}

/// The path of an address whose host is `host`.
Text pathIn(std::string_view url, std::string_view host) {
    const int hostAt = findText(url, host, 1, true);
    const int slashAt = findText(url, "/", hostAt);
    if (slashAt == -1) {
        return "/";
    }
    return textMid(url, slashAt, static_cast<int>(url.size()));
}

/// The host without its port, as hostOf leaves it out.
Text withoutPort(const Text& hostAndPort) {
    const int colon = findText(hostAndPort, ":");
    return colon == -1 ? hostAndPort : textLeft(hostAndPort, colon - 1);
}

} // namespace

Text hostOf(std::string_view url, bool keepPort) {
    Text lowered = toLowerCase(url);
    if (textRight(lowered, 1) != "/") {
        lowered += "/";
    }
    // Anything that is not https counts as http, and an address without a scheme gets one, so
    // the host always sits between a scheme marker and the next "/".
    Text marker = "https://";
    if (textLeft(lowered, 8) != marker) {
        marker = "http://";
        if (findText(lowered, marker) == -1) {
            lowered = marker + lowered;
        }
    }
    Text host = textBetween(lowered, marker, "/");
    return keepPort ? host : withoutPort(host);
}

int portOf(std::string_view url) {
    return portIn(url, hostOf(url, true));
}

Text pathOf(std::string_view url) {
    return pathIn(url, hostOf(url));
}

UrlParts splitUrl(std::string_view url) {
    const Text hostAndPort = hostOf(url, true);
    UrlParts parts;
    parts.host = withoutPort(hostAndPort);
    parts.port = portIn(url, hostAndPort);
    parts.path = pathIn(url, parts.host);
    return parts;
}

bool isSecureAddress(std::string_view url) {
    return toLowerCase(textLeft(url, 5)) == "https";
}

} // namespace velmora
