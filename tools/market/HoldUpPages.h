#pragma once

#include "market/HttpMessage.h"

#include <string>

namespace velmora::market {

// What the marketplace's anti-bot front answers instead of the content: HTTP 200 pages (JSON for
// the mobile endpoints) that only their markers tell from content.

/// The slider check for a request to host + target: headers bxpunish and bxuuid, a page with the
/// punish component, its config object (action "captcha", the check's url) and the rgv587 comment;
/// for the mobile item detail, its FAIL_SYS_USER_VALIDATE answer.
HttpResponse sliderCheckAnswer(const std::string& host, const std::string& target, bool itemDetail);

/// The refusal ("deny") for a request to host + target; for the item detail, its JSON form.
HttpResponse refusalAnswer(const std::string& host, const std::string& target, bool itemDetail);

/// The sign-in wall: a redirect to the login page, which returns to `address` once signed in.
HttpResponse signInWallAnswer(const std::string& domain, const std::string& address);

/// True for the address of a slider check itself (".../_____tmd_____/punish?...").
bool isCheckAddress(const std::string& target);

} // namespace velmora::market
