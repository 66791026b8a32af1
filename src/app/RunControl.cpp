#include "app/RunControl.h"

#include "app/CloseGuard.h"
#include "app/MainWindow.h"
#include "app/WindowSink.h"
#include "app/activityLog.h"
#include "app/qtText.h"
#include "app/windowLayout.h"

#include <QPushButton>
#include <QRadioButton>

#include <utility>
#include <variant>

namespace velmora {

RunControl::RunControl(MainWindow& window, std::shared_ptr<RunSettings> settings, WorkerEntries entries,
                       WorkerThreads::Launcher launch)
    : window_(window), bridge_(window.bridge()), controls_(bridge_), settings_(std::move(settings)),
      entries_(std::move(entries)), workers_(std::move(launch)) {
    connect(window.按钮_开始_结束, &QPushButton::clicked, this, &RunControl::startOrStop);
    connect(window.单选框1, &QRadioButton::clicked, this, &RunControl::sortByDefault);
    connect(window.单选框2, &QRadioButton::clicked, this, &RunControl::sortBySales);
    connect(&window, &MainWindow::closing, this, &RunControl::endWorker);
}

RunControl::~RunControl() {
    endWorker();
}

void RunControl::startOrStop() {
    const RunInputs inputs = readInputs();
    applyFilterInputs(inputs, *settings_);

    const RunCheck check = checkRunInputs(inputs);
    if (const Text* refusal = std::get_if<Text>(&check)) {
        controls_.showMessage(*refusal);
        return;
    }

    if (runGoing()) {
        stopSteps();
    } else if (mayLoseRows(window_, QStringLiteral("采集的数据还没有保存。开始新的采集前保存吗？"))) {
        // A new run clears the table: the rows of the last one are saved first, or let go knowingly.
        startSteps(std::get<RunPlan>(check));
    }
}

RunInputs RunControl::readInputs() {
    RunInputs inputs;
    inputs.filterTicked = controls_.isTicked(&MainWindow::选择框2shop);
    inputs.filterWord = controls_.readText(&MainWindow::编辑框_过滤词);
    inputs.keyword = controls_.readText(&MainWindow::编辑框_关键字);
    inputs.priceLow = controls_.readText(&MainWindow::编辑框_低);
    inputs.priceHigh = controls_.readText(&MainWindow::编辑框_高);
    inputs.pages = controls_.readText(&MainWindow::编辑框1页数);
    inputs.tmallOnly = controls_.isTicked(&MainWindow::选择框1shop);
    return inputs;
}

void RunControl::startSteps(const RunPlan& plan) {
    runToken_ = std::make_shared<CancelToken>();

    controls_.setEnabled(&MainWindow::编辑框_关键字, false);
    controls_.setEnabled(&MainWindow::编辑框_低, false);
    controls_.setEnabled(&MainWindow::编辑框_高, false);
    const bool inBrowser = controls_.isTicked(&MainWindow::选择框_浏览器采集) && entries_.browser;
    controls_.setEnabled(&MainWindow::选择框_浏览器采集, false);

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
        return;
    }

    controls_.setCaption(&MainWindow::按钮_开始_结束, toText(QStringLiteral("停止")));
}

void RunControl::stopSteps() {
    controls_.setEnabled(&MainWindow::编辑框_关键字, true);
    controls_.setEnabled(&MainWindow::编辑框_低, true);
    controls_.setEnabled(&MainWindow::编辑框_高, true);
    controls_.setEnabled(&MainWindow::选择框_浏览器采集, true);
    // A run stopped while the pane waits for the user cannot narrow the window itself any more: its
    // calls are dropped once it is stopped.
    const bool paneWaiting = collecting() && window_.paneUncovered();
    endWorker();
    if (paneWaiting) {
        logMessage(controls_, toText(QStringLiteral("采集已停止，不再等待右侧浏览器中的操作。")));
        window_.setWindowWidth(kPlainWidth);
    }
    controls_.setCaption(&MainWindow::按钮_开始_结束, toText(QStringLiteral("采集")));
}

bool RunControl::runGoing() {
    return controls_.readCaption(&MainWindow::按钮_开始_结束) == toText(QStringLiteral("停止"));
}

void RunControl::sortByDefault() {
    settings_->setSortSuffix("");
}

void RunControl::sortBySales() {
    settings_->setSortSuffix(Text(kSalesSortSuffix));
}

bool RunControl::startWorker(const WorkerEntry& entry) {
    auto sink = std::make_shared<WindowSink>(bridge_, runToken_);
    runReturned_ = std::make_shared<std::atomic<bool>>(false);
    return workers_.start(
        [entry, sink = std::move(sink), settings = settings_, token = runToken_, returned = runReturned_] {
            CancelScope scope(token);
            if (entry) {
                entry(*sink, *settings);
            }
            returned->store(true);
        });
}

bool RunControl::collecting() const {
    return runToken_ != nullptr && !runToken_->isCancelled() && runReturned_ != nullptr &&
           !runReturned_->load();
}

void RunControl::endWorker() {
    if (runToken_ == nullptr) {
        return;
    }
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
