#include "app/MainWindow.h"

#include "app/BrowserPage.h"
#include "app/FileDialogComponent.h"
#include "app/IntegerKeyFilter.h"
#include "app/ResultTable.h"
#include "app/ResultTableModel.h"
#include "app/WindowBridge.h"
#include "app/appIcon.h"
#include "app/browserModeSwitch.h"
#include "app/shownRows.h"
#include "app/windowLayout.h"
#include "app/windowSettings.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QTableView>
#include <QTextCursor>
#include <QTimer>
#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWindow>

#include <algorithm>
#include <array>
#include <chrono>
#include <utility>

namespace velmora {

namespace {

constexpr Qt::WindowFlags kFrame = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;

const QColor kBlue(0, 0, 255);
const QColor kRed(255, 0, 0);

// The status label gives up the right part of its row to 退出登录, the one place in the form with
// room for a button; its longest text, "100/100 _ 数量：4400", takes some 140 pixels.
constexpr int kStatusWidth = 170;
// How long an uncovered pane waits for the page a run asks for before it shows its start page.
constexpr std::chrono::milliseconds kStartPagePatience{300};

// How long a worker's changes may wait to be drawn: short enough to look live, long enough that a
// burst of calls costs one repaint instead of one each.
constexpr std::chrono::milliseconds kRepaintHold{40};

// The lowest and the rightmost edge of the form's controls (历史, the table and the log), with a
// margin: a window system whose title bar is taller than the form allowed for would otherwise cut 历史
// off. The form leaves a narrow margin on the right, which a frame of up to 4 pixels a side keeps.
constexpr int kFormBottom = 599 + 8;
constexpr int kFormRight = 528 + 3;

// Height the window gains goes to the table until it shows this many pixels more, then to the log:
// the rows are what the user came for, and the log needs only its last lines.
constexpr int kTableGrowth = 400;

template <class Control> Control* place(QWidget* window, const QString& name, const QRect& where) {
    auto* control = new Control(window);
    control->setObjectName(name);
    control->setGeometry(where);
    return control;
}

FileDialogComponent* fileDialogComponent(QObject* window) {
    auto* component = new FileDialogComponent(window);
    component->setObjectName(QStringLiteral("通用对话框_txt"));
    return component;
}

QTableView* makeResultTable(QWidget* window) {
    auto* table = place<QTableView>(window, QStringLiteral("超级列表框2shop"), {8, 72, 520, 208});
    setUpResultTable(*table);
    return table;
}

void colourText(QWidget* control, const QColor& colour) {
    QPalette palette = control->palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::ButtonText, colour);
    control->setPalette(palette);
}

void setUpLabel(QLabel* label, const QString& text) {
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
}

} // namespace

MainWindow::MainWindow(const QString& browserStartAddress, PaneProfileSource paneProfile)
    : QWidget(nullptr, kFrame), fileDialog_(fileDialogComponent(this)),
      filterCheck_(place<QCheckBox>(this, QStringLiteral("选择框2shop"), {450, 43, 72, 19})),
      filterWordBox_(place<QLineEdit>(this, QStringLiteral("编辑框_过滤词"), {416, 16, 104, 20})),
      filterWordLabel_(place<QLabel>(this, QStringLiteral("标签2"), {368, 17, 48, 16})),
      saveButton_(place<QPushButton>(this, QStringLiteral("按钮1"), {406, 281, 114, 31})),
      panePlace_(place<QWidget>(this, QStringLiteral("超文本浏览框1"), {560, 32, 696, 464})),
      statusLabel_(place<QLabel>(this, QStringLiteral("标签"), {8, 281, kStatusWidth, 24})),
      logBox_(place<QPlainTextEdit>(this, QStringLiteral("编辑框2shop"), {8, 313, 520, 248})),
      tmallOnlyCheck_(place<QCheckBox>(this, QStringLiteral("选择框1shop"), {362, 43, 80, 19})),
      startButton_(place<QPushButton>(this, QStringLiteral("按钮_开始_结束"), {288, 281, 96, 31})),
      keywordBox_(place<QLineEdit>(this, QStringLiteral("编辑框_关键字"), {56, 16, 296, 20})),
      keywordLabel_(place<QLabel>(this, QStringLiteral("标签1"), {8, 16, 48, 20})),
      defaultSortButton_(place<QRadioButton>(this, QStringLiteral("单选框1"), {9, 42, 48, 20})),
      salesSortButton_(place<QRadioButton>(this, QStringLiteral("单选框2"), {57, 42, 48, 20})),
      priceLabel_(place<QLabel>(this, QStringLiteral("标签6"), {109, 43, 49, 17})),
      priceLowBox_(place<QLineEdit>(this, QStringLiteral("编辑框_低"), {166, 42, 32, 20})),
      priceDashLabel_(place<QLabel>(this, QStringLiteral("标签5"), {206, 42, 8, 20})),
      priceHighBox_(place<QLineEdit>(this, QStringLiteral("编辑框_高"), {219, 42, 32, 20})),
      pagesLabel_(place<QLabel>(this, QStringLiteral("标签9"), {256, 43, 56, 16})),
      pagesBox_(place<QLineEdit>(this, QStringLiteral("编辑框1页数"), {319, 41, 33, 21})),
      resultTable_(makeResultTable(this)),
      signOutButton_(place<QPushButton>(this, QStringLiteral("按钮_退出登录"), {186, 281, 80, 31})),
      historyButton_(place<QPushButton>(this, QStringLiteral("按钮_历史"), {406, 568, 114, 31})),
      browserModeCheck_(browserModeSwitch(this)), browserStartAddress_(browserStartAddress),
      paneProfile_(std::move(paneProfile)), results_(&resultModelOf(*resultTable_)),
      bridge_(std::make_shared<WindowBridge>(*this, *this)) {
    setWindowTitle(QStringLiteral("Velmora"));
    setWindowIcon(appIcon());
    setUpControls();
    applyOpeningSize();

    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &QWidget::close);
    connect(startButton_, &QPushButton::clicked, this, &MainWindow::startOrStopPressed);
    connect(defaultSortButton_, &QRadioButton::clicked, this, &MainWindow::defaultSortChosen);
    connect(salesSortButton_, &QRadioButton::clicked, this, &MainWindow::salesSortChosen);
    connect(signOutButton_, &QPushButton::clicked, this, &MainWindow::signOutPressed);
    connect(saveButton_, &QPushButton::clicked, this, &MainWindow::savePressed);
    connect(historyButton_, &QPushButton::clicked, this, &MainWindow::historyPressed);
}

