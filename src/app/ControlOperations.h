#pragma once

#include "app/WindowBridge.h"
#include "app/WindowControls.h"
#include "http/CancelToken.h"
#include "text/Text.h"

#include <functional>
#include <memory>

namespace velmora {

/// The operations on the window's controls, callable from any thread: each has taken effect when it
/// returns, carried out on the UI thread. Controls are named by what they are to a run, e.g.
/// `readText(RunInput::keyword)`, so a caller never touches the window itself. With a run's token,
/// every call made after the run was stopped is dropped (a dropped call answers "", false or 0).
class ControlOperations {
public:
    /// Operations through `bridge`, dropped once `token` (if any) is cancelled.
    explicit ControlOperations(std::shared_ptr<WindowBridge> bridge,
                               std::shared_ptr<const CancelToken> token = nullptr);

    /// The whole text of a run's input box.
    Text readText(RunInput input);
    /// True when a run's tick box is ticked.
    bool isTicked(RunSwitch box);
    /// Enables or disables an input box; a disabled box keeps its text.
    void setEnabled(RunInput input, bool enabled);
    /// Enables or disables a tick box; a disabled box keeps its tick.
    void setEnabled(RunSwitch box, bool enabled);
    /// The button's caption.
    Text readCaption(WindowButton button);
    /// Gives the button a new caption.
    void setCaption(WindowButton button, const Text& caption);
    /// The whole text of the activity log, lines ended by "\r\n".
    Text readLog();
    /// Inserts `text` after everything in the activity log and scrolls it into view.
    void appendLog(const Text& text);
    /// Shows a message box captioned "信息" and returns when it is closed.
    void showMessage(const Text& text);
    /// Deletes every row of the result table.
    void clearRows();
    /// The number of rows of the result table.
    int rowCount();
    /// Appends a row with `number` in column 0; its 0-based index.
    int appendRow(const Text& number);
    /// Replaces the text of a cell: column 1 to 4, or the column of an optional field (fieldColumn).
    void setCell(int row, int column, const Text& text);
    /// Replaces the text of the status label.
    void setStatusText(const Text& text);
    /// Makes the browser pane load an address; does not wait for the page.
    void setBrowserAddress(const Text& address);
    /// Changes the window's outer width, keeping its position and height.
    void setWindowWidth(int width);

private:
    void call(const std::function<void(WindowControls&)>& operation);

    std::shared_ptr<WindowBridge> bridge_;
    std::shared_ptr<const CancelToken> token_;
};

} // namespace velmora
