#pragma once

#include "app/WindowBridge.h"
#include "collectors/RunSink.h"

#include <functional>
#include <memory>
#include <mutex>
#include <variant>
#include <vector>

namespace velmora {

/// The window as one run's listener. What the run tells is queued for the UI thread and the run goes
/// on at once: the UI thread takes everything queued since it last looked in one go, in order, rows
/// found one after another entering the table as one batch. Whatever reaches the UI thread after the
/// run's token was cancelled is dropped, so nothing of a stopped run shows.
class WindowSink : public RunSink {
public:
    WindowSink(std::shared_ptr<WindowBridge> bridge, std::shared_ptr<const CancelToken> token);

    void rowsCleared() override;
    void rowFound(const ResultRow& row) override;
    void salesKnown(int number, const Text& figure) override;
    void pageStarted(int page, int pages) override;
    void pageDone(int page, int pages) override;
    void logLine(const Text& message) override;
    void statusChanged(const Text& status) override;
    void personNeeded(const Text& address) override;
    void paneWanted() override;
    void paneNoLongerWanted() override;

private:
    using Operation = std::function<void(WindowControls&)>;
    /// What waits for the UI thread: a row found, or anything else done to the window.
    using Queued = std::variant<ResultRow, Operation>;
    struct Queue {
        std::mutex mutex;
        std::vector<Queued> items;
    };

    void enqueue(Queued item);
    /// On the UI thread: carries out everything queued so far.
    static void drain(Queue& queue, WindowControls& window);

    std::shared_ptr<WindowBridge> bridge_;
    std::shared_ptr<const CancelToken> token_;
    std::shared_ptr<Queue> queue_ = std::make_shared<Queue>();
};

} // namespace velmora