MainWindow::~MainWindow() {
    bridge_->detach();
}

void MainWindow::setUpControls() {
    filterCheck_->setText(QStringLiteral("过滤词"));
    colourText(filterCheck_, kBlue);
    filterWordBox_->setText(QStringLiteral("taobao"));
    setUpLabel(filterWordLabel_, QStringLiteral("过滤词："));
    colourText(filterWordLabel_, kBlue);
    saveButton_->setText(QStringLiteral("保存数据"));

    // Until the pane is made its place shows nothing: the window's own background.
    auto* paneLayout = new QHBoxLayout(panePlace_);
    paneLayout->setContentsMargins(0, 0, 0, 0);

    setUpLabel(statusLabel_, {});
    colourText(statusLabel_, kRed);
    QFont statusFont;
    statusFont.setFamilies({QStringLiteral("微软雅黑"), QStringLiteral("Noto Sans CJK SC")});
    statusFont.setPixelSize(14);
    statusFont.setBold(true);
    statusLabel_->setFont(statusFont);

    logBox_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Appended lines would otherwise pile up in the undo history for the life of the program.
    logBox_->setUndoRedoEnabled(false);

    tmallOnlyCheck_->setText(QStringLiteral("只采集天猫"));
    colourText(tmallOnlyCheck_, kRed);
    startButton_->setText(QStringLiteral("采集"));
    setUpLabel(keywordLabel_, QStringLiteral("关键字："));
    defaultSortButton_->setText(QStringLiteral("综合"));
    defaultSortButton_->setChecked(true);
    salesSortButton_->setText(QStringLiteral("销量"));
    setUpLabel(priceLabel_, QStringLiteral("价格区间"));
    setUpLabel(priceDashLabel_, QStringLiteral("-"));
    setUpLabel(pagesLabel_, QStringLiteral("采集页数："));
    pagesBox_->setText(QStringLiteral("10"));
    signOutButton_->setText(QStringLiteral("退出登录"));

    auto* integerKeys = new IntegerKeyFilter(this);
    integerKeys->guard(*priceLowBox_);
    integerKeys->guard(*priceHighBox_);

    historyButton_->setText(QStringLiteral("历史"));
}

QWebEngineView& MainWindow::pane() {
    if (pane_ == nullptr) {
        // Most starts never show the pane: the engine and its processes start only now.
        pane_ = new QWebEngineView(panePlace_);
        pane_->setPage(new BrowserPage(&paneProfile_(), pane_));
        panePlace_->layout()->addWidget(pane_);
        emit paneMade(*pane_);
    }
    return *pane_;
}

QWebEngineView& MainWindow::drivenPane() {
    paneAsked_ = true;
    return pane();
}

