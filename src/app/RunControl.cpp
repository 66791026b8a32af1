#include "app/RunControl.h"

#include "app/CloseGuard.h"
#include "app/MainWindow.h"
#include "app/WindowSink.h"
#include "app/activityLog.h"
#include "app/qtText.h"
#include "app/windowLayout.h"

#include <utility>

namespace velmora {

namespace {

/// Moves `state` on to `to` if it still stands at `from`; the UI thread and the run's worker both
/// move it, each only from the states it owns.
void moveOn(std::atomic<RunState>& state, RunState from, RunState to) {
    state.compare_exchange_strong(from, to);
}

} // namespace

RunControl::RunControl(MainWindow& window, std::shared_ptr<RunSettings> settings, WorkerEntries entries,
                       WorkerThreads::Launcher launch)
    : window_(window), bridge_(window.bridge()), controls_(bridge_), settings_(std::move(settings)),
      entries_(std::move(entries)), workers_(std::move(launch)) {
    connect(&window, &MainWindow::startOrStopPressed, this, &RunControl::startOrStop);
    connect(&window, &MainWindow::defaultSortChosen, this, &RunControl::sortByDefault);
    connect(&window, &MainWindow::salesSortChosen, this, &RunControl::sortBySales);
    connect(&window, &MainWindow::closing, this, &RunControl::endWorker);
}

RunControl::~RunControl() {
    endWorker();
}

void RunControl::startOrStop() {
    const RunInputs inputs = readInputs();
    applyFilterInputs(inputs, *settings_);

    const RunCheck check = checkRunInputs(inputs);
    if (!check) {
        controls_.showMessage(check.error());
        return;
    }

    // A press ends a run the button shows as going, also one whose worker has come to its end.
    const RunState now = state();
    if (now == RunState::running || now == RunState::finished) {
        stopSteps();
    } else if (mayLoseRows(window_, QStringLiteral("采集的数据还没有保存。开始新的采集前保存吗？"))) {
        // A new run clears the table: the rows of the last one are saved first, or let go knowingly.
        startSteps(*check);
    }
}

RunInputs RunControl::readInputs() {
    RunInputs inputs;
    inputs.filterTicked = controls_.isTicked(RunSwitch::filter);
    inputs.filterWord = controls_.readText(RunInput::filterWord);
    inputs.keyword = controls_.readText(RunInput::keyword);
    inputs.priceLow = controls_.readText(RunInput::priceLow);
    inputs.priceHigh = controls_.readText(RunInput::priceHigh);
    inputs.pages = controls_.readText(RunInput::pages);
    inputs.tmallOnly = controls_.isTicked(RunSwitch::tmallOnly);
    return inputs;
}

void RunControl::startSteps(const RunPlan& plan) {
    runToken_ = std::make_shared<CancelToken>();

    controls_.setEnabled(RunInput::keyword, false);
    controls_.setEnabled(RunInput::priceLow, false);
    controls_.setEnabled(RunInput::priceHigh, false);
    const bool inBrowser = controls_.isTicked(RunSwitch::browserMode) && entries_.browser;
    controls_.setEnabled(RunSwitch::browserMode, false);

    applyRunPlan(plan, *settings_);
    // What the last run counted is no count of this one, which may first wait for a sign-in.
    controls_.setStatusText({});
    logMessage(controls_, runStartMessage(plan.mode));
    // Browser mode reads a keyword search; a shop address is walked as ever.
    const WorkerEntry& entry = plan.mode == RunMode::Shop ? entries_.shop
                               : inBrowser                ? entries_.browser
                                                          : entries_.keyword;
    if (!startWorker(entry)) {
        // With no worker nothing would ever end the run: the button would read 停止 over nothing.
        logMessage(controls_, toText(QStringLiteral("无法启动采集线程，采集已停止！")));
        stopSteps();
        // No worker will return to end the stopping: the run is over now.
        state_->store(RunState::idle);
        return;
    }

    showState();
}

void RunControl::stopSteps() {
    controls_.setEnabled(RunInput::keyword, true);
    controls_.setEnabled(RunInput::priceLow, true);
    controls_.setEnabled(RunInput::priceHigh, true);
    controls_.setEnabled(RunSwitch::browserMode, true);
    // A run stopped while the pane waits for the user cannot narrow the window itself any more: its
    // calls are dropped once it is stopped.
    const bool paneWaiting = collecting() && window_.paneUncovered();
    endWorker();
    if (state_ != nullptr) {
        // A run that came to its end by itself is over once the button is pressed.
        moveOn(*state_, RunState::finished, RunState::idle);
    }
    if (paneWaiting) {
        logMessage(controls_, toText(QStringLiteral("采集已停止，不再等待右侧浏览器中的操作。")));
        window_.setWindowWidth(kPlainWidth);
    }
    showState();
}

void RunControl::showState() {
    const RunState now = state();
    const bool going = now == RunState::running || now == RunState::finished;
    controls_.setCaption(WindowButton::startStop,
                         toText(going ? QStringLiteral("停止") : QStringLiteral("采集")));
}

RunState RunControl::state() const {
    return state_ != nullptr ? state_->load() : RunState::idle;
}

void RunControl::sortByDefault() {
    settings_->setBySales(false);
}

void RunControl::sortBySales() {
    settings_->setBySales(true);
}

bool RunControl::startWorker(const WorkerEntry& entry) {
    auto sink = std::make_shared<WindowSink>(bridge_, runToken_);
    state_ = std::make_shared<std::atomic<RunState>>(RunState::running);
    return workers_.start(
        [entry, sink = std::move(sink), settings = settings_, token = runToken_, state = state_] {
            CancelScope scope(token);
            if (entry) {
                entry(*sink, *settings);
            }
            // Come to its end by itself, the run waits for the button; told to end, it is over now.
            moveOn(*state, RunState::running, RunState::finished);
            moveOn(*state, RunState::stopping, RunState::idle);
        });
}

bool RunControl::collecting() const {
    return state() == RunState::running;
}

void RunControl::endWorker() {
    if (runToken_ == nullptr) {
        return;
    }
    moveOn(*state_, RunState::running, RunState::stopping);
    // The worker is not waited for: its HTTP exchange and pause end on the token, its waiting call
    // on the window returns at once, and the window drops whatever it asks for from now on.
    runToken_->cancel();
    bridge_->wakeCallers();
}

bool RunControl::shutdown(std::chrono::milliseconds bound) {
    endWorker();
    return workers_.joinAll(bound);
}

} // namespace velmora
