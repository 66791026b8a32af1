#pragma once

#include "market/HttpMessage.h"

#include <string>

namespace velmora::market {

// What the marketplace's anti-bot front answers instead of the content: HTTP 200 pages (JSON for
// the mobile endpoints) that only their markers tell from content.

/// The slider check for a request to host + target: headers bxpunish and bxuuid, a page with the
/// punish component, its config object (action "captcha", the check's url) and the rgv587 comment;
/// for the mobile item detail, its FAIL_SYS_USER_VALIDATE answer. The check carries `x5secdata`, or
/// when that is empty the request's own checkData.
HttpResponse sliderCheckAnswer(const std::string& host, const std::string& target, bool itemDetail,
                               const std::string& x5secdata = {});

/// The refusal ("deny") for a request to host + target; for the item detail, its JSON form.
HttpResponse refusalAnswer(const std::string& host, const std::string& target, bool itemDetail);

/// The address a refused data API call sends the page to: the punish template's page on bixi.alicdn.D, with
/// `action=deny`.
std::string denyTemplateAddress(const std::string& domain, const std::string& target);

/// True for an address on the punish template's host (bixi.alicdn.D/punish/...).
bool isPunishTemplateAddress(const std::string& hostName, const std::string& domainName,
                             const std::string& path);

/// The punish template's page for a refusal: the slider check's marks (`#baxia-punish`, the punish component)
/// and its title, but `"action":"deny"`, the refusal's words and no slider to drag.
HttpResponse denyTemplateAnswer(const std::string& host, const std::string& target);

/// The sign-in wall: a redirect to the login page, which returns to `address` once signed in.
HttpResponse signInWallAnswer(const std::string& domain, const std::string& address);

/// True for the address of a slider check itself (".../_____tmd_____/punish?...").
bool isCheckAddress(const std::string& target);

/// The x5secdata that the check for a request to target carries.
std::string checkData(const std::string& target, bool itemDetail);

/// The x5secdata of the n-th slider of a rule that gives each slider its own.
std::string sliderDataOf(int serial);

/// True for the address the check's page posts to once the slider was dragged to its end
/// (".../_____tmd_____/verify").
bool isVerifyAddress(const std::string& target);

/// The x5sec value that solving the check with `x5secdata` sets: hex-encoded JSON, as the
/// marketplace's is.
std::string clearanceValue(const std::string& x5secdata);

/// The answer to a solved check: sets x5sec (hex-encoded JSON, as the marketplace's is) for every
/// host under domainName and sends the browser back to `returnAddress`.
HttpResponse clearedCheckAnswer(const std::string& domainName, const std::string& x5secdata,
                                const std::string& returnAddress);

} // namespace velmora::market
