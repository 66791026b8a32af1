#pragma once

#include "output/ResultRow.h"

#include <QString>

#include <memory>
#include <vector>

namespace velmora {

class WindowBridge;

/// A text box the user fills in before a run.
enum class RunInput { keyword, filterWord, priceLow, priceHigh, pages };

/// A tick box the user sets before a run.
enum class RunSwitch { filter, tmallOnly, browserMode };

/// A push button of the window.
enum class WindowButton { startStop, save, signOut, history };

/// What the parts below the window may do with it, without knowing the window itself: read and lock
/// a run's inputs, write the log, the table, the status label and the pane. MainWindow implements it;
/// the calls run on the UI thread (ControlOperations brings other threads' calls there).
class WindowControls {
public:
    virtual ~WindowControls() = default;

    /// The whole text of a run's input box.
    virtual QString inputText(RunInput input) const = 0;
    /// True when a run's tick box is ticked.
    virtual bool isTicked(RunSwitch box) const = 0;
    /// Enables or disables an input box; a disabled box keeps its text.
    virtual void setInputEnabled(RunInput input, bool enabled) = 0;
    /// Enables or disables a tick box; a disabled box keeps its tick.
    virtual void setSwitchEnabled(RunSwitch box, bool enabled) = 0;
    /// The button's caption.
    virtual QString caption(WindowButton button) const = 0;
    /// Gives the button a new caption.
    virtual void setCaption(WindowButton button, const QString& caption) = 0;
    /// The activity log's whole text, lines ended by "\n".
    virtual QString logText() const = 0;
    /// Inserts `text` after everything in the activity log and scrolls it into view.
    virtual void appendLog(const QString& text) = 0;

    /// Deletes every row of the result table.
    virtual void clearRows() = 0;
    /// The number of rows of the result table.
    virtual int rowCount() const = 0;
    /// Appends a row with `number` in column 0; returns its 0-based index.
    virtual int appendRow(const QString& number) = 0;
    /// Replaces the text of a cell of the result table.
    virtual void setCell(int row, int column, const QString& text) = 0;
    /// Appends rows as a run found them, their 月销量 to come with completeRow, in one insertion.
    virtual void appendRows(const std::vector<ResultRow>& rows) = 0;
    /// Writes the 月销量 of the row numbered `number` (its 序号), which completes it.
    virtual void completeRow(const QString& number, const QString& monthlySales) = 0;
    /// Replaces the text of the status label.
    virtual void setStatusText(const QString& text) = 0;
    /// Makes the browser pane load an address; returns without waiting for the page.
    virtual void setBrowserAddress(const QString& address) = 0;
    /// Changes the window's outer width, keeping its height.
    virtual void setWindowWidth(int width) = 0;
    /// Holds the repainting of what a worker changes for a moment, so that a stream of calls is
    /// shown in one repaint.
    virtual void holdRepaintsBriefly() = 0;

    /// Carries calls of other threads to the window; it outlives the window and drops them after it.
    virtual const std::shared_ptr<WindowBridge>& bridge() const = 0;
};

} // namespace velmora
