#pragma once

namespace velmora {

// The window's one kept setting, in $XDG_CONFIG_HOME/velmora/velmora.conf.

/// Whether the window records its runs into the default store: on until the user turns it off.
bool recordsRuns();

/// Turns the recording of the window's runs on or off, for this and every later start.
void setRecordsRuns(bool on);

} // namespace velmora
