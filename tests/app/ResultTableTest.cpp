/*
 * Drives the main window's result table through real mouse and key events and checks what it
 * shows, sorts, selects, copies, shows as tooltips and opens. Each test builds a fresh Shell in
 * init, finds the table view by its object name and fills it with fill() as a run would. It then
 * acts through helpers that click header sections, aim at cell centres, right-click for a named
 * context menu and pick a menu action by its text. The saved column choice under "table" is
 * removed before and after every test, so one test's choice never reaches the next.
 * OpenedAddresses records the addresses a test opens instead of passing them to a browser.
 */
#include "AppFixture.h"
#include "app/ColumnMenu.h"
#include "app/ExternalBrowser.h"
#include "suites.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
#include <QWindow>

#include <algorithm>

namespace velmora::test {

namespace {

// Column indexes into the table model. kRows lists its cells in the same order, so
// kRows[row][kSales] is the figure that column kSales shows for that row.
constexpr int kNumber = 0;
constexpr int kLink = 1;
constexpr int kTitle = 2;
constexpr int kSales = 4;
constexpr int kPrice = 5;
constexpr int kLocation = 7;

/// Takes the place of the system's browser for its lifetime and records the addresses it opens.
class OpenedAddresses {
public:
    // The installed opener captures this, and the destructor puts back an empty opener, so it is
    // never called on a dead object. Copying is deleted because a copy's destructor would clear
    // the opener while the original still expects to record.
    OpenedAddresses() {
        ExternalBrowser::setOpener([this](const QUrl& address) {
            opened << address;
            // The return value is what the caller takes as success.
            // anAddressThatCannotBeOpenedIsLoggedForCopying sets opens to false to reach the
            // failure path.
            return opens;
        });
    }
    ~OpenedAddresses() { ExternalBrowser::setOpener({}); }
    OpenedAddresses(const OpenedAddresses&) = delete;
    OpenedAddresses& operator=(const OpenedAddresses&) = delete;

