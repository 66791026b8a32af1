#pragma once

#include "app/WindowControls.h"
#include "output/ResultRow.h"

#include <QMargins>
#include <QString>
#include <QWidget>

#include <functional>

#include <memory>
#include <optional>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTableView;
class QWebEngineProfile;
class QWebEngineView;

namespace velmora {

class FileDialogComponent;
class ResultTableModel;
class WindowBridge;

/// The program's one window: the inputs of a run, the start/stop button, the result table, the status
/// label, the activity log, the save button and the browser pane beyond the right edge. Its controls
/// keep the object names of the form, by which tools and tests find them; other classes reach them
/// through the methods below. It lives on the UI thread; other threads reach it only through its
/// bridge.
class MainWindow : public QWidget, public WindowControls {
    Q_OBJECT
public:
    /// The form's outer size (frame included where the window system draws one): the size at the
    /// first start, and the least the window takes, unless the frame leaves the controls less room.
    static constexpr int kOuterWidth = 539;
    static constexpr int kOuterHeight = 612;

    /// Where the pane's profile comes from: called once, when the pane is first needed; the profile
    /// must outlive the window.
    using PaneProfileSource = std::function<QWebEngineProfile&()>;

    /// Creates the window with every control in its start state. The browser pane is not made until
    /// it is first needed (pane()), in the profile `paneProfile` gives; it loads `browserStartAddress`
    /// when it is first shown with nothing else asked of it.
    MainWindow(const QString& browserStartAddress, PaneProfileSource paneProfile);
    ~MainWindow() override;
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    const std::shared_ptr<WindowBridge>& bridge() const override { return bridge_; }

    /// The file dialog that asks where to save.
    FileDialogComponent& fileDialog() const { return *fileDialog_; }
    /// The result table as shown: sorted, with the columns the user chose.
    QTableView& resultTable() const { return *resultTable_; }

    /// The browser pane, made (and with it the browser engine started) on the first call.
    QWebEngineView& pane();
    /// The pane, made if need be, for a caller that loads its own pages in it: no start page is loaded.
    QWebEngineView& drivenPane();
    /// True once the browser pane has been made.
    bool hasPane() const { return pane_ != nullptr; }

    /// Shows the window centred on its screen.
    void showCentred();

    // The operations below run on the UI thread; ControlOperations brings other threads' calls here.

    QString inputText(RunInput input) const override;
    bool isTicked(RunSwitch box) const override;
    void setInputEnabled(RunInput input, bool enabled) override;
    void setSwitchEnabled(RunSwitch box, bool enabled) override;
    QString caption(WindowButton button) const override;
    void setCaption(WindowButton button, const QString& caption) override;
    QString logText() const override;
    /// Puts the caret at the end of the log, inserts `text` there and scrolls it into view.
    void appendLog(const QString& text) override;
    void clearRows() override;
    int rowCount() const override;
    int appendRow(const QString& number) override;
    void setCell(int row, int column, const QString& text) override;
    void appendRows(const std::vector<ResultRow>& rows) override;
    void completeRow(const QString& number, const QString& monthlySales) override;
    void setStatusText(const QString& text) override;
    void setBrowserAddress(const QString& address) override;
    /// Changes the outer width, keeping the height. The width is the form's: what it adds to the form's
    /// outer width is added to the width the user gave the window. A wider window moves left as far as
    /// it must to stay within the screen's available area, and where the screen is too narrow for it
    /// the browser pane narrows; narrowed again, it returns to where it was.
    void setWindowWidth(int width) override;
    /// True while the window is widened for the browser pane, which the user then sees.
    bool paneUncovered() const;
    /// Holds the repainting of the table, the status label and the log for a moment, so that a
    /// worker's stream of calls is shown in one repaint instead of one per call.
    void holdRepaintsBriefly() override;

signals:
    /// The start/stop button was pressed.
    void startOrStopPressed();
    /// 综合 was clicked: the default sort order.
    void defaultSortChosen();
    /// 销量 was clicked: sort by sales.
    void salesSortChosen();
    /// 退出登录 was pressed.
    void signOutPressed();
    /// 保存数据 was pressed.
    void savePressed();
    /// 历史 was pressed.
    void historyPressed();
    /// The browser pane has just been made, in the place it fills; nothing is loaded in it yet.
    void paneMade(QWebEngineView& pane);
    /// The window is closing (close box, system menu or Esc); the program ends with it.
    void closing();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void setUpControls();
    /// Loads the start address in the pane the first time it is shown with nothing asked of it yet.
    void loadStartAddressOnFirstShowing();
    /// Empties the pane once it is out of sight again.
    void restPane();
    /// The client size at the form's outer size, grown where the frame would cut a control off.
    QSize formSize() const;
    /// The client size to open with: the one the user chose last time, within the screen.
    QSize openingSize() const;
    void applyOpeningSize();
    /// Places the controls for the client size: the room beyond the form's goes to the table and the
    /// log, and to the pane when it is uncovered.
    void layOut();
    QPoint centredPosition() const;
    QLineEdit* inputBox(RunInput input) const;
    QCheckBox* switchBox(RunSwitch box) const;
    QPushButton* button(WindowButton button) const;

    // The controls in their creation order, which is also the focus order. Set once, never replaced.
    FileDialogComponent* const fileDialog_;
    QCheckBox* const filterCheck_;
    QLineEdit* const filterWordBox_;
    QLabel* const filterWordLabel_;
    QPushButton* const saveButton_;
    QWidget* const panePlace_; ///< the browser pane's place; the pane fills it once it is made
    QLabel* const statusLabel_;
    QPlainTextEdit* const logBox_;
    QCheckBox* const tmallOnlyCheck_;
    QPushButton* const startButton_;
    QLineEdit* const keywordBox_;
    QLabel* const keywordLabel_;
    QRadioButton* const defaultSortButton_;
    QRadioButton* const salesSortButton_;
    QLabel* const priceLabel_;
    QLineEdit* const priceLowBox_;
    QLabel* const priceDashLabel_;
    QLineEdit* const priceHighBox_;
    QLabel* const pagesLabel_;
    QLineEdit* const pagesBox_;
    QTableView* const resultTable_;
    QPushButton* const signOutButton_;
    QPushButton* const historyButton_; ///< opens the 历史 view, under the log in 保存数据's column
    QCheckBox* const browserModeCheck_;

    const QString browserStartAddress_;
    PaneProfileSource paneProfile_;
    QWebEngineView* pane_ = nullptr;
    bool paneAsked_ = false; ///< the pane has been given an address to load
    ResultTableModel* const results_;
    const std::shared_ptr<WindowBridge> bridge_;
    int requestedWidth_ = kOuterWidth; ///< the outer width last asked for by setWindowWidth
    int chosenWidth_ = 0;              ///< the form part's width as the user gave it
    QSize openedAt_;                   ///< the client size the window opened with
    QMargins frame_;
    QPoint centredAt_;
    std::optional<QPoint> placeBeforeWidening_; ///< where a widened window returns to
    bool repaintsHeld_ = false;
};

} // namespace velmora
