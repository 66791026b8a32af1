/*
 * Checks ControlOperations, the calls through which a run reads and changes the main window,
 * mostly by invoking them from a worker thread over the window's bridge and then inspecting the
 * widgets. Each test gets a fresh Shell from init and drops it in cleanup. Text crosses as Text
 * values built with gbk(), and the window must show the same characters as QString. Further tests
 * cover calls dropped when the run's CancelToken is cancelled or the window is gone, a blocked
 * call released when the window is destroyed, and worker calls served while a message box is open.
 */
#include "app/ControlOperations.h"
#include "AppFixture.h"
#include "suites.h"

#include <QCheckBox>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QWebEngineView>

#include <thread>
#include <vector>

namespace velmora::test {

namespace {

// Reads one cell as text from the result table, found by its object name in the shell.
QString cell(const Shell& shell, int row, int column) {
    return shell.find<QTableView>(QStringLiteral("超级列表框2shop"))
        ->model()
        ->index(row, column)
        .data()
        .toString();
}

// Returns a token cancelled before any operation can see it.
std::shared_ptr<CancelToken> cancelledToken() {
    auto token = std::make_shared<CancelToken>();
    token->cancel();
    return token;
}

} // namespace

class ControlOperationsTest : public QObject {
    Q_OBJECT

private slots:
    // A new Shell per test keeps rows, log and width changed by one test away from the next.
    void init() { shell_ = std::make_unique<Shell>(); }
    void cleanup() { shell_.reset(); }

    void tableOperationsFromWorkerTakeEffect() {
        std::vector<int> answers;
        runOnWorker([&] {
            ControlOperations operations(shell_->window->bridge());
            for (const char* number : {"1", "2", "3", "4"}) {
                // appendRow answers the index of the new row. Four appends give 0, 1, 2 and 3,
                // rowCount then gives 4 and 0 after clearRows, and the next append is index 0
                // again.
                answers.push_back(operations.appendRow(number));
            }
            answers.push_back(operations.rowCount());
            operations.clearRows();
            answers.push_back(operations.rowCount());
            answers.push_back(operations.appendRow("1"));
            // Cells are set by row and column; column 0 keeps the number passed to appendRow.
            operations.setCell(0, 1, "http://item.market.localhost/item.htm?id=7");
            // Text passed through gbk must show in the window as the same characters, as the
            // comparison below checks.
            operations.setCell(0, 2, gbk("连衣裙"));
            operations.setCell(0, 3, gbk("旺旺店"));
            operations.setCell(0, 4, "12");
            operations.setStatusText(gbk("第1页，共1条"));
        });
        QCOMPARE(answers, (std::vector<int>{0, 1, 2, 3, 4, 0, 0}));
        QCOMPARE(shell_->window->rowCount(), 1);
        const QStringList row{cell(*shell_, 0, 0), cell(*shell_, 0, 1), cell(*shell_, 0, 2),
                              cell(*shell_, 0, 3), cell(*shell_, 0, 4)};
        QCOMPARE(row, (QStringList{
                          QStringLiteral("1"), QStringLiteral("http://item.market.localhost/item.htm?id=7"),
                          QStringLiteral("连衣裙"), QStringLiteral("旺旺店"), QStringLiteral("12")}));
        QCOMPARE(shell_->find<QLabel>(QStringLiteral("标签"))->text(), QStringLiteral("第1页，共1条"));
    }

    void controlOperationsFromWorkerTakeEffect() {
        MainWindow& window = *shell_->window;
        // The widgets are set on the UI thread before the worker starts, so its reads see these
        // values.
        window.findChild<QLineEdit*>(QStringLiteral("编辑框_关键字"))->setText(QStringLiteral("连衣裙"));
        window.findChild<QCheckBox*>(QStringLiteral("选择框1shop"))->setChecked(true);
        Text keyword, caption, log;
        // Each flag starts opposite to its expected answer, so a read that did nothing fails the
        // check.
        bool tmallOnly = false;
        bool filtered = true;
        runOnWorker([&] {
            ControlOperations operations(window.bridge());
            keyword = operations.readText(RunInput::keyword);
            tmallOnly = operations.isTicked(RunSwitch::tmallOnly);
            filtered = operations.isTicked(RunSwitch::filter);
            caption = operations.readCaption(WindowButton::startStop);
            operations.setCaption(WindowButton::save, gbk("导出"));
            operations.setEnabled(RunInput::priceHigh, false);
            operations.appendLog(gbk("第一行\r\n"));
            operations.appendLog("second\r\n");
            log = operations.readLog();
            // 1298 is the widened width used when the pane is shown.
            operations.setWindowWidth(1298);
            operations.setBrowserAddress("data:text/html,second");
        });
        QCOMPARE(keyword, gbk("连衣裙"));
        QVERIFY(tmallOnly);
        QVERIFY(!filtered);
        QCOMPARE(caption, gbk("采集"));
        QCOMPARE(window.findChild<QPushButton*>(QStringLiteral("按钮1"))->text(), QStringLiteral("导出"));
        QVERIFY(!window.findChild<QLineEdit*>(QStringLiteral("编辑框_高"))->isEnabled());
        // Disabling the high-price field also leaves its text empty.
        QCOMPARE(window.findChild<QLineEdit*>(QStringLiteral("编辑框_高"))->text(), QString());
        QCOMPARE(log, gbk("第一行\r\nsecond\r\n"));
        QCOMPARE(window.frameGeometry().width(), 1298);
        // The pane's address changes only once the page loads, so this comparison alone polls, for
        // up to 30 seconds.
        QTRY_COMPARE_WITH_TIMEOUT(window.pane().url(), QUrl(QStringLiteral("data:text/html,second")), 30000);
    }

