/*
 * Turns a run's reports into work for the window without holding up the run. Each report becomes
 * either a found row or an operation on WindowControls, and is appended under a mutex to a queue
 * shared with the UI thread. Only the item that finds the queue empty posts a drain through the
 * bridge, so everything added before the UI thread gets to it rides on that one posting. The drain
 * swaps the queue out and runs the items in order, handing each stretch of consecutive rows to
 * appendRows as one batch. Reports made after the token is cancelled are never queued.
 */
#include "app/WindowSink.h"

#include "app/WindowControls.h"
#include "app/qtText.h"
#include "app/windowLayout.h"
#include "collectors/logLine.h"

#include <utility>

namespace velmora {

WindowSink::WindowSink(std::shared_ptr<WindowBridge> bridge, std::shared_ptr<const CancelToken> token)
    : bridge_(std::move(bridge)), token_(std::move(token)) {}

void WindowSink::rowsCleared() {
    enqueue(Operation([](WindowControls& window) { window.clearRows(); }));
}

void WindowSink::rowFound(const ResultRow& row) {
    enqueue(row);
}

// Both values are turned into QStrings here, on the run's thread, so the lambda carries only what
// completeRow takes.
void WindowSink::salesKnown(int number, const Text& figure) {
    enqueue(Operation([number = QString::number(number), figure = toQString(figure)](WindowControls& window) {
        window.completeRow(number, figure);
    }));
}

// Page progress has no place in the window, so both calls are ignored.
void WindowSink::pageStarted(int, int) {}

void WindowSink::pageDone(int, int) {}

void WindowSink::logLine(const Text& message) {
    // Stamped now, on the run's thread: the time the line is written, not the time it is shown.
    enqueue(Operation([line = toQString(velmora::logLine(message) + "\r\n")](WindowControls& window) {
        window.appendLog(line);
    }));
}

void WindowSink::statusChanged(const Text& status) {
    enqueue(
        Operation([status = toQString(status)](WindowControls& window) { window.setStatusText(status); }));
}

void WindowSink::personNeeded(const Text& address) {
    enqueue(Operation([address = toQString(address)](WindowControls& window) {
        // An empty address leaves the pane on its current page and only widens the window.
        if (!address.isEmpty()) {
            window.setBrowserAddress(address);
        }
        window.setWindowWidth(kPaneWidth);
    }));
}

void WindowSink::paneWanted() {
    enqueue(Operation([](WindowControls& window) { window.setWindowWidth(kPaneWidth); }));
}

void WindowSink::paneNoLongerWanted() {
    enqueue(Operation([](WindowControls& window) { window.setWindowWidth(kPlainWidth); }));
}

void WindowSink::enqueue(Queued item) {
    // A null token never drops anything; a cancelled one drops the item before it is queued.
    if (token_ && token_->isCancelled()) {
        return;
    }
    bool first = false;
    {
        std::lock_guard lock(queue_->mutex);
        // The queue is empty only when no drain is pending, or when the last drain has already
        // swapped the items out; either way a new posting is needed.
        first = queue_->items.empty();
        queue_->items.push_back(std::move(item));
    }
    // One posting takes everything queued until the UI thread comes to it.
    if (first) {
        // The lambda holds a share of the queue, so the drain can still run after this sink is
        // gone.
        bridge_->post([queue = queue_](WindowControls& window) { drain(*queue, window); }, token_);
    }
}

void WindowSink::drain(Queue& queue, WindowControls& window) {
    std::vector<Queued> items;
    {
        std::lock_guard lock(queue.mutex);
        // Swapping under the lock lets the run keep enqueueing while these items run; the next
        // item then finds the queue empty and posts a fresh drain.
        items.swap(queue.items);
    }
    std::vector<ResultRow> rows;
    for (Queued& item : items) {
        if (auto* row = std::get_if<ResultRow>(&item)) {
            rows.push_back(std::move(*row));
            continue;
        }
        // Rows found before an operation enter the table first, so the order holds: row, row,
        // salesKnown, row gives appendRows of 2, completeRow, then appendRows of 1.
        window.appendRows(rows);
        rows.clear();
        std::get<Operation>(item)(window);
    }
    // Rows queued after the last operation.
    window.appendRows(rows);
}

} // namespace velmora
