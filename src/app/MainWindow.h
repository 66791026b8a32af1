#pragma once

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
/// keep the names of the form (object name = member name). It lives on the UI thread; other threads
/// reach it only through its bridge.
class MainWindow : public QWidget {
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

    // The controls in their creation order, which is also the focus order. Set once, never replaced.
    FileDialogComponent* const 通用对话框_txt;
    QCheckBox* const 选择框2shop;
    QLineEdit* const 编辑框_过滤词;
    QLabel* const 标签2;
    QPushButton* const 按钮1;
    QWidget* const 超文本浏览框1; ///< the browser pane's place; the pane fills it once it is made
    QLabel* const 标签;
    QPlainTextEdit* const 编辑框2shop;
    QCheckBox* const 选择框1shop;
    QPushButton* const 按钮_开始_结束;
    QLineEdit* const 编辑框_关键字;
    QLabel* const 标签1;
    QRadioButton* const 单选框1;
    QRadioButton* const 单选框2;
    QLabel* const 标签6;
    QLineEdit* const 编辑框_低;
    QLabel* const 标签5;
    QLineEdit* const 编辑框_高;
    QLabel* const 标签9;
    QLineEdit* const 编辑框1页数;
    QTableView* const 超级列表框2shop;
    QPushButton* const 按钮_退出登录;
    QPushButton* const 按钮_历史; ///< opens the 历史 view, under the log in 保存数据's column
    QCheckBox* const 选择框_浏览器采集;

    /// Carries calls of other threads to this window; it outlives the window and drops them after it.
    const std::shared_ptr<WindowBridge>& bridge() const { return bridge_; }

    /// The browser pane, made (and with it the browser engine started) on the first call.
    QWebEngineView& pane();
    /// The pane, made if need be, for a caller that loads its own pages in it: no start page is loaded.
    QWebEngineView& drivenPane();
    /// True once the browser pane has been made.
    bool hasPane() const { return pane_ != nullptr; }

    /// Shows the window centred on its screen.
    void showCentred();

    // The operations below run on the UI thread; ControlOperations brings other threads' calls here.

    /// Deletes every row of the result table.
    void clearRows();
    /// The number of rows of the result table.
    int rowCount() const;
    /// Appends a row with `number` in column 0; returns its 0-based index.
    int appendRow(const QString& number);
    /// Replaces the text of a cell of the result table.
    void setCell(int row, int column, const QString& text);
    /// Appends rows as a run found them, their 月销量 to come with completeRow.
    void appendRows(const std::vector<ResultRow>& rows);
    /// Writes the 月销量 of the row numbered `number`, which completes it.
    void completeRow(const QString& number, const QString& monthlySales);
    /// Adds `text` after everything in the activity log and scrolls it into view.
    void appendToLog(const QString& text);
    /// Replaces the text of the status label.
    void setStatusText(const QString& text);
    /// Makes the browser pane load an address; returns without waiting for the page.
    void setBrowserAddress(const QString& address);
    /// Changes the outer width, keeping the height. The width is the form's: what it adds to the form's
    /// outer width is added to the width the user gave the window. A wider window moves left as far as
    /// it must to stay within the screen's available area, and where the screen is too narrow for it
    /// the browser pane narrows; narrowed again, it returns to where it was.
    void setWindowWidth(int width);
    /// True while the window is widened for the browser pane, which the user then sees.
    bool paneUncovered() const;
    /// Holds the repainting of the table, the status label and the log for a moment, so that a
    /// worker's stream of calls is shown in one repaint instead of one per call.
    void holdRepaintsBriefly();
    /// Puts the caret at the end of a multi-line box, inserts `text` there and scrolls it into view.
    static void appendText(QPlainTextEdit& box, const QString& text);

signals:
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