    // Every address handed to the opener, in call order. It is appended before the result is
    // returned, so addresses that failed to open are included.
    QList<QUrl> opened;
    /// Whether there is a browser to open them; none, as on a machine without one.
    bool opens = true;
};

/// The rows of the table the tests work on: number, link, title, seller, sales, price, then location.
const QList<QStringList> kRows = {
    {"1", "http://item.localhost/item.htm?id=11", "连衣裙 夏季新款 女士百搭 宽松显瘦 长款", "小店", "57",
     "39.90", "", "", "浙江 杭州"},
    {"2", "http://item.localhost/item.htm?id=12", "T恤", "旺旺二号", "", "5", "", "", "广东 广州"},
    {"3", "http://item.localhost/item.htm?id=13", "衬衫", "三号店", "1200", "", "", "", ""},
    {"4", "http://item.localhost/item.htm?id=14", "短裤", "四号店", "8", "120.5", "", "", "江苏 苏州"},
};

} // namespace

class ResultTableTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        // Each test starts from the columns of a first start.
        ColumnMenu::settings().remove(QStringLiteral("table"));
        // The window is activated and waited for, so the window-level mouse events used by
        // doubleClick and openMenu land on a shown, active window.
        shell_ = std::make_unique<Shell>();
        table_ = shell_->find<QTableView>(QStringLiteral("超级列表框2shop"));
        shell_->window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(shell_->window));
    }

    // The Shell goes first and the column settings are cleared after it, so whatever choice the
    // test saved does not carry into the next test.
    void cleanup() {
        shell_.reset();
        ColumnMenu::settings().remove(QStringLiteral("table"));
    }

    void headerClickSortsAndClickingAgainReverses_data() {
        QTest::addColumn<int>("column");
        QTest::addColumn<QStringList>("cells"); ///< the column's cells in the order the rows came
        QTest::addColumn<QStringList>("firstClick");
        QTest::addColumn<QStringList>("secondClick");
        // Figures, prices and numbers sort as numbers, an empty cell last either way; the first click
        // on 月销量 puts the biggest figure first, on any other column the least.
        QTest::newRow("月销量") << kSales << QStringList{"57", "", "1200", "8"}
                                << QStringList{"1200", "57", "8", ""} << QStringList{"8", "57", "1200", ""};
        // Worked example: 39.90, 5, empty and 120.5 sort as numbers to 5, 39.90, 120.5, with the
        // empty cell last. As text, 120.5 would come before 39.90 and 5.
        QTest::newRow("价格") << kPrice << QStringList{"39.90", "5", "", "120.5"}
                              << QStringList{"5", "39.90", "120.5", ""}
                              << QStringList{"120.5", "39.90", "5", ""};
        // The last cell is 10 so that a text sort, which would put 10 between 1 and 2, can be told
        // apart from a numeric one.
        QTest::newRow("序号") << kNumber << QStringList{"1", "2", "3", "10"}
                              << QStringList{"1", "2", "3", "10"} << QStringList{"10", "3", "2", "1"};
        // Locations compare as text, and the empty cell still goes last in both directions.
        QTest::newRow("发货地") << kLocation << QStringList{"b", "", "a", "c"}
                                << QStringList{"a", "b", "c", ""} << QStringList{"c", "b", "a", ""};
    }

    void headerClickSortsAndClickingAgainReverses() {
        QFETCH(int, column);
        QFETCH(QStringList, cells);
        QFETCH(QStringList, firstClick);
        QFETCH(QStringList, secondClick);
        // fill() lays down the rows, then the column is overwritten with the test's cells, so
        // before sorting the column reads exactly as cells does.
        fill();
        for (int row = 0; row < cells.size(); ++row) {
            shell_->window->setCell(row, column, cells[row]);
        }
        // Price and location start hidden, and a hidden section cannot be clicked, so the column
        // is shown first. Showing a column that is already visible changes nothing.
        table_->showColumn(column);

        clickHeader(column);
        QCOMPARE(columnShown(column), firstClick);
        clickHeader(column);
        QCOMPARE(columnShown(column), secondClick);
    }

    void aFigureThatArrivesWhileTheTableIsSortedLandsInItsRow() {
        fill();
        clickHeader(kSales);
        // The first click on sales puts 1200 (row 3) first, then 57 (row 1), 8 (row 4), and the
        // empty figure of row 2 last.
        QCOMPARE(columnShown(kNumber), (QStringList{"3", "1", "4", "2"}));
        // Row 2's figure arrives, as a collector writes it: by the row's own index.
        shell_->window->setCell(1, kSales, QStringLiteral("9999"));
        // Row 2 now has the biggest figure, so it moves to the top while the sort stays active.
        // setCell addresses the row by its own index, not by its shown position.
        QCOMPARE(columnShown(kNumber), (QStringList{"2", "3", "1", "4"}));
        QCOMPARE(columnShown(kSales).front(), QStringLiteral("9999"));
        // The link moved along with the figure, which shows that the whole row was re-sorted and
        // not just one cell.
        QCOMPARE(columnShown(kLink).front(), kRows[1][kLink]);
    }

    void rowsAreSelectedAsARangeOneByOneAndAllAtOnce() {
        fill();
        // Click then shift-click selects rows 0 to 2. Shift+Down extends the range to row 3.
        // Ctrl-click toggles row 1 off. A plain click leaves only row 3, and Ctrl+A takes all four
        // rows.
        QTest::mouseClick(table_->viewport(), Qt::LeftButton, {}, cellCentre(0, kTitle));
        QTest::mouseClick(table_->viewport(), Qt::LeftButton, Qt::ShiftModifier, cellCentre(2, kTitle));
        QCOMPARE(selectedRows(), (QList<int>{0, 1, 2}));
        QTest::keyClick(table_, Qt::Key_Down, Qt::ShiftModifier);
        QCOMPARE(selectedRows(), (QList<int>{0, 1, 2, 3}));
        QTest::mouseClick(table_->viewport(), Qt::LeftButton, Qt::ControlModifier, cellCentre(1, kTitle));
        QCOMPARE(selectedRows(), (QList<int>{0, 2, 3}));
        QTest::mouseClick(table_->viewport(), Qt::LeftButton, {}, cellCentre(3, kTitle));
        QCOMPARE(selectedRows(), QList<int>{3});
        QTest::keyClick(table_, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(selectedRows(), (QList<int>{0, 1, 2, 3}));
    }

    void ctrlAThenCtrlCCopiesEveryRowShownWithItsHeader() {
        fill();
        // Location is shown and the table is sorted by sales, so the copy must follow the shown
        // columns and the shown order, not the model's.
        table_->showColumn(kLocation);
        clickHeader(kSales);
        // The clipboard holds known text beforehand, so the comparison proves Ctrl+C wrote it.
        QApplication::clipboard()->setText(QStringLiteral("before"));

        QTest::keyClick(table_, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(table_, Qt::Key_C, Qt::ControlModifier);

        // The expected copy is one header line, then one line per row, cells joined by tabs and
        // each line ending in a newline. Price is still hidden here, so its header is left out.
        QString expected = QStringLiteral("序号\t宝贝链接\t宝贝名称\t卖家旺旺\t月销量\t发货地\n");
        // The sales order 1200, 57, 8, empty gives source rows 2, 0, 3, 1.
        for (const int row : {2, 0, 3, 1}) {
            const QStringList& cells = kRows[row];
            expected +=
                QStringList{cells[0], cells[1], cells[2], cells[3], cells[4], cells[kLocation]}.join(u'\t') +
                u'\n';
        }
        QCOMPARE(QApplication::clipboard()->text(), expected);
    }

    void theRowsMenuCopiesTheSelectedRows() {
        fill();
        // Rows 1 and 3 are selected, and the menu is opened over row 3 so that the right-click
        // lands on a selected row.
        QTest::mouseClick(table_->viewport(), Qt::LeftButton, {}, cellCentre(1, kTitle));
        QTest::mouseClick(table_->viewport(), Qt::LeftButton, Qt::ControlModifier, cellCentre(3, kTitle));
        QMenu* menu = openMenu(table_->viewport(), cellCentre(3, kTitle), QStringLiteral("表格菜单"));
        QVERIFY(menu != nullptr);
        clickAction(menu, QStringLiteral("复制"));
        // mid(0, 5) takes the five columns shown by default: number, link, title, seller and
        // sales.
        QCOMPARE(QApplication::clipboard()->text(),
                 QStringLiteral("序号\t宝贝链接\t宝贝名称\t卖家旺旺\t月销量\n") +
                     kRows[1].mid(0, 5).join(u'\t') + u'\n' + kRows[3].mid(0, 5).join(u'\t') + u'\n');
    }

    void aCutOffCellShowsItsWholeTextAsATooltip() {
        fill();
        // Row 0's title is long enough to be cut off at the default width, so hovering over it
        // shows the whole text.
        QTest::mouseMove(table_->viewport(), cellCentre(0, kTitle));
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), kRows[0][kTitle]);

        // What the window system sends after a pause over a cell shown whole.
        QToolTip::hideText();
        QTRY_VERIFY(!QToolTip::isVisible());
        const QPoint whole = cellCentre(1, kTitle);
        // The help event goes straight to the viewport with both the local and the global point,
        // so the check does not rest on hover timing. Row 1's short title fits, so the tooltip
        // must stay hidden.
        QHelpEvent help(QEvent::ToolTip, whole, table_->viewport()->mapToGlobal(whole));
        QApplication::sendEvent(table_->viewport(), &help);
        QVERIFY(!QToolTip::isVisible());
    }

    void doubleClickingARowOpensItsItemAddress() {
        OpenedAddresses browser;
        fill();
        clickHeader(kSales);
        // After the sales sort, the top shown row is source row 2 (1200 sales). Its link being
        // opened shows that the address is looked up through the sort.
        doubleClick(cellCentre(0, kTitle));
        QCOMPARE(browser.opened, QList<QUrl>{QUrl(kRows[2][kLink])});

        // Source row 1 loses its link. With no sales figure it sorts last, at shown row 3, so the
        // next double click hits it.
        shell_->window->setCell(1, kLink, QString());
        doubleClick(cellCentre(3, kTitle));
        QVERIFY2(browser.opened.size() == 1, "a row without an address opens nothing");
    }

    void anAddressThatCannotBeOpenedIsLoggedForCopying() {
        OpenedAddresses browser;
        browser.opens = false;
        fill();
        const QString before = shell_->logText();
        // With opens false, the opener still records the address, and the failure must show up in
        // the log.
        doubleClick(cellCentre(0, kTitle));
        QCOMPARE(browser.opened.size(), 1);
        // Only the text added after the earlier snapshot is checked, so lines written before the
        // double click do not count. Exactly one line must be added, and it must end with the
        // fully encoded address so it can be copied by hand.
        const QString added = shell_->logText().mid(before.size());
        QCOMPARE(added.count(QLatin1Char('\n')), 1);
        QVERIFY2(added.contains(QStringLiteral("无法打开宝贝链接")), qPrintable(added));
        QVERIFY2(added.trimmed().endsWith(browser.opened[0].toString(QUrl::FullyEncoded)), qPrintable(added));
    }

    void theHeadersMenuChoosesTheOptionalColumnsAndTheChoiceIsKept() {
        QHeaderView* header = table_->horizontalHeader();
        // A right-click on any header section opens the column menu. On a first start all six
        // optional columns are listed, and each is checkable and unchecked.
        QMenu* menu = openMenu(header->viewport(), QPoint(header->sectionPosition(kTitle) + 5, 5),
                               ColumnMenu::kObjectName);
        QVERIFY(menu != nullptr);
        QStringList titles;
        for (const QAction* action : menu->actions()) {
            QVERIFY(action->isCheckable());
            QVERIFY(!action->isChecked());
            titles << action->text();
        }
        QCOMPARE(titles, (QStringList{"价格", "付款人数", "发货地", "店铺类型", "图片链接", "店铺链接"}));
        clickAction(menu, QStringLiteral("价格"));
        QVERIFY(!table_->isColumnHidden(kPrice));
        QVERIFY(table_->isColumnHidden(kLocation));
        // Choosing 价格 shows only that column and stores the key price under table/columns.
        QCOMPARE(ColumnMenu::settings().value(QStringLiteral("table/columns")).toString(),
                 QStringLiteral("price"));

        // The next start shows the column chosen.
        shell_ = std::make_unique<Shell>();
        table_ = shell_->find<QTableView>(QStringLiteral("超级列表框2shop"));
        shell_->window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(shell_->window));
        QVERIFY(!table_->isColumnHidden(kPrice));
        header = table_->horizontalHeader();
        menu = openMenu(header->viewport(), QPoint(header->sectionPosition(kNumber) + 5, 5),
                        ColumnMenu::kObjectName);
        QVERIFY(menu != nullptr);
        // The first entry is 价格, and it reads back as checked from the saved setting.
        QVERIFY(menu->actions().front()->isChecked());
        clickAction(menu, QStringLiteral("价格"));
        QVERIFY(table_->isColumnHidden(kPrice));
        // Unchecking the only chosen column hides it again, and the stored value reads as an empty
        // string.
        QCOMPARE(ColumnMenu::settings().value(QStringLiteral("table/columns")).toString(), QString());
    }

    void escapeWithUnsavedRowsAsks_data() {
        // Each row gives the answer to the question, whether the save dialog returns a file, and
        // whether the window is expected to close.
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("fileChosen");
        QTest::addColumn<bool>("closed");
        QTest::newRow("取消 keeps the window") << QStringLiteral("取消") << false << false;
        QTest::newRow("不保存 closes") << QStringLiteral("不保存") << false << true;
        QTest::newRow("保存 saves, then closes") << QStringLiteral("保存") << true << true;
        QTest::newRow("保存 with the dialog cancelled keeps the window")
            << QStringLiteral("保存") << false << false;
    }

    void escapeWithUnsavedRowsAsks() {
        QFETCH(QString, answer);
        QFETCH(bool, fileChosen);
        QFETCH(bool, closed);
        fill();
        // The temporary folder is removed when the test returns, so a saved file never outlives
        // the data row.
        const QTemporaryDir directory;
        const QString path = directory.filePath(QStringLiteral("rows.csv"));
        // DialogAnswer answers the save dialog with the path, or with nothing chosen when given
        // nullopt. The test later reads how many times the dialog was asked.
        DialogAnswer dialog(fileChosen ? std::optional(SaveChoice{path, FileFormat::Csv}) : std::nullopt);
        MessageRecorder messages;
        messages.answer = answer;

        // Escape is expected to start the close, which asks one question offering three answers.
        QTest::keyClick(table_, Qt::Key_Escape);

        QCOMPARE(messages.questions, (QList<QStringList>{{"保存", "不保存", "取消"}}));
        QCOMPARE(messages.texts, QStringList{QStringLiteral("采集的数据还没有保存。关闭前保存吗？")});
        QCOMPARE(shell_->window->isVisible(), !closed);
        // The rows stay in the table whatever the answer.
        QCOMPARE(shell_->window->rowCount(), int(kRows.size()));
        QCOMPARE(dialog.questions, answer == QStringLiteral("保存") ? 1 : 0);
        // The file exists only when the dialog returned a path.
        QCOMPARE(QFile::exists(path), fileChosen);
    }

    void escapeWithNothingToLoseClosesAtOnce_data() {
        QTest::addColumn<bool>("rows");
        QTest::newRow("an empty table") << false;
        QTest::newRow("rows saved") << true;
    }

    void escapeWithNothingToLoseClosesAtOnce() {
        QFETCH(bool, rows);
        MessageRecorder messages;
        // Either leave the table empty, or fill it and save it through the 按钮1 button. In both
        // cases Escape must close the window without asking.
        if (rows) {
            fill();
            const QTemporaryDir directory;
            DialogAnswer dialog(SaveChoice{directory.filePath(QStringLiteral("rows.csv")), FileFormat::Csv});
            QTest::mouseClick(shell_->find<QPushButton>(QStringLiteral("按钮1")), Qt::LeftButton);
            QCOMPARE(dialog.questions, 1);
        }
        QTest::keyClick(table_, Qt::Key_Escape);
        QVERIFY(messages.questions.isEmpty());
        QVERIFY(!shell_->window->isVisible());
    }

    void aRowThatArrivesAfterTheSaveIsUnsavedAgain() {
        fill();
        const QTemporaryDir directory;
        DialogAnswer dialog(SaveChoice{directory.filePath(QStringLiteral("rows.csv")), FileFormat::Csv});
        QTest::mouseClick(shell_->find<QPushButton>(QStringLiteral("按钮1")), Qt::LeftButton);
        // appendRow returns the new row's index, and the figure is written there. Any added row
        // makes the table unsaved again, so Escape asks once.
        shell_->window->setCell(shell_->window->appendRow(QStringLiteral("5")), kSales, QStringLiteral("3"));
        MessageRecorder messages;
        QTest::keyClick(table_, Qt::Key_Escape);
        QCOMPARE(messages.questions.size(), 1);
        QVERIFY2(shell_->window->isVisible(), "取消, as Esc answers");
    }