void MainWindow::loadStartAddressOnFirstShowing() {
    if (!paneUncovered() || paneAsked_) {
        return;
    }
    // A run that uncovers the pane asks for its own page a moment later (a hand-off's address, a
    // browser run's first result page). A start page loading meanwhile, in an engine only just
    // started, could commit after that page was asked for and take its place: it loads only when
    // nothing has been asked by then.
    QTimer::singleShot(kStartPagePatience, this, [this] {
        if (paneUncovered() && !paneAsked_) {
            paneAsked_ = true;
            pane().setUrl(QUrl(browserStartAddress_));
        }
    });
}

void MainWindow::restPane() {
    if (pane_ == nullptr) {
        return;
    }
    // Out of sight the pane's page is of no use, yet the engine would keep it, and the pages before
    // it for going back, until the next run: on a blank page it holds nothing of the last run. The
    // history goes once the blank page is the current one.
    QWebEnginePage* page = pane_->page();
    connect(
        page, &QWebEnginePage::loadFinished, this, [page] { page->history()->clear(); },
        Qt::SingleShotConnection);
    page->setUrl(QUrl(QStringLiteral("about:blank")));
}

void MainWindow::showCentred() {
    centredAt_ = centredPosition();
    move(centredAt_);
    show();
}

QPoint MainWindow::centredPosition() const {
    const QRect screenArea = screen()->availableGeometry();
    const QSize outer = size().grownBy(frame_);
    return screenArea.topLeft() +
           QPoint((screenArea.width() - outer.width()) / 2, (screenArea.height() - outer.height()) / 2);
}

QSize MainWindow::formSize() const {
    return {std::max(kOuterWidth - frame_.left() - frame_.right(), kFormRight),
            std::max(kOuterHeight - frame_.top() - frame_.bottom(), kFormBottom)};
}

QSize MainWindow::openingSize() const {
    const QSize form = formSize();
    const std::optional<QSize> chosen = chosenWindowSize();
    if (!chosen) {
        return form;
    }
    // A size kept from a larger screen is cut to this one's, but never below the form's.
    const QSize room = screen()->availableGeometry().size().shrunkBy(frame_);
    return chosen->boundedTo(room).expandedTo(form);
}

void MainWindow::applyOpeningSize() {
    frame_ = windowHandle() != nullptr ? windowHandle()->frameMargins() : QMargins();
    setMinimumSize(formSize());
    openedAt_ = openingSize();
    chosenWidth_ = openedAt_.width();
    resize(openedAt_);
    layOut();
}

bool MainWindow::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    const QEvent::Type type = event->type();
    if ((type == QEvent::Show || type == QEvent::Move || type == QEvent::Resize) &&
        windowHandle() != nullptr && windowHandle()->frameMargins() != frame_) {
        // The window system tells the frame only once the window is shown: a window still at the size
        // it opened with takes it anew with the frame known, and one still where it started is
        // centred anew.
        const bool stillCentred = pos() == centredAt_;
        if (size() == openedAt_ && requestedWidth_ == kOuterWidth) {
            applyOpeningSize();
        } else {
            frame_ = windowHandle()->frameMargins();
            setMinimumSize(formSize());
        }
        if (stillCentred) {
            centredAt_ = centredPosition();
            move(centredAt_);
        }
    }
    return handled;
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layOut();
}

void MainWindow::layOut() {
    const QSize form = formSize();
    const int paneExtra = requestedWidth_ - kOuterWidth;
    const WidthShare share = shareWidth(width(), chosenWidth_, form.width(), paneExtra);
    if (!paneUncovered()) {
        // Only the user widens the form's part while the pane is out of sight.
        chosenWidth_ = share.form;
    }
    const int dx = share.form - form.width();
    const int dy = std::max(0, height() - form.height());
    const int tableDy = std::min(dy, kTableGrowth);
    const int logDy = dy - tableDy;

    resultTable_->setGeometry(8, 72, 520 + dx, 208 + tableDy);
    statusLabel_->setGeometry(8, 281 + tableDy, kStatusWidth, 24);
    signOutButton_->setGeometry(186, 281 + tableDy, 80, 31);
    startButton_->setGeometry(288, 281 + tableDy, 96, 31);
    saveButton_->setGeometry(406 + dx, 281 + tableDy, 114, 31);
    logBox_->setGeometry(8, 313 + tableDy, 520 + dx, 248 + logDy);
    historyButton_->setGeometry(406 + dx, 568 + dy, 114, 31);
    browserModeCheck_->move(8, 570 + dy);
    panePlace_->setGeometry(560 + dx, 32, share.pane, 464 + dy);
}

bool MainWindow::paneUncovered() const {
    return requestedWidth_ - kOuterWidth > kPaneGap;
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // The size the user gave the window is kept for the next start; the pane's width is not theirs.
    const QSize chosen(chosenWidth_, height());
    setChosenWindowSize(chosen == formSize() ? std::nullopt : std::optional(chosen));
    emit closing();
    event->accept();
}

void MainWindow::clearRows() {
    results_->clearRows();
}

