#pragma once

#include <QString>

#include <memory>

class QWebEngineProfile;

namespace velmora {

/// Where the browser pane keeps its profile: $XDG_DATA_HOME/velmora/browser, or
/// ~/.local/share/velmora/browser when the variable is unset or not an absolute path.
QString defaultBrowserFolder();

/// The pane's named, persistent profile in `folder`, which it creates readable by its owner only:
/// cookies with an expiry date outlive the program there, session cookies do not.
std::unique_ptr<QWebEngineProfile> makePaneProfile(const QString& folder);

} // namespace velmora
