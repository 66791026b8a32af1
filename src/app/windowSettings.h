#pragma once

#include <QSettings>
#include <QSize>
#include <QString>

#include <optional>

namespace velmora {

/// The window's settings file, $XDG_CONFIG_HOME/velmora/velmora.ini (~/.config when unset). Opened
/// where it is needed: QSettings objects are not shared between threads, and a run reads a setting on
/// its worker thread.
QSettings windowSettings();

/// Whether the window records its runs into the default store: on until the user turns it off.
bool recordsRuns();

/// Turns the recording of the window's runs on or off, for this and every later start.
void setRecordsRuns(bool on);

/// The size of the window's client area that the user last chose, the browser pane left out; nothing
/// while the user has kept the form's size.
std::optional<QSize> chosenWindowSize();

/// Keeps the size the user chose for the next start; nothing forgets it (the form's size again).
void setChosenWindowSize(std::optional<QSize> size);

/// The folder a table or a chart was last saved into; "" before the first save.
QString lastSaveFolder();

/// Keeps the folder of a save for the next save dialog, in this and every later start.
void setLastSaveFolder(const QString& folder);

} // namespace velmora