int MainWindow::rowCount() const {
    return results_->rowCount();
}

int MainWindow::appendRow(const QString& number) {
    return results_->appendRow(number);
}

void MainWindow::setCell(int row, int column, const QString& text) {
    results_->setCell(row, column, text);
}

void MainWindow::appendRows(const std::vector<ResultRow>& rows) {
    results_->appendRows(rows);
}

void MainWindow::completeRow(const QString& number, const QString& monthlySales) {
    results_->completeRow(number, monthlySales);
}

void MainWindow::setStatusText(const QString& text) {
    statusLabel_->setText(text);
}

void MainWindow::setBrowserAddress(const QString& address) {
    paneAsked_ = true;
    pane().setUrl(QUrl(address));
}

void MainWindow::setWindowWidth(int width) {
    const bool widening = width > requestedWidth_;
    const bool narrowing = width < requestedWidth_;
    if (widening && !placeBeforeWidening_) {
        placeBeforeWidening_ = pos();
    }
    requestedWidth_ = width;
    const QRect area = screen()->availableGeometry();
    const int client = widenedWidth(chosenWidth_, width - kOuterWidth,
                                    area.width() - frame_.left() - frame_.right(), formSize().width());
    resize(client, height());
    // Asked again for the width it has, the window gets no resize event, but the pane may come or go.
    layOut();
    loadStartAddressOnFirstShowing();
    if (narrowing && !paneUncovered()) {
        restPane();
    }
    if (widening) {
        // The browser pane is the right part of the window: beyond the screen's edge nobody can use it.
        const int outer = client + frame_.left() + frame_.right();
        const int left = std::max(area.left(), std::min(pos().x(), area.left() + area.width() - outer));
        move(left, pos().y());
    } else if (narrowing && placeBeforeWidening_) {
        // Only a narrowing returns the window: a run that asks again for the width it has (a browser
        // run whose page then shows a sign-in) leaves the widened window where it is.
        move(*std::exchange(placeBeforeWidening_, std::nullopt));
    }
}

void MainWindow::holdRepaintsBriefly() {
    if (repaintsHeld_) {
        return;
    }
    repaintsHeld_ = true;
    const std::array<QWidget*, 3> shown = {resultTable_, statusLabel_, logBox_};
    for (QWidget* widget : shown) {
        widget->setUpdatesEnabled(false);
    }
    QTimer::singleShot(kRepaintHold, this, [this, shown] {
        for (QWidget* widget : shown) {
            widget->setUpdatesEnabled(true);
        }
        repaintsHeld_ = false;
    });
}

QLineEdit* MainWindow::inputBox(RunInput input) const {
    switch (input) {
    case RunInput::keyword:
        return keywordBox_;
    case RunInput::filterWord:
        return filterWordBox_;
    case RunInput::priceLow:
        return priceLowBox_;
    case RunInput::priceHigh:
        return priceHighBox_;
    case RunInput::pages:
        break;
    }
    return pagesBox_;
}

QCheckBox* MainWindow::switchBox(RunSwitch box) const {
    switch (box) {
    case RunSwitch::filter:
        return filterCheck_;
    case RunSwitch::tmallOnly:
        return tmallOnlyCheck_;
    case RunSwitch::browserMode:
        break;
    }
    return browserModeCheck_;
}

QPushButton* MainWindow::button(WindowButton button) const {
    switch (button) {
    case WindowButton::startStop:
        return startButton_;
    case WindowButton::save:
        return saveButton_;
    case WindowButton::signOut:
        return signOutButton_;
    case WindowButton::history:
        break;
    }
    return historyButton_;
}

QString MainWindow::inputText(RunInput input) const {
    return inputBox(input)->text();
}

bool MainWindow::isTicked(RunSwitch box) const {
    return switchBox(box)->isChecked();
}

void MainWindow::setInputEnabled(RunInput input, bool enabled) {
    inputBox(input)->setEnabled(enabled);
}

void MainWindow::setSwitchEnabled(RunSwitch box, bool enabled) {
    switchBox(box)->setEnabled(enabled);
}

QString MainWindow::caption(WindowButton which) const {
    return button(which)->text();
}

void MainWindow::setCaption(WindowButton which, const QString& caption) {
    button(which)->setText(caption);
}

QString MainWindow::logText() const {
    return logBox_->toPlainText();
}

void MainWindow::appendLog(const QString& text) {
    // The line goes after everything in the box whatever the user did with the caret or the
    // selection. A line end is one paragraph break, not two.
    QString normalised = text;
    normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QTextCursor end(logBox_->document());
    end.movePosition(QTextCursor::End);
    end.insertText(normalised);
    logBox_->setTextCursor(end);
    logBox_->ensureCursorVisible();
}

} // namespace velmora
