/*
 * Builds the answers a simulated anti-bot front gives instead of content: the slider check, the
 * refusal, the punish template's page, the sign-in redirect and the redirect that clears a solved
 * check. A check's x5secdata comes from checkData or from the caller. It goes into the page's
 * config url and the hidden form field, and the form posts to the verify path. A request to that
 * path is recognised by isVerifyAddress and can be answered by clearedCheckAnswer, whose x5sec
 * cookie is the hex-encoded JSON of that same x5secdata. Item-detail requests get a JSON body in
 * place of the HTML page.
 */
#include "market/HoldUpPages.h"

#include "market/Escaping.h"
#include "market/Random.h"

#include <cstdio>
#include <string_view>

namespace velmora::market {

namespace {

// Matched by suffix on the path alone, so a check under any path (for example
// "/search/_____tmd_____/punish") is still recognised.
const std::string checkPath = "/_____tmd_____/punish";
const std::string verifyPath = "/_____tmd_____/verify";
// Where the marketplace keeps the punish template's page for a refused page script.
const std::string punishTemplatePath = "/punish/punish:resource:template:tbpc:default.html";

// Always 16 lower-case hex digits, zero-padded: 255 gives "00000000000000ff"; text holds the 16
// digits plus the terminating NUL.
std::string hex(std::uint64_t value) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

// A request target as it may stand inside a JSON string in a page: the few bytes that would end
// the string or the script are sent percent-encoded.
std::string inertTarget(const std::string& target) {
    // Example: "/a?q=<b>" becomes "/a?q=%3Cb%3E"; every other byte, spaces and non-ASCII included,
    // passes unchanged.
    std::string inert;
    for (const char c : target) {
        if (c == '"' || c == '\\' || c == '<' || c == '>')
            inert += c == '"' ? "%22" : c == '\\' ? "%5C" : c == '<' ? "%3C" : "%3E";
        else
            inert += c;
    }
    return inert;
}

// The check's own address for a request: the path the request went to, then the check's path with
// its x5secdata. A check asked for itself keeps its address.
std::string checkUrl(const std::string& target, const std::string& action, const std::string& data) {
    // Kept whole, query included, so its x5secdata survives and queryValueOf later reads that
    // value rather than `data`.
    if (isCheckAddress(target))
        return inertTarget(target);
    // The query is dropped: "/search?q=x" with action "captcha" and data D becomes
    // "/search/_____tmd_____/punish?x5secdata=D&x5step=1&action=captcha".
    const std::string path = inertTarget(target.substr(0, target.find('?')));
    // The root path is emptied so the result starts "/_____tmd_____/punish" rather than
    // "//_____tmd_____/punish".
    const std::string base = path == "/" ? std::string() : path;
    return base + checkPath + "?x5secdata=" + data + "&x5step=1&action=" + action;
}

// The slider a person drags: a track with a handle at its left end.
constexpr std::string_view sliderStyle =
    "<style>#nc_1_n1t{position:relative;width:300px;height:34px;background:#e8e8e8;margin:20px 0}"
    "#nc_1_n1z{position:absolute;left:0;top:0;width:40px;height:34px;line-height:34px;text-align:center;"
    "background:#fff;border:1px solid #ccc;box-sizing:border-box;cursor:move;user-select:none}"
    ".scale_text{line-height:34px;text-align:center;color:#999}</style>\n";

// Only a drag that brings the handle to the right end posts the check; a click, or a drag that stops
// short, sends the handle back.
constexpr std::string_view sliderScript =
    "<script>(function(){var h=document.getElementById('nc_1_n1z'),t=document.getElementById('nc_1_n1t'),"
    "g=null;function end(){return t.clientWidth-h.offsetWidth;}"
    "h.addEventListener('mousedown',function(e){g=e.clientX-h.offsetLeft;e.preventDefault();});"
    "document.addEventListener('mousemove',function(e){if(g===null)return;"
    "h.style.left=Math.max(0,Math.min(end(),e.clientX-g))+'px';});"
    "document.addEventListener('mouseup',function(){if(g===null)return;g=null;"
    "if(h.offsetLeft>=end()){document.getElementById('nc_1_verify').submit();}else{h.style.left='0px';}});"
    "})();</script>\n";

// The x5secdata value of a check address.
std::string queryValueOf(const std::string& checkAddress) {
    // The value runs to the next '&', or to the end when there is none, because substr clamps a
    // too-long count to the string's end.
    const std::size_t start = checkAddress.find("x5secdata=") + 10;
    return checkAddress.substr(start, checkAddress.find('&', start) - start);
}

// A 200 whose only header is Content-Type; the server adds the length and connection headers when
// it sends it.
HttpResponse answer(const std::string& contentType, std::string body) {
    HttpResponse response;
    response.status = 200;
    response.headers.emplace_back("Content-Type", contentType);
    response.body = std::move(body);
    return response;
}

// The body an item-detail client gets in place of the detail; only data.url changes between the
// check and the refusal.
std::string detailAnswer(const std::string& url) {
    // The addresses hold no quote or backslash, so they go into the JSON as they are.
    return "{\"ret\":[\"FAIL_SYS_USER_VALIDATE\",\"RGV587_ERROR::SM::哎哟喂,被挤爆啦,请稍后重试\"],\"data\":{"
           "\"url\":\"" +
           url + "\"}}";
}

} // namespace

// The item detail gets 16 hex digits from the target's hash alone; other requests get 32, the
// mixed hash followed by the plain hash.
std::string checkData(const std::string& target, bool itemDetail) {
    return itemDetail ? hex(hashText(target)) : hex(mixBits(hashText(target))) + hex(hashText(target));
}

// 32 hex digits whose second half is the serial itself, so serial 3 ends in "0000000000000003" and
// different serials never share a value.
std::string sliderDataOf(int serial) {
    return hex(mixBits(0x5111de5u + std::uint64_t(serial))) + hex(std::uint64_t(serial));
}

bool isVerifyAddress(const std::string& target) {
    // Like isCheckAddress, only the part before '?' is tested, and by suffix.
    return target.substr(0, target.find('?')).ends_with(verifyPath);
}

std::string clearanceValue(const std::string& x5secdata) {
    // The result is two hex digits per JSON byte: '{' gives "7b", so a 16-digit x5secdata yields a
    // JSON string of 43 bytes and a value of 86 digits.
    const std::string json = "{\"x5secdata\":\"" + x5secdata + "\",\"pass\":\"slide\"}";
    std::string value;
    for (const char c : json) {
        char pair[3];
        // The cast to unsigned char keeps bytes from 0x80 up at two digits instead of a
        // sign-extended run of f's; pair holds two digits and the NUL.
        std::snprintf(pair, sizeof pair, "%02x", static_cast<unsigned char>(c));
        value += pair;
    }
    return value;
}

HttpResponse clearedCheckAnswer(const std::string& domainName, const std::string& x5secdata,
                                const std::string& returnAddress) {
    // A 302 with an empty body; the Domain attribute lets every host under domainName send the
    // cookie back.
    HttpResponse response;
    response.status = 302;
    response.headers.emplace_back("Content-Type", "text/html;charset=UTF-8");
    response.headers.emplace_back("Set-Cookie", "x5sec=" + clearanceValue(x5secdata) +
                                                    "; Domain=" + domainName + "; Path=/");
    response.headers.emplace_back("Location", returnAddress);
    return response;
}

bool isCheckAddress(const std::string& target) {
    return target.substr(0, target.find('?')).ends_with(checkPath);
}

HttpResponse sliderCheckAnswer(const std::string& host, const std::string& target, bool itemDetail,
                               const std::string& x5secdata) {
    // The uuid is derived from host and target together, so the same request always gets the same
    // bxuuid and config uuid.
    const std::string uuid = hex(mixBits(hashText(host + target) ^ 0xb0b));
    const std::string data = x5secdata.empty() ? checkData(target, itemDetail) : x5secdata;
    // Item-detail clients read JSON, so they get the FAIL_SYS_USER_VALIDATE answer whose url
    // points at the check under the detail path, with step 2.
    if (itemDetail) {
        HttpResponse response = answer("application/json;charset=UTF-8",
                                       detailAnswer("http://" + host + "/cache/wdetail/5.0" + checkPath +
                                                    "?x5secdata=" + data + "&x5step=2&action=captcha"));
        response.headers.emplace_back("bxpunish", "1");
        return response;
    }
    // The slider markup ids (nc_1_n1t, nc_1_n1z, nc_1_verify) must match those that sliderStyle
    // and sliderScript look up, or the drag does nothing.
    HttpResponse response =
        answer("text/html;charset=UTF-8",
               "<!DOCTYPE html>\n<html>\n<head>\n<meta "
               "charset=\"utf-8\">\n<title>验证码拦截</title>\n" +
                   std::string(sliderStyle) +
                   "</head>\n<body>\n<div id=\"baxia-punish\">\n"
                   "<punish-component id=\"punish\"></punish-component>\n"
                   "<div class=\"warnning-text\">亲，请拖动下方滑块完成验证</div>\n"
                   "<div id=\"nocaptcha\" class=\"nc-container\" data-nc-idx=\"1\">\n"
                   "<div id=\"nc_1_wrapper\" class=\"nc_wrapper\"><div id=\"nc_1_n1t\" class=\"nc_scale\">"
                   "<span id=\"nc_1_n1z\" class=\"nc_iconfont btn_slide\">&#xe620;</span>"
                   "<div class=\"scale_text slidetounlock\"><span "
                   "class=\"nc-lang-cnt\">请按住滑块，拖动到最右边</span></div>"
                   "</div></div>\n</div>\n"
                   "<script>window._config_ = {\"action\":\"captcha\",\"pp\":{},\"uuid\":\"" +
                   uuid + "\",\"url\":\"" + checkUrl(target, "captcha", data) + "\",\"NCAPPKEY\":\"X82Y__" +
                   hex(hashText(host)).substr(0, 8) + "\"};</script>\n" +
                   "<form id=\"nc_1_verify\" method=\"post\" action=\"" + verifyPath +
                   "\"><input type=\"hidden\" name=\"x5secdata\" value=\"" +
                   queryValueOf(checkUrl(target, "captcha", data)) + "\"></form>\n" +
                   std::string(sliderScript) + "</div>\n</body>\n</html>\n<!--rgv587_flag:sm-->");
    response.headers.emplace_back("bxpunish", "1");
    response.headers.emplace_back("bxuuid", uuid);
    return response;
}

// Unlike the slider check, the refusal adds no bxpunish or bxuuid header and offers no form to
// post.
HttpResponse refusalAnswer(const std::string& host, const std::string& target, bool itemDetail) {
    // The JSON's x5secdata equals checkData(target, true), the same value an item-detail slider
    // check would carry.
    if (itemDetail)
        return answer("application/json;charset=UTF-8",
                      detailAnswer("http://" + host + "/deny_h5.html?x5secdata=" + hex(hashText(target)) +
                                   "&action=deny"));
    return answer(
        "text/html;charset=UTF-8",
        "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>访问被拒绝</title>\n</head>\n"
        "<body>\n<div class=\"warnning-text\">很抱歉，您的访问被拒绝，请稍后再试。</div>\n"
        "<script>window._config_ = {\"action\":\"deny\",\"url\":\"" +
            checkUrl(target, "deny", checkData(target, false)) + "\"};</script>\n</body>\n</html>\n");
}

// The x5secdata is the 32-digit form of checkData, as in refusalAnswer's page.
std::string denyTemplateAddress(const std::string& domain, const std::string& target) {
    return "http://bixi.alicdn." + domain + punishTemplatePath + "?x5secdata=" + checkData(target, false) +
           "&x5step=2&action=deny";
}

bool isPunishTemplateAddress(const std::string& hostName, const std::string& domainName,
                             const std::string& path) {
    // The host must match exactly, while any path under "/punish/" passes, not only
    // punishTemplatePath.
    return hostName == "bixi.alicdn." + domainName && path.starts_with("/punish/");
}

HttpResponse denyTemplateAnswer(const std::string& host, const std::string& target) {
    // The uuid uses a different constant from the slider check's, so the two pages for one host
    // and target do not share it.
    const std::string uuid = hex(mixBits(hashText(host + target) ^ 0xde1));
    HttpResponse response = answer(
        "text/html;charset=UTF-8",
        "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>验证码拦截</title>\n</head>\n"
        "<body>\n<div id=\"baxia-punish\">\n<punish-component id=\"punish\"></punish-component>\n"
        "<div class=\"warnning-text\">很抱歉，您的访问被拒绝，请稍后再试。</div>\n</div>\n"
        "<script>window._config_ = {\"action\":\"deny\",\"pp\":{},\"uuid\":\"" +
            uuid + "\",\"url\":\"" + inertTarget(target) +
            "\"};</script>\n</body>\n</html>\n<!--rgv587_flag:sm-->");
    response.headers.emplace_back("bxpunish", "1");
    response.headers.emplace_back("bxuuid", uuid);
    return response;
}

// The redirect has no body; the return address goes through percentEncode before it becomes the
// redirectURL value.
HttpResponse signInWallAnswer(const std::string& domain, const std::string& address) {
    HttpResponse response;
    response.status = 302;
    response.headers.emplace_back("Content-Type", "text/html;charset=UTF-8");
    response.headers.emplace_back(
        "Location", "http://login." + domain + "/member/login.jhtml?redirectURL=" + percentEncode(address));
    return response;
}

} // namespace velmora::market
