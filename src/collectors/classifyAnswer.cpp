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
#include <vector>

namespace velmora {

namespace {

/// Where a marker is looked for.
enum class Place {
    Body,     ///< the body's bytes, in UTF-8 and, for Chinese markers, in code page 936 as well
    Header,   ///< the name of a response header
    CheckUrl, ///< the address in a "url" value of a page's script config or of a data answer
    RetCode,  ///< the start of a code in the "ret" list of a data answer
};

struct Marker {
    AnswerKind kind;
    Place place;
    std::string_view text; ///< UTF-8
};

// Hold-up markers, in the places where the block pages put them. The marketplace answers an
// automated client with HTTP 200 pages, so these and not the status tell a hold-up from content.
// They count only in an answer without its endpoint's envelope, so a title, a handle or an echoed
// keyword holding the same words never makes a hold-up. A refusal comes first: the deny address
// itself runs through the check's "/punish" path, so a deny page also shows slider markers.
constexpr std::array kHoldUpMarkers{
    // The deny page's config and title, and the deny address of the mobile endpoints' answer.
    Marker{AnswerKind::Refusal, Place::Body, "\"action\":\"deny\""},
    Marker{AnswerKind::Refusal, Place::Body, "<title>访问被拒绝</title>"},
    Marker{AnswerKind::Refusal, Place::CheckUrl, "deny_h5"},
    Marker{AnswerKind::Refusal, Place::CheckUrl, "action=deny"},
    // The slider check: its page's config and check address, the page's own elements and comment,
    // the mobile endpoints' error codes and the anti-bot front's header.
    Marker{AnswerKind::SliderCheck, Place::Body, "\"action\":\"captcha\""},
    Marker{AnswerKind::SliderCheck, Place::CheckUrl, "_____tmd_____/punish"},
    Marker{AnswerKind::SliderCheck, Place::Body, "<punish-component"},
    Marker{AnswerKind::SliderCheck, Place::Body, "id=\"nc_1_n1z\""},
    Marker{AnswerKind::SliderCheck, Place::Body, "<!--rgv587_flag"},
    Marker{AnswerKind::SliderCheck, Place::RetCode, "FAIL_SYS_USER_VALIDATE"},
    Marker{AnswerKind::SliderCheck, Place::RetCode, "RGV587_ERROR"},
    Marker{AnswerKind::SliderCheck, Place::Header, "bxpunish"},
    // The login form, met where a redirect to the login host was not followed or a page embeds it.
    Marker{AnswerKind::SignInWall, Place::Body, "id=\"login-form\""},
    Marker{AnswerKind::SignInWall, Place::Body, "name=\"TPL_username\""},
};

// What a complete answer of each endpoint holds: what its reader relies on, or the frame around
// it where a complete answer may rightly hold nothing (a search without results, a shop page
// without the search address when signed out, an item without a figure).
constexpr std::string_view kRetList = "\"ret\":[";
constexpr std::array kSearchEnvelope{std::string_view("g_page_config"), std::string_view("g_pager_config"),
                                     std::string_view("\"pager\"")};
constexpr std::array kDetailEnvelope{std::string_view("\"ret\":")};
constexpr std::array kPageEnvelope{std::string_view("</html>"), std::string_view("</HTML>")};
constexpr std::array kItemPageEnvelope{std::string_view("J_TItems")};
// A whole HTML page is all a shop page's envelope says, and a block page is one too: the shop's own
// pages carry their shop in this head element, which no block page has.
constexpr std::string_view kShopFrame = "name=\"microscope-data\"";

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

bool containsAny(std::string_view haystack, std::span<const std::string_view> needles) {
    return std::any_of(needles.begin(), needles.end(),
                       [&](std::string_view needle) { return contains(haystack, needle); });
}

/// The codes of the first "ret" list of a data answer, up to its end ("" when there is none).
/// Data the answer carries after it holds its quotes escaped, so no title can open such a list.
std::string_view retCodes(std::string_view body) {
    const std::size_t at = body.find(kRetList);
    if (at == std::string_view::npos) {
        return {};
    }
    const std::string_view list = body.substr(at + kRetList.size());
    return list.substr(0, list.find(']'));
}

/// True when a code of the list begins with `code`.
bool hasRetCode(std::string_view codes, std::string_view code) {
    for (std::size_t at = codes.find(code); at != std::string_view::npos; at = codes.find(code, at + 1)) {
        if (at > 0 && codes[at - 1] == '"') {
            return true;
        }
    }
    return false;
}

/// True when the answer is what its endpoint serves: content, whatever words it holds.
bool holdsContentEnvelope(Endpoint endpoint, std::string_view body) {
    switch (endpoint) {
    case Endpoint::ItemDetail: {
        // The mobile endpoints' block answers open with a "ret" list too; their codes tell.
        const std::string_view codes = retCodes(body);
        return contains(body, kRetList) && !hasRetCode(codes, "FAIL_SYS_USER_VALIDATE") &&
               !hasRetCode(codes, "RGV587_ERROR");
    }
    case Endpoint::ShopAddressPage:
    case Endpoint::ShopSearchPage:
        return contains(body, kShopFrame);
    case Endpoint::SearchPage:
    case Endpoint::ShopItemPage:
        return containsAny(body, envelopeOf(endpoint));
    }
    return false;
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

/// The addresses of the "url" values of the body, escapes resolved, in order.
std::vector<Text> urlValues(std::string_view body) {
    std::vector<Text> values;
    constexpr std::string_view key = "\"url\":\"";
    for (std::size_t at = body.find(key); at != std::string_view::npos; at = body.find(key, at + 1)) {
        const std::size_t start = at + key.size();
        std::size_t end = start;
        while (end < body.size() && body[end] != '"') {
            end += body[end] == '\\' ? 2 : 1;
        }
        values.push_back(unescapedAddress(body.substr(start, std::min(end, body.size()) - start)));
    }
    return values;
}

/// Whether the answer shows hold-up marker `index`.
bool hasMarker(const FetchReport& report, std::size_t index) {
    const Marker& marker = kHoldUpMarkers[index];
    switch (marker.place) {
    case Place::Header:
        return headerPresent(report.headerBlock, marker.text);
    case Place::CheckUrl: {
        const std::vector<Text> values = urlValues(report.body);
        return std::any_of(values.begin(), values.end(),
                           [&](const Text& value) { return contains(value, marker.text); });
    }
    case Place::RetCode:
        return hasRetCode(retCodes(report.body), marker.text);
    case Place::Body:
        break;
    }
    const Text& gbk = gbkForms()[index];
    return contains(report.body, marker.text) || (!gbk.empty() && contains(report.body, gbk));
}

/// The check's own address from its "url" value, made absolute against the answering address.
Text checkAddress(const FetchReport& report, std::string_view requestAddress) {
    const std::string_view base =
        report.finalUrl.empty() ? requestAddress : std::string_view(report.finalUrl);
    for (const Text& value : urlValues(report.body)) {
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
    return failure(statusReason(status));
}

} // namespace

std::string statusReason(int status) {
    if (status >= 500) {
        return "服务器错误";
    }
    if (status == 408) {
        return "超时";
    }
    if (status == 429) {
        return "请求过多";
    }
    return "HTTP " + std::to_string(status);
}

bool Verdict::heldUp() const {
    return kind == AnswerKind::SignInWall || kind == AnswerKind::SliderCheck || kind == AnswerKind::Refusal;
}

Verdict classifyAnswer(Endpoint endpoint, const FetchReport& report, std::string_view requestAddress,
                       const Endpoints& endpoints) {
    if (report.answered && !holdsContentEnvelope(endpoint, report.body)) {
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
    if (containsAny(report.body, envelopeOf(endpoint))) {
        return {};
    }
    return failure("内容不完整");
}

} // namespace velmora
