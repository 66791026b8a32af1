/*
 * Checks the main window's starting state against a table of form controls, then how its inputs
 * filter text and how it sizes itself and the browser pane. init makes a new Shell before every
 * test and cleanup destroys it, so each test gets a new window. chosenSizeIsKeptForTheNextStart
 * replaces the Shell midway to see what a later start keeps. controlStartsInItsFormState is driven
 * by kControls, using each row's data tag as the object name to look up. The width tests end with
 * shareWidth, the function that splits the client width between the form and the pane.
 */
#include "AppFixture.h"
#include "app/BrowserPage.h"
#include "app/FileDialogComponent.h"
#include "app/windowLayout.h"
#include "suites.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTableView>
#include <QTest>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <QWindow>

#include <algorithm>
#include <array>

namespace velmora::test {

namespace {

// One row of the form: object name, class name, geometry, the text shown, and foreground colour.
struct FormControl {
    const char* name;
    const char* kind;
    QRect place;
    const char* text;
    QColor colour;
};

const QColor kBlack(0, 0, 0);
const QColor kBlue(0, 0, 255);
const QColor kRed(255, 0, 0);

// Every drawn control in creation order (the file dialog component comes first and is never drawn).
const std::array<FormControl, 22> kControls = {{
    {"选择框2shop", "QCheckBox", {450, 43, 72, 19}, "过滤词", kBlue},
    {"编辑框_过滤词", "QLineEdit", {416, 16, 104, 20}, "taobao", kBlack},
    {"标签2", "QLabel", {368, 17, 48, 16}, "过滤词：", kBlue},
    {"按钮1", "QPushButton", {406, 281, 114, 31}, "保存数据", kBlack},
    {"超文本浏览框1", "QWidget", {560, 32, 696, 464}, "", kBlack},
    // Narrower than the form's 256 pixels: 退出登录 takes the right part of its row.
    {"标签", "QLabel", {8, 281, 170, 24}, "", kRed},
    {"编辑框2shop", "QPlainTextEdit", {8, 313, 520, 248}, "", kBlack},
    {"选择框1shop", "QCheckBox", {362, 43, 80, 19}, "只采集天猫", kRed},
    {"按钮_开始_结束", "QPushButton", {288, 281, 96, 31}, "采集", kBlack},
    {"编辑框_关键字", "QLineEdit", {56, 16, 296, 20}, "", kBlack},
    {"标签1", "QLabel", {8, 16, 48, 20}, "关键字：", kBlack},
    {"单选框1", "QRadioButton", {9, 42, 48, 20}, "综合", kBlack},
    {"单选框2", "QRadioButton", {57, 42, 48, 20}, "销量", kBlack},
    {"标签6", "QLabel", {109, 43, 49, 17}, "价格区间", kBlack},
    {"编辑框_低", "QLineEdit", {166, 42, 32, 20}, "", kBlack},
    {"标签5", "QLabel", {206, 42, 8, 20}, "-", kBlack},
    {"编辑框_高", "QLineEdit", {219, 42, 32, 20}, "", kBlack},
    {"标签9", "QLabel", {256, 43, 56, 16}, "采集页数：", kBlack},
    {"编辑框1页数", "QLineEdit", {319, 41, 33, 21}, "10", kBlack},
    {"超级列表框2shop", "QTableView", {8, 72, 520, 208}, "", kBlack},
    {"按钮_退出登录", "QPushButton", {186, 281, 80, 31}, "退出登录", kBlack},
    {"选择框_浏览器采集", "QCheckBox", {8, 570, 100, 20}, "浏览器采集", kBlack},
}};

// Tries buttons, labels, line edits and plain text boxes in turn. Any other control, such as the
// pane placeholder or the table, reads as empty, matching the "" in its row.
QString shownText(QWidget* control) {
    if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        return button->text();
    }
    if (auto* label = qobject_cast<QLabel*>(control)) {
        return label->text();
    }
    if (auto* line = qobject_cast<QLineEdit*>(control)) {
        return line->text();
    }
    if (auto* box = qobject_cast<QPlainTextEdit*>(control)) {
        return box->toPlainText();
    }
    return {};
}

/// Types the text key by key; a character beyond Latin-1, which QTest::keyClick cannot name, comes as a
/// key press carrying it, as from an input method.
void type(QWidget* control, const QString& text) {
    // A character below 0x100 is sent with keyClick as its Latin-1 value. Any other character,
    // such as 价, is sent as an unknown key carrying its text.
    for (const QChar character : text) {
        if (character.unicode() < 0x100) {
            QTest::keyClick(control, character.toLatin1());
        } else {
            QTest::sendKeyEvent(QTest::Click, control, Qt::Key_unknown, QString(character), Qt::NoModifier);
        }
    }
}

} // namespace

