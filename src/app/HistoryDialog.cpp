/*
 * Reads the default history store and shows, for one keyword or shop picked in the combo box, a
 * sortable table of its items, a chart of the biggest movers and a summary line. showHistoryOf
 * opens the store anew and refills targets_ and the combo box. showTarget then reads one target's
 * items into model_, which the table sees through the sorted_ proxy, and keeps the chart's items
 * and PNG bytes in movers_ and chartPng_. showNothing clears all of these and shows a reason.
 * exportTable and saveChart ask the FileDialogComponent for a path and write the table in its
 * shown order, or the chart.
 */
#include "app/HistoryDialog.h"

#include "app/ChartPicture.h"
#include "app/ExternalBrowser.h"
#include "app/FileDialogComponent.h"
#include "app/HistoryTableModel.h"
#include "app/MainWindow.h"
#include "app/MessageBox.h"
#include "app/qtText.h"
#include "app/windowSettings.h"
#include "collectors/runInputs.h"
#include "collectors/userDirectories.h"
#include "history/historyChart.h"
#include "history/historyFile.h"
#include "history/historyLines.h"
#include "history/historyQuery.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QTableView>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>

namespace velmora {

namespace {

/// The columns that only runs recording a price fill: hidden while no row has a value in them.
bool isOptionalColumn(std::string_view key) {
    return key == "firstPrice" || key == "lastPrice" || key == "priceChange";
}

// Starting width in pixels of a column by its key: title 200, itemId and seller 100, keys ending
// in "Seen" (the firstSeen and lastSeen time columns) 180, any other 80.
int columnWidth(std::string_view key) {
    if (key == "title") {
        return 200;
    }
    if (key == "itemId" || key == "seller") {
        return 100;
    }
    return key.ends_with("Seen") ? 180 : 80;
}

// The control is parented to the dialog, so Qt deletes it with the dialog, and its object name is
// set to the given name.
template <class Control> Control* named(QWidget* parent, const QString& name) {
    auto* control = new Control(parent);
    control->setObjectName(name);
    return control;
}

// A filter with a shop is labelled as a shop; any other, even one with no keyword, gets the
// keyword label, with an empty name when there is no keyword.
QString shown(const HistoryFilter& target) {
    return target.shop ? QStringLiteral("店铺：") + QString::fromStdString(*target.shop)
                       : QStringLiteral("关键字：") + QString::fromStdString(target.keyword.value_or(""));
}

/// The history of what the keyword box holds: a shop's when it holds "http", as a run tells them.
HistoryFilter filterOf(const QString& target) {
    HistoryFilter filter;
    (runModeFor(toText(target)) == RunMode::Shop ? filter.shop : filter.keyword) = target.toStdString();
    return filter;
}

// Both optional fields must agree, so a keyword and a shop with the same text are different
// targets.
bool sameTarget(const HistoryFilter& a, const HistoryFilter& b) {
    return a.keyword == b.keyword && a.shop == b.shop;
}

QString unreadable(const std::string& error) {
    return QStringLiteral("无法读取历史：") + QString::fromStdString(error);
}

// encodeName gives the path in the local file name encoding Qt uses, so std::filesystem is handed
// the same bytes QFile would open.
std::filesystem::path chosenPath(const QString& path) {
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

/// The view's column titles, which head its exports as they head the table.
std::vector<std::string> shownTitles() {
    std::vector<std::string> titles;
    // One title per kHistoryKeys entry, in key order, so the titles match the model's columns one
    // for one.
    for (const std::string_view key : kHistoryKeys) {
        titles.push_back(historyColumnTitle(key).toStdString());
    }
    return titles;
}

/// The chart in the view's words.
ChartTexts chartTexts(std::size_t count) {
    // Only the first text depends on count, the number of items charted; the other three are fixed
    // labels.
    return {QStringLiteral("销量变化最大的 %1 件宝贝的月销量").arg(count).toStdString(),
            QStringLiteral("采集时间（UTC）").toStdString(), QStringLiteral("采集日期（UTC）").toStdString(),
            QStringLiteral("月销量").toStdString()};
}

/// What a file saved for `target` is named after: the keyword, or the shop's address.
QString targetText(const HistoryFilter& target) {
    return QString::fromStdString(target.shop ? *target.shop : target.keyword.value_or(""));
}

} // namespace

// The controls are made in the initializer list because the members are const pointers. files_ is
// held by reference, so the FileDialogComponent must outlive the dialog.
HistoryDialog::HistoryDialog(QWidget* parent, const FileDialogComponent& files)
    : QDialog(parent), 组合框_对象(named<QComboBox>(this, QStringLiteral("组合框_对象"))),
      选择框_记录采集(named<QCheckBox>(this, QStringLiteral("选择框_记录采集"))),
      超级列表框_历史(named<QTableView>(this, QStringLiteral("超级列表框_历史"))),
      图片框_图表(named<ChartPicture>(this, QStringLiteral("图片框_图表"))),
      标签_摘要(named<QLabel>(this, QStringLiteral("标签_摘要"))),
      按钮_导出表格(named<QPushButton>(this, QStringLiteral("按钮_导出表格"))),
      按钮_保存图表(named<QPushButton>(this, QStringLiteral("按钮_保存图表"))), files_(files),
      model_(new HistoryTableModel(this)), sorted_(new HistorySortModel(this)) {
    setObjectName(QStringLiteral("历史"));
    setWindowTitle(QStringLiteral("历史"));

    选择框_记录采集->setText(QStringLiteral("记录采集"));
    选择框_记录采集->setToolTip(
        QStringLiteral("每次采集都记录到 %1").arg(QString::fromStdString(defaultStorePath().value_or(""))));
    选择框_记录采集->setChecked(recordsRuns());
    connect(选择框_记录采集, &QCheckBox::toggled, this, [](bool on) { setRecordsRuns(on); });
    组合框_对象->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // Picking another target reads its history; showHistoryOf blocks this signal while it refills
    // the box.
    connect(组合框_对象, &QComboBox::currentIndexChanged, this, &HistoryDialog::showTarget);

    // The table sees the model only through the sort proxy, so its rows are proxy rows that
    // itemsAsShown maps back to model rows.
    sorted_->setSourceModel(model_);
    QTableView& table = *超级列表框_历史;
    table.setModel(sorted_);
    table.setSelectionBehavior(QAbstractItemView::SelectRows);
    table.setSelectionMode(QAbstractItemView::SingleSelection);
    table.setEditTriggers(QAbstractItemView::NoEditTriggers);
    table.setWordWrap(false);
    table.verticalHeader()->hide();
    // Each row's height is the font's line height plus 4 pixels.
    table.verticalHeader()->setDefaultSectionSize(table.fontMetrics().height() + 4);
    // No column is sorted until a header is clicked: the rows come in history's own order first.
    table.horizontalHeader()->setSortIndicator(-1, Qt::DescendingOrder);
    table.setSortingEnabled(true);
    for (std::size_t column = 0; column < kHistoryKeys.size(); ++column) {
        table.setColumnWidth(int(column), columnWidth(kHistoryKeys[column]));
    }
    connect(&table, &QTableView::doubleClicked, this, &HistoryDialog::openItem);

    图片框_图表->setMinimumHeight(200);
    标签_摘要->setTextFormat(Qt::PlainText);
    标签_摘要->setWordWrap(true);
    按钮_导出表格->setText(QStringLiteral("导出表格…"));
    按钮_保存图表->setText(QStringLiteral("保存图表…"));
    connect(按钮_导出表格, &QPushButton::clicked, this, &HistoryDialog::exportTable);
    connect(按钮_保存图表, &QPushButton::clicked, this, &HistoryDialog::saveChart);
    auto* close = new QPushButton(QStringLiteral("关闭"), this);
    connect(close, &QPushButton::clicked, this, &QDialog::close);

    auto* top = new QHBoxLayout;
    top->addWidget(组合框_对象, 1);
    top->addWidget(选择框_记录采集);
    auto* split = new QSplitter(Qt::Vertical, this);
    split->addWidget(超级列表框_历史);
    split->addWidget(图片框_图表);
    split->setChildrenCollapsible(false);
    // The table starts at 330 pixels and the chart at 370, and neither side can be collapsed to
    // nothing.
    split->setSizes({330, 370});
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(标签_摘要, 1);
    bottom->addWidget(按钮_导出表格);
    bottom->addWidget(按钮_保存图表);
    bottom->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(split, 1);
    layout->addLayout(bottom);
}

HistoryDialog::~HistoryDialog() = default;

void HistoryDialog::showHistoryOf(const QString& target) {
    // Resetting first means each early return below leaves no earlier store or targets behind.
    store_.reset();
    targets_.clear();
    // The combo box's signals stay blocked while quiet lives, so clearing and adding items do not
    // call showTarget. It is called once, explicitly, at the end.
    const QSignalBlocker quiet(组合框_对象);
    组合框_对象->clear();
    const std::optional<std::string> location = defaultStorePath();
    if (!location) {
        showNothing(QStringLiteral("找不到历史：HOME 与 XDG_DATA_HOME 都未设置"));
        return;
    }
    auto opened = openStoreToRead(*location);
    if (const auto* error = opened ? nullptr : &opened.error()) {
        showNothing(unreadable(*error));
        return;
    }
    // A successful open may still hold no store when none exists at the location; that is told as
    // "no history yet", not as an error.
    store_ = std::move(*opened);
    if (!store_) {
        showNothing(QStringLiteral("还没有历史：勾选“记录采集”时，每次采集都记录到 %1")
                        .arg(QString::fromStdString(*location)));
        return;
    }
    auto recorded = recordedTargets(*store_);
    if (const auto* error = recorded ? nullptr : &recorded.error()) {
        showNothing(unreadable(*error));
        return;
    }
    targets_ = std::move(*recorded);
    // With no target given, the first recorded one is shown. A target not yet recorded is put in
    // front at index 0, so the box still names it and its table comes up empty.
    std::ptrdiff_t chosen = 0;
    if (!target.isEmpty()) {
        const HistoryFilter wanted = filterOf(target);
        const auto found = std::find_if(targets_.begin(), targets_.end(), [&](const HistoryFilter& known) {
            return sameTarget(known, wanted);
        });
        if (found == targets_.end()) {
            targets_.insert(targets_.begin(), wanted);
        } else {
            chosen = found - targets_.begin();
        }
    }
    for (const HistoryFilter& known : targets_) {
        组合框_对象->addItem(shown(known));
    }
    // Reached only when no target was given and nothing is recorded, since a given target is
    // always in targets_ by now.
    if (targets_.empty()) {
        showNothing(QStringLiteral("还没有历史：采集一次后，这里显示每件宝贝的销量变化"));
        return;
    }
    // Called directly because the blocker stops the signal this setCurrentIndex would send.
    组合框_对象->setCurrentIndex(int(chosen));
    showTarget(int(chosen));
}

void HistoryDialog::showTarget(int index) {
    // Guards against a box with no store or an index of -1, which a cleared combo box reports.
    if (!store_ || index < 0 || index >= int(targets_.size())) {
        return;
    }
    auto read = readItemHistory(*store_, targets_[std::size_t(index)]);
    if (const auto* error = read ? nullptr : &read.error()) {
        showNothing(unreadable(*error));
        return;
    }
    const std::vector<ItemHistory>& items = *read;
    // Clearing the sort indicator first shows the new rows in the order they were read, not sorted
    // by the previous target's column.
    超级列表框_历史->horizontalHeader()->setSortIndicator(-1, Qt::DescendingOrder);
    model_->setItems(items);
    // Hiding is worked out again for each target, so a price column hidden for one target shows
    // again for a target that has prices.
    for (std::size_t column = 0; column < kHistoryKeys.size(); ++column) {
        超级列表框_历史->setColumnHidden(int(column), isOptionalColumn(kHistoryKeys[column]) &&
                                                          model_->isColumnEmpty(int(column)));
    }
    // The chart is drawn only when there are movers. A failed draw gives an empty string, which
    // leaves the picture empty and the save button off.
    movers_ = biggestMovers(items, kChartedItems);
    chartPng_ = movers_.empty()
                    ? std::string()
                    : drawHistoryChart(movers_, ChartFormat::Png, chartTexts(movers_.size())).value_or("");
    QPixmap chart;
    chart.loadFromData(reinterpret_cast<const uchar*>(chartPng_.data()), uint(chartPng_.size()), "PNG");
    图片框_图表->setPicture(chart);
    按钮_导出表格->setEnabled(!items.empty());
    按钮_保存图表->setEnabled(!chartPng_.empty());
    if (items.empty()) {
        标签_摘要->setText(QStringLiteral("%1 还没有采集记录").arg(组合框_对象->itemText(index)));
        return;
    }
    // Starting from the first item rather than from empty strings keeps min from picking "". The
    // values are compared as strings, and only their first 10 characters are shown.
    std::string first = items.front().firstSeen;
    std::string last = items.front().lastSeen;
    for (const ItemHistory& item : items) {
        first = std::min(first, item.firstSeen);
        last = std::max(last, item.lastSeen);
    }
    标签_摘要->setText(
        QStringLiteral("%1 件宝贝，%2 至 %3（UTC）。双击一行打开宝贝。")
            .arg(items.size())
            .arg(QString::fromStdString(first.substr(0, 10)), QString::fromStdString(last.substr(0, 10))));
}

// Clears the table, chart data and picture, turns both buttons off and shows the reason; the combo
// box and targets_ are left as they are.
void HistoryDialog::showNothing(const QString& why) {
    model_->setItems({});
    movers_.clear();
    chartPng_.clear();
    图片框_图表->setPicture({});
    按钮_导出表格->setEnabled(false);
    按钮_保存图表->setEnabled(false);
    标签_摘要->setText(why);
}

// Walks the proxy's rows in display order and maps each one to its model row, so an export follows
// the sort the user set.
std::vector<ItemHistory> HistoryDialog::itemsAsShown() const {
    std::vector<ItemHistory> items;
    for (int row = 0; row < sorted_->rowCount(); ++row) {
        items.push_back(model_->item(sorted_->mapToSource(sorted_->index(row, 0)).row()));
    }
    return items;
}

// Cancelling does nothing. A failed save shows the error in a message box and leaves the summary
// unchanged; a successful one tells the count and the path.
void HistoryDialog::exportTable() {
    const std::optional<SaveChoice> choice =
        files_.askSavePath(this, FileDialogComponent::kExportTitle, suggestedName(QStringLiteral("历史")));
    if (!choice) {
        return;
    }
    const std::vector<ItemHistory> items = itemsAsShown();
    if (const auto saved = saveHistoryItems(chosenPath(choice->path), choice->format, items, shownTitles());
        !saved) {
        MessageBox::show(MessageBox::kCaption,
                         QStringLiteral("导出失败：") + QString::fromStdString(saved.error()));
        return;
    }
    标签_摘要->setText(QStringLiteral("已导出 %1 件宝贝：%2").arg(items.size()).arg(choice->path));
}

void HistoryDialog::saveChart() {
    const std::optional<ChartChoice> choice =
        files_.askChartPath(this, suggestedName(QStringLiteral("图表")));
    if (!choice) {
        return;
    }
    // The picture shown is the PNG; an SVG is drawn from the same items, not read again.
    const std::filesystem::path path = chosenPath(choice->path);
    // PNG writes exactly the bytes on screen; SVG draws movers_ again with the same texts, so both
    // pictures show the same items.
    const Expected<void> saved =
        choice->format == ChartFormat::Png
            ? replaceFileContent(path, chartPng_)
            : saveHistoryChart(movers_, path, ChartFormat::Svg, chartTexts(movers_.size()));
    if (!saved) {
        MessageBox::show(MessageBox::kCaption,
                         QStringLiteral("保存失败：") + QString::fromStdString(saved.error()));
        return;
    }
    标签_摘要->setText(QStringLiteral("已保存图表：%1").arg(choice->path));
}

// When no target is shown the name is built from an empty target, which FileDialogComponent turns
// into the date alone.
QString HistoryDialog::suggestedName(const QString& what) const {
    const int shownTarget = 组合框_对象->currentIndex();
    const QString target = shownTarget >= 0 && shownTarget < int(targets_.size())
                               ? targetText(targets_[std::size_t(shownTarget)])
                               : QString();
    return FileDialogComponent::suggestedName(target, QDate::currentDate(), what);
}

// The proxy index passes kLinkRole through to the model. A row without a link is ignored.
void HistoryDialog::openItem(const QModelIndex& index) {
    const QString link = index.data(HistoryTableModel::kLinkRole).toString();
    if (link.isEmpty()) {
        return;
    }
    // Said here too: the window's log may lie behind this view.
    if (const QString failure = ExternalBrowser::openFor(*this, QUrl(link)); !failure.isEmpty()) {
        标签_摘要->setText(failure);
    }
}

// The dialog is a child of the window, so findChild finds the one made earlier, and every call
// reloads the store for the keyword box's text.
void showHistory(MainWindow& window) {
    auto* view = window.findChild<HistoryDialog*>();
    if (view == nullptr) {
        view = new HistoryDialog(&window, window.fileDialog());
    }
    view->showHistoryOf(window.inputText(RunInput::keyword));
    // Size and position are set only when the view is not visible, so an open view keeps the place
    // the user gave it.
    if (!view->isVisible()) {
        // On a small screen the view's own size would put its buttons below the edge.
        const QRect area = window.screen()->availableGeometry();
        // For example, a 1280x720 available area gives 1216x684 at 95%, so the view becomes
        // 1100x684.
        view->resize(QSize(1100, 780).boundedTo(area.size() * 0.95));
        view->move(area.center() - view->rect().center());
    }
    view->show();
    view->raise();
    view->activateWindow();
}

} // namespace velmora