private:
    /// Fills the table as a run does, row by row, the figure last.
    void fill() {
        // Each row is appended with its number, the other cells are set in column order with
        // kSales skipped, and the sales figure comes last.
        MainWindow& window = *shell_->window;
        for (const QStringList& cells : kRows) {
            const int row = window.appendRow(cells[0]);
            for (int column = 1; column < cells.size(); ++column) {
                if (column != kSales) {
                    window.setCell(row, column, cells[column]);
                }
            }
            window.setCell(row, kSales, cells[kSales]);
        }
    }

    void clickHeader(int column) {
        QHeaderView* header = table_->horizontalHeader();
        // Clicks the middle of the section, 5 pixels down, in viewport coordinates.
        // sectionViewportPosition allows for header scrolling, so the click hits the right section
        // wherever it has moved.
        QTest::mouseClick(
            header->viewport(), Qt::LeftButton, {},
            QPoint(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, 5));
    }

    QPoint cellCentre(int row, int column) const {
        // Row and column are counted as shown by the view's model, so after a sort row 0 is the
        // top row. The point is in viewport coordinates, as the mouse helpers expect.
        return table_->visualRect(table_->model()->index(row, column)).center();
    }

    /// A column's cells from the top of the table down.
    QStringList columnShown(int column) const {
        // Reads display data through the view's model, so after a sort the list follows the shown
        // order.
        QStringList cells;
        for (int row = 0; row < table_->model()->rowCount(); ++row) {
            cells << table_->model()->index(row, column).data().toString();
        }
        return cells;
    }

    QList<int> selectedRows() const {
        QList<int> rows;
        for (const QModelIndex& index : table_->selectionModel()->selectedRows()) {
            rows << index.row();
        }
        // Sorted so that the comparison does not depend on the order in which the selection model
        // reports rows.
        std::sort(rows.begin(), rows.end());
        return rows;
    }

    /// Double-clicks a point of the table's rows as the window system delivers it: press, release, and a
    /// second press soon enough to make a double click.
    void doubleClick(const QPoint& at) const {
        QWidget* window = table_->window();
        // The viewport point is mapped into the top-level window's coordinates, because the event
        // is sent to the window handle.
        QTest::mouseDClick(window->windowHandle(), Qt::LeftButton, {}, table_->viewport()->mapTo(window, at));
    }

    /// Right-clicks `widget` at `at` as the window system delivers it; the context menu that opens, if
    /// it has that name.
    static QMenu* openMenu(QWidget* widget, const QPoint& at, const QString& name) {
        QWidget* window = widget->window();
        QTest::mouseClick(window->windowHandle(), Qt::RightButton, {}, widget->mapTo(window, at));
        // qWaitFor polls until a QMenu is the active popup, and gives up after its default
        // timeout.
        if (!QTest::qWaitFor(
                [] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr; })) {
            return nullptr;
        }
        // A popup with a different object name also gives null, so a test cannot pass on the wrong
        // menu.
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        return menu != nullptr && menu->objectName() == name ? menu : nullptr;
    }

    static void clickAction(QMenu* menu, const QString& text) {
        // Picks the first action whose text matches exactly. If none matches, QVERIFY fails and
        // returns from the helper. Otherwise it clicks the action's centre and waits for the menu
        // to close, so the action's effect is in place before the caller checks it.
        const QList<QAction*> actions = menu->actions();
        const auto found = std::find_if(actions.begin(), actions.end(),
                                        [&text](const QAction* action) { return action->text() == text; });
        QVERIFY(found != actions.end());
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(*found).center());
        QTRY_VERIFY(QApplication::activePopupWidget() == nullptr);
    }

    // Replaced in init and, in the column test, again to play a second start. table_ points into
    // the Shell's window, so it must be found again after each replacement.
    std::unique_ptr<Shell> shell_;
    QTableView* table_ = nullptr;
};

// Returns a new instance of this test object, owned by the caller, for running.
std::unique_ptr<QObject> makeResultTableTest() {
    return std::make_unique<ResultTableTest>();
}

} // namespace velmora::test

#include "ResultTableTest.moc"
