#pragma once

#include <QSettings>

namespace velmora {

/// The window's settings file, $XDG_CONFIG_HOME/velmora/velmora.conf (~/.config when unset). Opened
/// where it is needed: QSettings objects are not shared between threads, and a run reads a setting on
/// its worker thread.
QSettings windowSettings();

/// Whether the window records its runs into the default store: on until the user turns it off.
bool recordsRuns();

/// Turns the recording of the window's runs on or off, for this and every later start.
void setRecordsRuns(bool on);

} // namespace velmora
