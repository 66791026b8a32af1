#pragma once

#include "store/Store.h"
#include "store/itemHistory.h"

#include <QDialog>
#include <QString>

#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QModelIndex;
class QPushButton;
class QTableView;

namespace velmora {

class ChartPicture;
class FileDialogComponent;
class HistorySortModel;
class HistoryTableModel;
class MainWindow;

/// The 历史 view: how the monthly sales of one keyword's or shop's items moved over the runs the
/// default store keeps, as `velmora-cli history` shows them. A table that sorts by any column and
/// opens an item on a double click, the chart of the biggest movers as `history --chart` draws it,
/// and both saved to files. A keyword or shop is read from the store once each time it is shown.
/// UI thread only.
class HistoryDialog : public QDialog {
    Q_OBJECT
public:
    /// A view over the default store that asks for files through `files`, which outlives it.
    HistoryDialog(QWidget* parent, const FileDialogComponent& files);
    ~HistoryDialog() override;
    HistoryDialog(const HistoryDialog&) = delete;
    HistoryDialog& operator=(const HistoryDialog&) = delete;

    /// Opens the default store anew (nothing is made where there is none) and shows the history of
    /// `target`, a keyword or a shop address as the keyword box holds it; of the last recorded one
    /// when it is empty.
    void showHistoryOf(const QString& target);

    // The controls, named as the window names its own (object name = member name).
    QComboBox* const 组合框_对象;
    QCheckBox* const 选择框_记录采集;
    QTableView* const 超级列表框_历史;
    ChartPicture* const 图片框_图表;
    QLabel* const 标签_摘要;
    QPushButton* const 按钮_导出表格;
    QPushButton* const 按钮_保存图表;

private:
    void showTarget(int index);
    void showNothing(const QString& why);
    void exportTable();
    void saveChart();
    void openItem(const QModelIndex& index);
    /// A file name for what is saved of the target shown, `what` telling the table from the chart.
    QString suggestedName(const QString& what) const;
    /// The items in the order the table shows them now.
    std::vector<ItemHistory> itemsAsShown() const;

    const FileDialogComponent& files_;
    HistoryTableModel* const model_;
    HistorySortModel* const sorted_;
    std::unique_ptr<Store> store_;
    std::vector<HistoryFilter> targets_;
    std::vector<ItemHistory> movers_; ///< the chart's items
    std::string chartPng_;            ///< the chart as shown, a PNG file's bytes
};

/// The handler of the 历史 button: shows the window's one 历史 view, for the keyword box's target.
void showHistory(MainWindow& window);

} // namespace velmora
