#pragma once

#include "http/CookieStore.h"

#include <QString>

#include <vector>

namespace velmora {

/// The cookies that the browser pane's profile in `folder` keeps on disk and has not seen lapse:
/// those with an expiry date still to come. Empty when there is none, or no readable cookie database.
std::vector<Cookie> keptCookies(const QString& folder);

} // namespace velmora
