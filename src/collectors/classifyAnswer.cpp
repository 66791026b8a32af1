#include "collectors/classifyAnswer.h"

#include "http/headerLines.h"
#include "http/urlParts.h"
#include "text/codePages.h"
#include "text/letterCase.h"
#include "text/search.h"
#include "text/urlEncode.h"

#include <algorithm>
#include <array>
#include <span>

namespace velmora {

namespace {

/// Where a marker is looked for.
enum class Place {
    Body,   ///< the body's bytes, in UTF-8 and, for Chinese markers, in code page 936 as well
    Header, ///< the name of a response header
};

struct Marker {
    AnswerKind kind;
    Place place;
    std::string_view text; ///< UTF-8
};

// Hold-up markers. The marketplace answers an automated client with HTTP 200 pages, so these and
// not the status tell a hold-up from content. A refusal comes first: the deny address itself
// runs through the check's "/punish" path, so a deny page also shows slider markers.
constexpr std::array kHoldUpMarkers{
    // The deny page of the anti-bot front, its address and the mobile endpoints' deny answer.
    Marker{AnswerKind::Refusal, Place::Body, "action=deny"},
    Marker{AnswerKind::Refusal, Place::Body, "deny_h5"},
    Marker{AnswerKind::Refusal, Place::Body, "访问被拒绝"},
    // The slider check: its path and parameter, the page's markers, the mobile endpoints' error
    // codes and the slider's handle.
    Marker{AnswerKind::SliderCheck, Place::Body, "_____tmd_____"},
    Marker{AnswerKind::SliderCheck, Place::Body, "x5secdata"},
    Marker{AnswerKind::SliderCheck, Place::Body, "punish"},
    Marker{AnswerKind::SliderCheck, Place::Body, "rgv587_flag"},
    Marker{AnswerKind::SliderCheck, Place::Body, "RGV587_ERROR"},
    Marker{AnswerKind::SliderCheck, Place::Body, "FAIL_SYS_USER_VALIDATE"},
    Marker{AnswerKind::SliderCheck, Place::Body, "nc_1_n1z"},
    Marker{AnswerKind::SliderCheck, Place::Header, "bxpunish"},
    // The login form, met where a redirect to the login host was not followed or a page embeds it.
    Marker{AnswerKind::SignInWall, Place::Body, "id=\"login-form\""},
    Marker{AnswerKind::SignInWall, Place::Body, "name=\"TPL_username\""},
};

// What a complete answer of each endpoint holds: what its reader relies on, or the frame around
// it where a complete answer may rightly hold nothing (a search without results, a shop page
// without the search address when signed out, an item without a figure).
constexpr std::array kSearchEnvelope{std::string_view("g_page_config"), std::string_view("g_pager_config"),
                                     std::string_view("\"pager\"")};
constexpr std::array kDetailEnvelope{std::string_view("\"ret\":")};
constexpr std::array kPageEnvelope{std::string_view("</html>"), std::string_view("</HTML>")};
constexpr std::array kItemPageEnvelope{std::string_view("J_TItems")};

std::span<const std::string_view> envelopeOf(Endpoint endpoint) {
    switch (endpoint) {
    case Endpoint::SearchPage:
        return kSearchEnvelope;
    case Endpoint::ItemDetail:
        return kDetailEnvelope;
    case Endpoint::ShopAddressPage:
    case Endpoint::ShopSearchPage:
        return kPageEnvelope;
    case Endpoint::ShopItemPage:
        return kItemPageEnvelope;
    }
    return {};
}

bool contains(std::string_view haystack, std::string_view needle) {
    return haystack.find(needle) != std::string_view::npos;
}

/// The code page 936 form of each hold-up marker that holds Chinese, "" for the others; converted
/// once, since every answer of a run is looked through. Shop pages come in that code page.
const std::array<Text, kHoldUpMarkers.size()>& gbkForms() {
    static const auto forms = [] {
        std::array<Text, kHoldUpMarkers.size()> converted;
        for (std::size_t i = 0; i < kHoldUpMarkers.size(); ++i) {
            const std::string_view text = kHoldUpMarkers[i].text;
            if (std::any_of(text.begin(), text.end(),
                            [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
                converted[i] = utf8ToAnsi(text);
            }
        }
        return converted;
    }();
    return forms;
}

bool headerPresent(std::string_view block, std::string_view name) {
    for (const Text& line : splitText(block, "\r\n")) {
        if (toLowerCase(headerName(line)) == toLowerCase(name)) {
            return true;
        }
    }
    return false;
}

/// Whether the answer shows hold-up marker `index`.
bool hasMarker(const FetchReport& report, std::size_t index) {
    const Marker& marker = kHoldUpMarkers[index];
    if (marker.place == Place::Header) {
        return headerPresent(report.headerBlock, marker.text);
    }
    const Text& gbk = gbkForms()[index];
    return contains(report.body, marker.text) || (!gbk.empty() && contains(report.body, gbk));
}

/// Scheme and host of an address, "http://host:port".
Text originOf(std::string_view address) {
    return (isSecureAddress(address) ? "https://" : "http://") + hostOf(address, true);
}

/// Resolves the escapes a JSON string may put in an address.
Text unescapedAddress(std::string_view value) {
    Text address = replaceText(value, "\\/", "/");
    address = replaceText(address, "\\u0026", "&");
    address = replaceText(address, "\\u003d", "=");
    address = replaceText(address, "\\u003D", "=");
    return replaceText(address, "&amp;", "&");
}

/// The check's own address from its "url" value, made absolute against the answering address.
Text checkAddress(const FetchReport& report, std::string_view requestAddress) {
    const std::string_view body = report.body;
    const std::string_view base =
        report.finalUrl.empty() ? requestAddress : std::string_view(report.finalUrl);
    constexpr std::string_view key = "\"url\":\"";
    for (std::size_t at = body.find(key); at != std::string_view::npos; at = body.find(key, at + 1)) {
        const std::size_t start = at + key.size();
        std::size_t end = start;
        while (end < body.size() && body[end] != '"') {
            end += body[end] == '\\' ? 2 : 1;
        }
        const Text value = unescapedAddress(body.substr(start, std::min(end, body.size()) - start));
        if (!contains(value, "punish") && !contains(value, "_____tmd_____") && !contains(value, "deny")) {
            continue;
        }
        if (value.starts_with("//")) {
            return (isSecureAddress(base) ? "https:" : "http:") + value;
        }
        if (value.starts_with("/")) {
            return originOf(base) + value;
        }
        return value;
    }
    return Text(base);
}

/// The login address that returns to where the request was going.
Text signInAddress(const FetchReport& report, std::string_view requestAddress, const Endpoints& endpoints) {
    if (hostOf(report.finalUrl) == hostOf(endpoints.loginOrigin)) {
        return report.finalUrl;
    }
    return endpoints.loginOrigin + "/member/login.jhtml?redirectURL=" + urlEncode(requestAddress, "%20");
}

Verdict failure(std::string_view reasonUtf8) {
    return {AnswerKind::PassingFailure, utf8ToAnsi(reasonUtf8), {}};
}

Verdict transferFailure(const FetchReport& report) {
    if (report.timedOut) {
        return failure("超时");
    }
    if (report.answered) {
        return failure("连接中断");
    }
    if (report.code == CURLE_TOO_MANY_REDIRECTS) {
        return failure("重定向过多");
    }
    return failure("连接失败");
}

Verdict statusFailure(int status) {
    if (status >= 500) {
        return failure("服务器错误");
    }
    if (status == 408) {
        return failure("超时");
    }
    if (status == 429) {
        return failure("请求过多");
    }
    return failure("HTTP " + std::to_string(status));
}

} // namespace

bool Verdict::heldUp() const {
    return kind == AnswerKind::SignInWall || kind == AnswerKind::SliderCheck || kind == AnswerKind::Refusal;
}

Verdict classifyAnswer(Endpoint endpoint, const FetchReport& report, std::string_view requestAddress,
                       const Endpoints& endpoints) {
    if (report.answered) {
        for (std::size_t index = 0; index < kHoldUpMarkers.size(); ++index) {
            const Marker& marker = kHoldUpMarkers[index];
            if (hasMarker(report, index)) {
                const Text address = marker.kind == AnswerKind::SignInWall
                                         ? signInAddress(report, requestAddress, endpoints)
                                         : checkAddress(report, requestAddress);
                return {marker.kind, {}, address};
            }
        }
        // A redirect that ends on the login host is a sign-in wall, whatever the page holds.
        if (!report.finalUrl.empty() && hostOf(report.finalUrl) == hostOf(endpoints.loginOrigin)) {
            return {AnswerKind::SignInWall, {}, signInAddress(report, requestAddress, endpoints)};
        }
    }
    if (!report.answered || !report.whole) {
        return transferFailure(report);
    }
    const bool serverTrouble = report.status >= 500 || report.status == 408 || report.status == 429;
    // The shop's search page answers a client that may not see it with a page of its own kind;
    // whatever that page is, the attempts of the sign-in tell it apart, not a retry.
    if (endpoint == Endpoint::ShopSearchPage && !serverTrouble) {
        return {};
    }
    if (report.status < 200 || report.status > 299) {
        return statusFailure(report.status);
    }
    for (const std::string_view envelope : envelopeOf(endpoint)) {
        if (contains(report.body, envelope)) {
            return {};
        }
    }
    return failure("内容不完整");
}

} // namespace velmora
