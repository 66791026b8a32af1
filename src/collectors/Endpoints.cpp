/*
 * Builds the marketplace addresses a run uses from six hosts and origins: marketplace() gives the
 * real ones, and simulator(domain) gives the same shapes under one given domain, so a simulator
 * for sim.test searches at s.sim.test. ownAddress moves addresses on the real domains onto this
 * set's.
 */
#include "collectors/Endpoints.h"

#include "text/letterCase.h"
#include "text/urlEncode.h"

#include <algorithm>
#include <utility>

namespace velmora {

Endpoints Endpoints::marketplace() {
    return {"s.taobao.com", "hws.m.taobao.com",         "taobao.com",
            "tmall.com",    "https://login.taobao.com", "https://www.taobao.com/"};
}

Endpoints Endpoints::simulator(std::string_view domain) {
    const Text d(domain);
    return {"s." + d, "hws.m." + d, d, "tmall." + d, "http://login." + d, "http://www." + d + "/"};
}

Text Endpoints::searchBase() const {
    return "http://" + searchHost + "/search?q=";
}

Text Endpoints::itemDetailAddress(std::string_view itemId) const {
    return "http://" + detailHost + "/cache/wdetail/5.0/?id=" + Text(itemId) +
           "&ttid=2013@taobao_h5_1.0.0&exParams={}";
}

Text Endpoints::shopSearchAddress(std::string_view shopId) const {
    return shopBaseAddress(shopId) + "/search.htm?";
}

Text Endpoints::shopBaseAddress(std::string_view shopId) const {
    return "http://shop" + Text(shopId) + "." + mainDomain;
}

Text Endpoints::tmallStorefrontMarker() const {
    return tmallDomain + "/search.htm";
}

Text Endpoints::ownAddress(std::string_view address) const {
    const std::size_t scheme = address.find("://");
    if (scheme == std::string_view::npos) {
        return Text(address);
    }
    const std::size_t hostStart = scheme + 3;
    const std::size_t hostEnd = std::min(address.find_first_of("/?#", hostStart), address.size());
    const Text host = toLowerCase(address.substr(hostStart, hostEnd - hostStart));
    const Endpoints real = marketplace();
    for (const auto& [from, to] :
         {std::pair(real.mainDomain, mainDomain), std::pair(real.tmallDomain, tmallDomain)}) {
        const bool below = host.size() > from.size() && host.ends_with("." + from);
        // For the real set itself, from equals to, so the address comes back unchanged.
        if ((host == from || below) && from != to) {
            return "http://" + host.substr(0, host.size() - from.size()) + to + Text(address.substr(hostEnd));
        }
    }
    return Text(address);
}

Text Endpoints::signInAddress() const {
    return loginOrigin + "/member/login.jhtml?spm=a21bo.7724922.1997563269.1.f2etGY&f=top&redirectURL=" +
           urlEncode(homeAddress, "+");
}

} // namespace velmora
