#pragma once

namespace velmora {

class MainWindow;

/// The handler of the save button: asks for a file and a format, then writes the table's complete
/// rows as they stand, in the order and with the columns shown, also during a run. A failure is shown
/// in a message box and leaves the file that was there before untouched; a success is written to the
/// activity log. True when the rows were saved. UI thread only.
bool saveData(MainWindow& window);

} // namespace velmora