    void setCellOutsideTheTableChangesNothing() {
        MainWindow& window = *shell_->window;
        window.appendRow(QStringLiteral("1"));
        runOnWorker([&] {
            ControlOperations operations(window.bridge());
            // Row 1 is past the single row, -1 is negative and column 5 is past columns 0 to 4;
            // none of these may write a cell or add a row.
            operations.setCell(1, 1, "x");
            operations.setCell(-1, 1, "x");
            operations.setCell(0, 5, "x");
        });
        QCOMPARE(window.rowCount(), 1);
        for (int column = 1; column < 5; ++column) {
            QCOMPARE(cell(*shell_, 0, column), QString());
        }
    }

    void callsOfCancelledRunAreDropped_data() {
        QTest::addColumn<bool>("fromWorker");
        QTest::newRow("worker thread") << true;
        QTest::newRow("UI thread") << false;
    }

    void callsOfCancelledRunAreDropped() {
        QFETCH(bool, fromWorker);
        MainWindow& window = *shell_->window;
        window.appendRow(QStringLiteral("1"));
        window.appendRow(QStringLiteral("2"));
        window.findChild<QLineEdit*>(QStringLiteral("编辑框_关键字"))->setText(QStringLiteral("abc"));
        int appended = -1;
        int rows = -1;
        Text keyword = "unset";
        const auto body = [&] {
            // With a cancelled token every change does nothing and every read answers 0 or empty.
            // This holds whether the calls come from a worker or from the UI thread itself.
            ControlOperations operations(window.bridge(), cancelledToken());
            appended = operations.appendRow("3");
            rows = operations.rowCount();
            keyword = operations.readText(RunInput::keyword);
            operations.clearRows();
            operations.setStatusText("late");
            operations.appendLog("late");
            operations.setWindowWidth(1298);
        };
        if (fromWorker) {
            runOnWorker(body);
        } else {
            body();
        }
        // Events are processed once, so any queued change would land before the checks.
        QCoreApplication::processEvents();
        QCOMPARE(appended, 0);
        QCOMPARE(rows, 0);
        QCOMPARE(keyword, Text());
        QCOMPARE(window.rowCount(), 2);
        QCOMPARE(window.findChild<QLabel*>(QStringLiteral("标签"))->text(), QString());
        QCOMPARE(shell_->logText(), QString());
        // 539 is the starting frame width, left unchanged by the dropped setWindowWidth.
        QCOMPARE(window.frameGeometry().width(), 539);
    }

    void callsAfterTheWindowIsGoneAreDropped() {
        // The bridge outlives the window it came from. Calls through it after the shell is reset
        // answer 0 or do nothing.
        const std::shared_ptr<WindowBridge> bridge = shell_->window->bridge();
        shell_.reset();
        int appended = -1;
        runOnWorker([&] {
            ControlOperations operations(bridge);
            appended = operations.appendRow("1");
            operations.setStatusText("late");
        });
        QCOMPARE(appended, 0);
    }

    void windowDestroyedWhileCallWaitsReleasesTheCaller() {
        const std::shared_ptr<WindowBridge> bridge = shell_->window->bridge();
        Flag calling;
        Flag returned;
        int appended = -1;
        std::thread worker([&] {
            ControlOperations operations(bridge);
            calling.raise();
            appended = operations.appendRow("1");
            returned.raise();
        });
        // The worker is inside appendRow, and waitForWaitingCaller sees its call queued on the
        // bridge before the shell is destroyed.
        QVERIFY(calling.waitRaised());
        QVERIFY(waitForWaitingCaller(*bridge));
        // No event is processed here: the call is still queued when the window goes.
        shell_.reset();
        // Destroying the window must release the blocked call, which then answers 0.
        QVERIFY(returned.waitRaised());
        worker.join();
        QCOMPARE(appended, 0);
    }

    void messageBoxKeepsServingWorkerCalls() {
        MainWindow& window = *shell_->window;
        QStringList shown;
        int rowsWhileOpen = 0;
        // The presenter takes the place of the real message box for this test, recording caption
        // and text.
        MessageBox::setPresenter([&](const QString& caption, const QString& text) {
            shown << caption << text;
            // Stands in for the modal box: a nested loop that ends once the worker's row is in.
            QEventLoop loop;
            QTimer poll;
            connect(&poll, &QTimer::timeout, &loop, [&] {
                if (window.rowCount() > 0) {
                    loop.quit();
                }
            });
            // The timer checks every millisecond; kPatience bounds the wait if the row never
            // arrives.
            poll.start(1);
            QTimer::singleShot(kPatience, &loop, &QEventLoop::quit);
            loop.exec();
            rowsWhileOpen = window.rowCount();
        });
        std::thread worker([&] {
            ControlOperations operations(window.bridge());
            operations.appendRow("1");
        });
        // showMessage runs on the UI thread and stays in the presenter's loop while the worker's
        // appendRow is served.
        ControlOperations(window.bridge()).showMessage(gbk("关键字没有填写!"));
        worker.join();
        // Resetting the presenter keeps later tests from calling a lambda that refers to this
        // test's locals.
        MessageBox::setPresenter({});
        QCOMPARE(shown, (QStringList{QStringLiteral("信息"), QStringLiteral("关键字没有填写!")}));
        // One row while the box was open shows the worker's call was served inside the nested
        // loop.
        QCOMPARE(rowsWhileOpen, 1);
    }

private:
    std::unique_ptr<Shell> shell_;
};

// Returns a new test object owned by the caller.
std::unique_ptr<QObject> makeControlOperationsTest() {
    return std::make_unique<ControlOperationsTest>();
}

} // namespace velmora::test

#include "ControlOperationsTest.moc"