class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    // A new window for every test, so sizes, text and checks set by one test never reach the next.
    void init() { shell_ = std::make_unique<Shell>(); }
    void cleanup() { shell_.reset(); }

    void controlStartsInItsFormState_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QRect>("place");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QColor>("colour");
        // Each row is named by the control's object name. The test below uses that tag to find the
        // control.
        for (const FormControl& control : kControls) {
            QTest::newRow(control.name) << QString(control.kind) << control.place
                                        << QString::fromUtf8(control.text) << control.colour;
        }
    }

    void controlStartsInItsFormState() {
        QFETCH(QString, kind);
        QFETCH(QRect, place);
        QFETCH(QString, text);
        QFETCH(QColor, colour);
        QWidget* control = shell_->find<QWidget>(QString::fromUtf8(QTest::currentDataTag()));
        QVERIFY(control != nullptr);
        // Compares the most derived class with Q_OBJECT, so a control of a subclass type would not
        // match.
        QCOMPARE(control->metaObject()->className(), kind);
        QCOMPARE(control->geometry(), place);
        QCOMPARE(shownText(control), text);
        // Reads the colour the control's palette gives its foreground role.
        QCOMPARE(control->palette().color(control->foregroundRole()), colour);
        // Visible relative to the window even when it lies beyond the right edge, as the pane
        // placeholder does.
        QVERIFY(control->isVisibleTo(shell_->window));
        QVERIFY(control->isEnabled());
    }

    void controlsAreCreatedInFormOrder() {
        // The file dialog component is created before every drawn control.
        QStringList expected{QStringLiteral("通用对话框_txt")};
        for (const FormControl& control : kControls) {
            expected << QString::fromUtf8(control.name);
        }
        QStringList created;
        // Only children named in the table are kept, so other children, such as the history
        // button, do not disturb the order.
        for (QObject* child : shell_->window->children()) {
            if (expected.contains(child->objectName())) {
                created << child->objectName();
            }
        }
        QCOMPARE(created, expected);
    }

    void fileDialogComponentIsNeverDrawn() {
        auto* component = shell_->window->findChild<QObject*>(QStringLiteral("通用对话框_txt"));
        QVERIFY(qobject_cast<FileDialogComponent*>(component) != nullptr);
        QVERIFY(!component->isWidgetType());
        // The component keeps a place on the form, though it is never drawn.
        QCOMPARE(FileDialogComponent::kFormPlace, QRect(464, 352, 72, 40));
    }

    void choicesStartCleared() {
        QVERIFY(shell_->find<QRadioButton>(QStringLiteral("单选框1"))->isChecked());
        QVERIFY(!shell_->find<QRadioButton>(QStringLiteral("单选框2"))->isChecked());
        QVERIFY(!shell_->find<QCheckBox>(QStringLiteral("选择框1shop"))->isChecked());
        QVERIFY(!shell_->find<QCheckBox>(QStringLiteral("选择框2shop"))->isChecked());
    }

    void radioButtonsClearEachOther() {
        auto* byDefault = shell_->find<QRadioButton>(QStringLiteral("单选框1"));
        auto* bySales = shell_->find<QRadioButton>(QStringLiteral("单选框2"));
        // Clicking one radio button unchecks the other, so exactly one stays checked.
        QTest::mouseClick(bySales, Qt::LeftButton);
        QVERIFY(bySales->isChecked() && !byDefault->isChecked());
        QTest::mouseClick(byDefault, Qt::LeftButton);
        QVERIFY(byDefault->isChecked() && !bySales->isChecked());
    }

    void windowOpensAtTheFormSizeCentred() {
        MainWindow& window = *shell_->window;
        QCOMPARE(window.windowTitle(), QStringLiteral("Velmora"));
        // The offscreen platform draws no frame, so the client area has the outer size.
        QCOMPARE(window.frameGeometry().size(), QSize(539, 612));
        // It may grow, but never below the form's size.
        QCOMPARE(window.minimumSize().grownBy(window.windowHandle()->frameMargins()), QSize(539, 612));
        QCOMPARE(window.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
        const QRect screenArea = window.screen()->availableGeometry();
        // Centred within one pixel, allowing for odd differences in size.
        QVERIFY(qAbs(window.frameGeometry().center().x() - screenArea.center().x()) <= 1);
        QVERIFY(qAbs(window.frameGeometry().center().y() - screenArea.center().y()) <= 1);

        const Qt::WindowFlags flags = window.windowFlags();
        QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
        QVERIFY(flags.testFlag(Qt::WindowSystemMenuHint));
        QVERIFY(flags.testFlag(Qt::WindowTitleHint));
        // Only close, system menu and title hints are set. There is no minimize or maximize
        // button.
        QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowStaysOnTopHint));
        QCOMPARE(window.windowType(), Qt::Window);
        QVERIFY(!window.windowIcon().pixmap(32, 32).isNull());
    }

    void statusLabelHasItsOwnFont() {
        const QFont font = shell_->find<QLabel>(QStringLiteral("标签"))->font();
        QCOMPARE(font.families().value(0), QStringLiteral("微软雅黑"));
        // A pixel size, so the label's font does not follow the screen's DPI.
        QCOMPARE(font.pixelSize(), 14);
        QVERIFY(font.bold());
    }

    void resultTableIsAnEmptyReportView() {
        auto* table = shell_->find<QTableView>(QStringLiteral("超级列表框2shop"));
        const QAbstractItemModel& model = *table->model();
        QCOMPARE(model.rowCount(), 0);
        // The five columns, then the optional ones, hidden until the header's menu shows them.
        QCOMPARE(model.columnCount(), 11);
        const QStringList titles{
            QStringLiteral("序号"),     QStringLiteral("宝贝链接"), QStringLiteral("宝贝名称"),
            QStringLiteral("卖家旺旺"), QStringLiteral("月销量"),   QStringLiteral("价格"),
            QStringLiteral("付款人数"), QStringLiteral("发货地"),   QStringLiteral("店铺类型"),
            QStringLiteral("图片链接"), QStringLiteral("店铺链接")};
        const QList<int> widths{50, 100, 100, 100, 100};
        for (int column = 0; column < 11; ++column) {
            QCOMPARE(model.headerData(column, Qt::Horizontal).toString(), titles[column]);
            QCOMPARE(table->isColumnHidden(column), column >= 5);
            if (column < 5) {
                QCOMPARE(table->columnWidth(column), widths[column]);
            }
            // Only the horizontal bits of the alignment are compared.
            QCOMPARE(model.headerData(column, Qt::Horizontal, Qt::TextAlignmentRole).toInt() &
                         Qt::AlignHorizontal_Mask,
                     int(Qt::AlignLeft));
        }
        QVERIFY(table->horizontalHeader()->isVisible());
        QVERIFY(!table->verticalHeader()->isVisible());
        QVERIFY(table->showGrid());
        QCOMPARE(table->selectionBehavior(), QAbstractItemView::SelectRows);
        QCOMPARE(table->selectionMode(), QAbstractItemView::ExtendedSelection);
        QCOMPARE(table->editTriggers(), QAbstractItemView::NoEditTriggers);
        QVERIFY(table->isSortingEnabled());
        // Sorting is enabled but no section is chosen yet, so rows keep the order they were added
        // in.
        QCOMPARE(table->horizontalHeader()->sortIndicatorSection(), -1);
        QCOMPARE(table->frameShadow(), QFrame::Sunken);
    }

    void rowsKeepTheOrderTheyCameInUntilAHeaderIsClicked() {
        MainWindow& window = *shell_->window;
        for (const char* number : {"2", "1", "3"}) {
            // appendRow returns the new row's index, which setCell then fills. The rows are added
            // in the order 2, 1, 3.
            window.setCell(window.appendRow(QString::fromLatin1(number)), 1, QStringLiteral("x"));
        }
        auto* table = shell_->find<QTableView>(QStringLiteral("超级列表框2shop"));
        QCOMPARE(table->model()->index(0, 0).data().toString(), QStringLiteral("2"));
        QCOMPARE(table->model()->index(2, 0).data().toString(), QStringLiteral("3"));
        QHeaderView* header = table->horizontalHeader();
        // A click 5 pixels into the first section sorts by it, so "1" comes first.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(header->sectionPosition(0) + 5, 5));
        QCOMPARE(table->model()->index(0, 0).data().toString(), QStringLiteral("1"));
    }

    void browserPaneKeepsItsOwnProfileAndLiesBeyondTheEdge() {
        // Most starts never show the pane: nothing of the engine is made until it is needed.
        QVERIFY(!shell_->program.engineStarted());
        QVERIFY(shell_->window->findChild<QWebEngineView*>() == nullptr);
        // Asking for the pane is what starts the engine.
        auto* pane = &shell_->window->pane();
        QVERIFY(shell_->program.engineStarted());
        QCOMPARE(pane->parentWidget(), shell_->find<QWidget>(QStringLiteral("超文本浏览框1")));
        QVERIFY(qobject_cast<BrowserPage*>(pane->page()) != nullptr);
        const QWebEngineProfile& profile = *pane->page()->profile();
        QVERIFY(!profile.isOffTheRecord());
        QCOMPARE(profile.persistentStoragePath(), shell_->browserFolder);
        QCOMPARE(profile.persistentCookiesPolicy(), QWebEngineProfile::AllowPersistentCookies);
        // The profile's folder is readable by its owner only.
        QCOMPARE(modeOf(shell_->browserFolder), 0700U);
        QCOMPARE(pane->zoomFactor(), 1.0);
        // The placeholder starts at or beyond the window's right edge, so the pane stays hidden
        // until the window widens.
        QVERIFY(pane->parentWidget()->geometry().left() >= shell_->window->width());
        QTRY_COMPARE(pane->geometry(), pane->parentWidget()->rect());
        // The start page loads when the pane is first shown, unless a run asks for a page of its own
        // right away.
        QVERIFY(pane->url().isEmpty());
        // Uncovering the pane loads the start page.
        shell_->window->setWindowWidth(kPaneWidth);
        QTRY_COMPARE(pane->url(), QUrl(QStringLiteral("about:blank")));
    }

    void aPaneARunDrivesRightAfterUncoveringItShowsNoStartPage() {
        QWebEngineView* pane = &shell_->window->pane();
        shell_->window->setWindowWidth(kPaneWidth);
        // A browser run's first read claims the pane at once: a start page would race its page.
        shell_->window->drivenPane();
        // Waits long enough for a start page to load if one were going to. The URL must still be
        // empty.
        QTest::qWait(600);
        QVERIFY(pane->url().isEmpty());
        // Narrows the window again so the pane is hidden once more.
        shell_->window->setWindowWidth(kPlainWidth);
    }

    void browserPaneShowsNoScriptDialogs() {
        auto* pane = &shell_->window->pane();
        // Waits up to 30 s for the start page to finish loading, so the script runs in it.
        QTRY_VERIFY_WITH_TIMEOUT(!pane->page()->isLoading(), 30000);
        bool answered = false;
        QVariant confirmed;
        pane->page()->runJavaScript(QStringLiteral("alert('a'); prompt('b'); confirm('c')"),
                                    [&](const QVariant& result) {
                                        confirmed = result;
                                        answered = true;
                                    });
        QTRY_VERIFY_WITH_TIMEOUT(answered, 30000);
        // confirm gives false, so each dialog is answered without being shown.
        QCOMPARE(confirmed, QVariant(false));
        // Any visible top-level widget other than the window means a dialog appeared.
        for (QWidget* topLevel : QApplication::topLevelWidgets()) {
            QVERIFY2(topLevel == shell_->window || !topLevel->isVisible(), "a dialog was shown");
        }
    }

    void priceBoxesTakeOnlyDigitsAndMinus_data() {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("expected");
        for (const char* box : {"编辑框_低", "编辑框_高"}) {
            const QString name = QString::fromUtf8(box);
            QTest::addRow("%s digits", box)
                << name << QStringLiteral("0123456789") << QStringLiteral("0123456789");
            QTest::addRow("%s minus", box) << name << QStringLiteral("-5") << QStringLiteral("-5");
            // Letters are dropped key by key: "1a2B" leaves "12".
            QTest::addRow("%s letters", box) << name << QStringLiteral("1a2B") << QStringLiteral("12");
            QTest::addRow("%s dot", box) << name << QStringLiteral("3.5") << QStringLiteral("35");
            QTest::addRow("%s space and plus", box) << name << QStringLiteral(" +7") << QStringLiteral("7");
            QTest::addRow("%s chinese", box) << name << QStringLiteral("价9") << QStringLiteral("9");
        }
    }

    void priceBoxesTakeOnlyDigitsAndMinus() {
        QFETCH(QString, box);
        QFETCH(QString, typed);
        QFETCH(QString, expected);
        auto* edit = shell_->find<QLineEdit>(box);
        type(edit, typed);
        QCOMPARE(edit->text(), expected);
    }

    void pastedTextKeepsOnlyDigitsAndMinus_data() {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("expected");
        for (const char* box : {"编辑框_低", "编辑框_高"}) {
            const QString name = QString::fromUtf8(box);
            QTest::addRow("%s digits and minus", box)
                << name << QStringLiteral("-120") << QStringLiteral("1-1209");
            QTest::addRow("%s letters and a dot", box)
                << name << QStringLiteral("3.5元") << QStringLiteral("1359");
            QTest::addRow("%s spaces and a plus", box)
                << name << QStringLiteral(" +4 5") << QStringLiteral("1459");
            QTest::addRow("%s nothing to keep", box) << name << QStringLiteral("abc") << QStringLiteral("19");
        }
    }

    void pastedTextKeepsOnlyDigitsAndMinus() {
        QFETCH(QString, box);
        QFETCH(QString, pasted);
        QFETCH(QString, expected);
        auto* edit = shell_->find<QLineEdit>(box);
        // Pasted between typed digits, so the caret must land after what was kept of the paste.
        type(edit, QStringLiteral("19"));
        edit->setCursorPosition(1);
        QApplication::clipboard()->setText(pasted);
        QTest::keySequence(edit, QKeySequence::Paste);
        // Only digits and minus are kept from the paste, so "3.5元" inserts "35" and gives "1359".
        QCOMPARE(edit->text(), expected);
        // The caret ends after the inserted text, just before the final 9.
        QCOMPARE(edit->cursorPosition(), expected.size() - 1);
        // The context menu's Paste comes the same way.
        edit->clear();
        // paste() on an empty box inserts only what is kept: expected without its outer 1 and 9.
        edit->paste();
        QCOMPARE(edit->text(), expected.mid(1, expected.size() - 2));
    }

    void programSetTextInPriceBoxesStaysAsItIs() {
        auto* edit = shell_->find<QLineEdit>(QStringLiteral("编辑框_低"));
        edit->setText(QStringLiteral("1.5x"));
        // Text set by the program is not filtered; only typed and pasted text is.
        QCOMPARE(edit->text(), QStringLiteral("1.5x"));
    }

    void priceBoxesLetControlKeysPass() {
        auto* edit = shell_->find<QLineEdit>(QStringLiteral("编辑框_低"));
        QTest::keyClicks(edit, QStringLiteral("123"));
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClick(edit, Qt::Key_Home);
        QTest::keyClick(edit, Qt::Key_Delete);
        // "123", then Backspace gives "12", then Home and Delete give "2". Editing keys pass the
        // filter.
        QCOMPARE(edit->text(), QStringLiteral("2"));
    }

    void otherBoxesTakeAnyTypedText_data() {
        QTest::addColumn<QString>("box");
        for (const char* box : {"编辑框_关键字", "编辑框_过滤词", "编辑框1页数"}) {
            QTest::newRow(box) << QString::fromUtf8(box);
        }
    }

    void otherBoxesTakeAnyTypedText() {
        QFETCH(QString, box);
        auto* edit = shell_->find<QLineEdit>(box);
        edit->clear();
        // Dots, spaces, minus and characters beyond Latin-1 all stay in these boxes.
        type(edit, QStringLiteral("a.b -1 连衣裙"));
        QCOMPARE(edit->text(), QStringLiteral("a.b -1 连衣裙"));
    }

    void escapeClosesTheWindow_data() {
        QTest::addColumn<QString>("focused");
        for (const char* name :
             {"按钮_开始_结束", "编辑框_关键字", "编辑框_低", "编辑框2shop", "超级列表框2shop"}) {
            QTest::newRow(name) << QString::fromUtf8(name);
        }
    }

    void escapeClosesTheWindow() {
        QFETCH(QString, focused);
        MainWindow& window = *shell_->window;
        // The window must be active for the key event to reach the focused control's window.
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QWidget* control = shell_->find<QWidget>(focused);
        control->setFocus();
        QTest::keyClick(control, Qt::Key_Escape);
        // Escape closes the window whichever control has focus, including the table and the log
        // box.
        QVERIFY(!window.isVisible());
    }

    void windowWidthUncoversTheBrowserPane_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("paneVisible");
        // 1298 is wide enough for the pane. 542 and 539 keep it hidden.
        QTest::newRow("shop sign-in width") << 1298 << true;
        QTest::newRow("narrowed after sign-in") << 542 << false;
        QTest::newRow("form width") << 539 << false;
    }

    void windowWidthUncoversTheBrowserPane() {
        QFETCH(int, width);
        QFETCH(bool, paneVisible);
        MainWindow& window = *shell_->window;
        const QPoint position = window.pos();
        window.setWindowWidth(width);
        QCOMPARE(window.frameGeometry().width(), width);
        // Widening changes only the width: the height stays 612 and the top does not move.
        QCOMPARE(window.frameGeometry().height(), 612);
        QCOMPARE(window.pos().y(), position.y());
        const QRect pane = shell_->find<QWidget>(QStringLiteral("超文本浏览框1"))->geometry();
        QCOMPARE(window.rect().contains(pane), paneVisible);
        QCOMPARE(window.rect().intersects(pane), paneVisible);
    }

    void widenedWindowStaysOnTheScreenAndReturnsWhenNarrowed_data() {
        // -1 and -2 mark the centred and right-edge starts, which are worked out from the screen
        // in the test.
        QTest::addColumn<int>("startLeft"); // from the left edge of the screen's available area
        QTest::newRow("at the left edge") << 0;
        QTest::newRow("centred") << -1;
        QTest::newRow("at the right edge") << -2;
    }

    void widenedWindowStaysOnTheScreenAndReturnsWhenNarrowed() {
        QFETCH(int, startLeft);
        MainWindow& window = *shell_->window;
        const QRect area = window.screen()->availableGeometry();
        // The left edge at which the form-width window touches the area's right edge. For example,
        // 0 + 1920 - 539 = 1381.
        const int rightEdgeLeft = area.left() + area.width() - window.frameGeometry().width();
        const QPoint start(startLeft == -1   ? window.pos().x()
                           : startLeft == -2 ? rightEdgeLeft
                                             : area.left() + startLeft,
                           window.pos().y());
        window.move(start);

        window.setWindowWidth(1298);
        // As far left as needed to keep the right part in the area, but never past its left edge.
        const int expectedLeft =
            std::max(area.left(), std::min(start.x(), area.left() + area.width() - 1298));
        QCOMPARE(window.pos(), QPoint(expectedLeft, start.y()));
        // Widening again to the same width must not move the window further.
        window.setWindowWidth(1298);
        QCOMPARE(window.pos(), QPoint(expectedLeft, start.y()));
        QVERIFY(window.frameGeometry().left() >= area.left());
        if (area.width() >= 1298) {
            QVERIFY(window.frameGeometry().right() <= area.right());
        }

        window.setWindowWidth(542);
        // Narrowing returns the window to where it stood before it was widened.
        QCOMPARE(window.pos(), start);
    }

    void everyControlIsWholeInTheWindow() {
        MainWindow& window = *shell_->window;
        for (QWidget* control : window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            // The pane placeholder is skipped because it lies beyond the edge by design.
            if (control->objectName() == QStringLiteral("超文本浏览框1") || !control->isVisibleTo(&window)) {
                continue;
            }
            QVERIFY2(window.rect().contains(control->geometry()), qPrintable(control->objectName()));
        }
    }

    void grownWindowGivesTheRoomToTheTableThenTheLog_data() {
        QTest::addColumn<QSize>("grownBy");
        QTest::addColumn<int>("tableGrowth");
        QTest::newRow("wider only") << QSize(300, 0) << 0;
        QTest::newRow("a little taller") << QSize(0, 150) << 150;
        // The table takes its 400 pixels, the log the rest.
        QTest::newRow("much taller") << QSize(100, 460) << 400;
    }

    void grownWindowGivesTheRoomToTheTableThenTheLog() {
        QFETCH(QSize, grownBy);
        QFETCH(int, tableGrowth);
        MainWindow& window = *shell_->window;
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QSize form = window.size();
        // As the window system resizes it when the user drags its edge.
        window.windowHandle()->resize(form + grownBy);
        QTRY_COMPARE(window.size(), form + grownBy);
        const int dx = grownBy.width();
        const int dy = grownBy.height();
        const auto placeOf = [&](const char* name) {
            return shell_->find<QWidget>(QString::fromUtf8(name))->geometry();
        };
        QCOMPARE(placeOf("超级列表框2shop"), QRect(8, 72, 520 + dx, 208 + tableGrowth));
        QCOMPARE(placeOf("编辑框2shop"), QRect(8, 313 + tableGrowth, 520 + dx, 248 + dy - tableGrowth));
        QCOMPARE(placeOf("按钮_开始_结束"), QRect(288, 281 + tableGrowth, 96, 31));
        QCOMPARE(placeOf("按钮1"), QRect(406 + dx, 281 + tableGrowth, 114, 31));
        // The history button follows the right and bottom edges; the browser check box follows the
        // bottom only.
        QCOMPARE(placeOf("按钮_历史"), QRect(406 + dx, 568 + dy, 114, 31));
        QCOMPARE(placeOf("选择框_浏览器采集").topLeft(), QPoint(8, 570 + dy));
        // The top row stays where the form has it, and the pane still lies beyond the edge.
        QCOMPARE(placeOf("编辑框_关键字"), QRect(56, 16, 296, 20));
        QVERIFY(!window.rect().intersects(placeOf("超文本浏览框1")));

        // Shrunk below the form, it keeps the form's size.
        window.resize(300, 300);
        QCOMPARE(window.size(), form);
        QCOMPARE(placeOf("超级列表框2shop"), QRect(8, 72, 520, 208));
    }

    void chosenSizeIsKeptForTheNextStart() {
        MainWindow& window = *shell_->window;
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QSize form = window.size();
        window.windowHandle()->resize(700, 800);
        QTRY_COMPARE(window.size(), QSize(700, 800));
        // Widening for the pane is not the user's choice.
        window.setWindowWidth(1298);
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // Closing with Escape is what saves the chosen size.
        QTest::keyClick(&window, Qt::Key_Escape);
        QVERIFY(!window.isVisible());

        shell_ = std::make_unique<Shell>();
        QCOMPARE(shell_->window->size(), QSize(700, 800));
        // The table takes the whole width gained: 520 + (700 - the form's width).
        QCOMPARE(shell_->find<QWidget>(QStringLiteral("超级列表框2shop"))->width(), 520 + 700 - form.width());

        // Back at the form's size, nothing is kept.
        shell_->window->resize(form);
        shell_->window->close();
        shell_ = std::make_unique<Shell>();
        QCOMPARE(shell_->window->size(), form);
    }

    void wideningAddsThePaneToTheChosenWidth() {
        MainWindow& window = *shell_->window;
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QSize form = window.size();
        // The frame's width, which the offscreen platform makes 0.
        const int frame = window.frameGeometry().width() - form.width();
        window.windowHandle()->resize(700, form.height());
        QTRY_COMPARE(window.width(), 700);
        const int grown = 700 - form.width();

        window.setWindowWidth(1298);
        // The pane's extra is added on top of the user's width, not on top of the form's.
        QCOMPARE(window.frameGeometry().width(), 1298 + grown);
        QCOMPARE(window.width() + frame, 1298 + grown);
        const QRect pane = shell_->find<QWidget>(QStringLiteral("超文本浏览框1"))->geometry();
        // The pane moves right by the width the user added, and keeps its own size.
        QCOMPARE(pane, QRect(560 + grown, 32, 696, 464));
        QCOMPARE(shell_->find<QWidget>(QStringLiteral("超级列表框2shop"))->width(), 520 + grown);

        window.setWindowWidth(542);
        // Narrowing returns to the user's width, and the pane is hidden again.
        QCOMPARE(window.frameGeometry().width(), 542 + grown);
        QVERIFY(
            !window.rect().intersects(shell_->find<QWidget>(QStringLiteral("超文本浏览框1"))->geometry()));
        QCOMPARE(shell_->find<QWidget>(QStringLiteral("超级列表框2shop"))->width(), 520 + grown);
    }

    void onANarrowScreenThePaneNarrowsToKeepTheWindowOnIt() {
        const QList<QScreen*> screens = QGuiApplication::screens();
        // Needs exactly two screens, the second narrower than 1298.
        QVERIFY(screens.size() == 2);
        QScreen* narrow = screens[1];
        const QRect area = narrow->availableGeometry();
        QVERIFY(area.width() < 1298);
        MainWindow& window = *shell_->window;
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QPoint start(area.left() + 400, area.top() + 50);
        window.move(start);
        QTRY_COMPARE(window.screen(), narrow);

        window.setWindowWidth(1298);
        const QRect outer = window.frameGeometry();
        QVERIFY(area.contains(outer));
        // The window fills the narrow area's width and stays wholly inside it.
        QCOMPARE(outer.width(), area.width());
        const QRect pane = shell_->find<QWidget>(QStringLiteral("超文本浏览框1"))->geometry();
        QVERIFY(window.rect().contains(pane));
        // The pane gives up the shortfall: 696 - (1298 - area width).
        QCOMPARE(pane.width(), 696 - (1298 - area.width()));
        // The form keeps its 520-pixel table; only the pane narrows.
        QCOMPARE(shell_->find<QWidget>(QStringLiteral("超级列表框2shop"))->width(), 520);

        window.setWindowWidth(542);
        // Narrowing returns to the starting position and the form's width.
        QCOMPARE(window.pos(), start);
        QCOMPARE(window.frameGeometry().width(), 542);
    }

    void widthIsSharedBetweenTheFormAndThePane_data() {
        QTest::addColumn<int>("client");
        QTest::addColumn<int>("chosen");
        QTest::addColumn<int>("paneExtra");
        QTest::addColumn<int>("form");
        QTest::addColumn<int>("pane");
        // Each row gives the client width, the user's chosen width, the pane's extra, and the form
        // and pane widths expected. In every widened row, form plus pane is 63 less than the
        // client: 800 + 696 = 1559 - 63. A grown form gives way down to 817, where the pane has
        // 400 (817 + 400 = 1280 - 63). At the form's 539, the pane keeps whatever is left, such as
        // 398.
        QTest::newRow("form width, not widened") << 539 << 539 << 0 << 539 << 696;
        QTest::newRow("grown by the user") << 800 << 539 << 0 << 800 << 696;
        QTest::newRow("narrowed after a sign-in") << 803 << 800 << 3 << 800 << 696;
        QTest::newRow("widened on a wide screen") << 1559 << 800 << 759 << 800 << 696;
        QTest::newRow("widened on a narrow screen") << 1280 << 539 << 759 << 539 << 678;
        QTest::newRow("grown form on a narrow screen gives way") << 1280 << 1000 << 759 << 817 << 400;
        QTest::newRow("never below the form") << 1000 << 539 << 759 << 539 << 398;
    }

    void widthIsSharedBetweenTheFormAndThePane() {
        QFETCH(int, client);
        QFETCH(int, chosen);
        QFETCH(int, paneExtra);
        QFETCH(int, form);
        QFETCH(int, pane);
        // 539 is the form's width, below which the form never goes.
        const WidthShare share = shareWidth(client, chosen, 539, paneExtra);
        QCOMPARE(share.form, form);
        QCOMPARE(share.pane, pane);
    }

private:
    // Replaced for every test by init, and mid-test by chosenSizeIsKeptForTheNextStart.
    std::unique_ptr<Shell> shell_;
};

// Returns a new test object, owned by the caller.
std::unique_ptr<QObject> makeMainWindowTest() {
    return std::make_unique<MainWindowTest>();
}

} // namespace velmora::test

#include "MainWindowTest.moc"
