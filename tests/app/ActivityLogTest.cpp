/*
 * Qt tests for the activity log. They cover how timeStamp writes a moment and the shape of each
 * line logMessage writes. They also check where new lines land in the log edit box after the user
 * has typed or selected, and that lines written at once from the UI thread and a worker thread
 * through WindowSink stay whole. Each test builds its own Shell with a ControlOperations over its
 * window's bridge, and makeActivityLogTest hands the suite to the runner.
 */
#include "app/activityLog.h"
#include "AppFixture.h"
#include "app/ControlOperations.h"
#include "app/WindowSink.h"
#include "app/qtText.h"
#include "collectors/logLine.h"
#include "suites.h"

#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTest>
#include <QTextCursor>

namespace velmora::test {

namespace {

// Stamp plus marker as the log writes it: day name, day, month, four-digit year, then hour, minute
// and second of one or two digits, GMT and ===>>>.
const QRegularExpression kStamp(QStringLiteral(
    R"(^(Sun|Mon|Tue|Wen|Thu|Fri|Sat), \d{1,2}-(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec)-\d{4} \d{1,2}:\d{1,2}:\d{1,2} GMT===>>>)"));

} // namespace

class ActivityLogTest : public QObject {
    Q_OBJECT

private slots:
    // dayOfWeek runs from 1 for Sunday to 7 for Saturday, as the rows show. 2016-3-9 8:05:03 with
    // 4 must read "Wen, 9-Mar-2016 8:5:3 GMT", with no zero padding in any field.
    void stampIsWrittenWithoutLeadingZeros_data() {
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("month");
        QTest::addColumn<int>("day");
        QTest::addColumn<int>("hour");
        QTest::addColumn<int>("minute");
        QTest::addColumn<int>("second");
        QTest::addColumn<int>("dayOfWeek");
        QTest::addColumn<QString>("stamp");
        QTest::newRow("wednesday morning")
            << 2016 << 3 << 9 << 8 << 5 << 3 << 4 << "Wen, 9-Mar-2016 8:5:3 GMT";
        QTest::newRow("first of the month")
            << 2016 << 1 << 1 << 9 << 5 << 0 << 6 << "Fri, 1-Jan-2016 9:5:0 GMT";
        QTest::newRow("midnight") << 2017 << 2 << 28 << 0 << 0 << 0 << 3 << "Tue, 28-Feb-2017 0:0:0 GMT";
        QTest::newRow("sunday in april")
            << 2018 << 4 << 1 << 23 << 59 << 59 << 1 << "Sun, 1-Apr-2018 23:59:59 GMT";
        QTest::newRow("may") << 2019 << 5 << 13 << 12 << 30 << 45 << 2 << "Mon, 13-May-2019 12:30:45 GMT";
        QTest::newRow("june") << 2020 << 6 << 4 << 1 << 2 << 3 << 5 << "Thu, 4-Jun-2020 1:2:3 GMT";
        QTest::newRow("july") << 2021 << 7 << 10 << 10 << 10 << 10 << 7 << "Sat, 10-Jul-2021 10:10:10 GMT";
        QTest::newRow("august") << 2022 << 8 << 31 << 7 << 0 << 9 << 4 << "Wen, 31-Aug-2022 7:0:9 GMT";
        QTest::newRow("september") << 2023 << 9 << 15 << 18 << 8 << 1 << 6 << "Fri, 15-Sep-2023 18:8:1 GMT";
        QTest::newRow("october") << 2024 << 10 << 20 << 6 << 6 << 6 << 1 << "Sun, 20-Oct-2024 6:6:6 GMT";
        QTest::newRow("november") << 2025 << 11 << 11 << 11 << 11 << 11 << 3
                                  << "Tue, 11-Nov-2025 11:11:11 GMT";
        QTest::newRow("december") << 2026 << 12 << 24 << 20 << 0 << 0 << 5 << "Thu, 24-Dec-2026 20:0:0 GMT";
    }

    void stampIsWrittenWithoutLeadingZeros() {
        QFETCH(int, year);
        QFETCH(int, month);
        QFETCH(int, day);
        QFETCH(int, hour);
        QFETCH(int, minute);
        QFETCH(int, second);
        QFETCH(int, dayOfWeek);
        QFETCH(QString, stamp);
        const LocalDateTime moment{year, month, day, hour, minute, second, dayOfWeek};
        QCOMPARE(timeStamp(moment), stamp.toStdString());
    }

    // Rows cover an empty message, a message in GBK bytes and one with its own CRLF, and each must
    // come through byte for byte.
    void lineIsStampMarkerMessageAndLineEnd_data() {
        QTest::addColumn<QByteArray>("message");
        QTest::newRow("empty message") << QByteArray();
        QTest::newRow("chinese message") << QByteArray::fromStdString(gbk("搜索关键词开始！"));
        QTest::newRow("line breaks inside") << QByteArray("a\r\nb");
    }

    void lineIsStampMarkerMessageAndLineEnd() {
        QFETCH(QByteArray, message);
        Shell shell;
        ControlOperations operations(shell.window->bridge());
        logMessage(operations, message.toStdString());
        const Text log = operations.readLog();
        const QString shown = toQString(log);
        // The whole log is turned into a QString both to match the stamp and to show it if the
        // match fails.
        QVERIFY2(kStamp.match(shown).hasMatch(), qPrintable(shown));
        // The message bytes follow the marker directly and the line ends in CRLF.
        QVERIFY(log.ends_with("===>>>" + message.toStdString() + "\r\n"));
    }

    // Positions count characters of the edit box. The selection row selects from 2 to 7.
    void linesGoAfterWhateverTheUserDid_data() {
        QTest::addColumn<int>("caret");
        QTest::addColumn<int>("selected");
        QTest::newRow("caret at the start") << 0 << 0;
        QTest::newRow("caret in the middle") << 4 << 0;
        QTest::newRow("text selected") << 2 << 5;
    }

    void linesGoAfterWhateverTheUserDid() {
        QFETCH(int, caret);
        QFETCH(int, selected);
        Shell shell;
        QPlainTextEdit& log = *shell.find<QPlainTextEdit>(QStringLiteral("编辑框2shop"));
        ControlOperations operations(shell.window->bridge());
        logMessage(operations, "first");
        // "typed" lands after the first logged line, then the caret or selection is set inside the
        // text.
        QTest::keyClicks(&log, QStringLiteral("typed"));
        QTextCursor cursor = log.textCursor();
        cursor.setPosition(caret);
        cursor.setPosition(caret + selected, QTextCursor::KeepAnchor);
        log.setTextCursor(cursor);
        const QString before = log.toPlainText();

        runOnWorker([&] {
            WindowSink sink(shell.window->bridge(), std::make_shared<CancelToken>());
            sink.logLine("from the worker");
        });
        // The worker's line is on its way to the UI thread; the test's own comes after it.
        QTRY_VERIFY(log.toPlainText().contains(QStringLiteral("from the worker")));
        logMessage(operations, "last");

        const QStringList lines = log.toPlainText().split(u'\n');
        // The four pieces are the first line, "typed" with the worker's stamped line joined right
        // after it, the "last" line, and the empty piece after the final line end.
        QCOMPARE(lines.size(), 4);
        // New lines go to the end: the selection is not replaced and nothing typed is lost.
        QVERIFY(log.toPlainText().startsWith(before));
        QVERIFY(lines[1].endsWith(QStringLiteral("===>>>from the worker")));
        QVERIFY(lines[2].endsWith(QStringLiteral("===>>>last")));
        QCOMPARE(lines[3], QString());
        // The caret ends at the very end. characterCount includes the closing paragraph separator,
        // hence the -1.
        QCOMPARE(log.textCursor().position(), log.document()->characterCount() - 1);
    }

    void linesOfBothThreadsStayWhole() {
        Shell shell;
        ControlOperations operations(shell.window->bridge());
        constexpr int kLines = 200;
        std::thread worker([&] {
            WindowSink sink(shell.window->bridge(), std::make_shared<CancelToken>());
            for (int line = 0; line < kLines; ++line) {
                sink.logLine(gbk("工作线程"));
            }
        });
        for (int line = 0; line < kLines; ++line) {
            logMessage(operations, gbk("界面线程"));
            // Letting events run lets the worker's queued lines reach the edit box while this
            // thread keeps logging.
            QCoreApplication::processEvents();
        }
        // 400 lines end in line breaks, so the box has 401 blocks once every line has arrived.
        while (shell.find<QPlainTextEdit>(QStringLiteral("编辑框2shop"))->document()->blockCount() <=
               2 * kLines) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        worker.join();

        QStringList lines = shell.logText().split(u'\n');
        // After dropping the empty last piece, exactly 400 lines must remain, each ending in one
        // of the two messages. A line that the two threads split or merged would fail here.
        QCOMPARE(lines.takeLast(), QString());
        QCOMPARE(lines.size(), 2 * kLines);
        for (const QString& line : lines) {
            QVERIFY2(line.endsWith(QStringLiteral(" GMT===>>>工作线程")) ||
                         line.endsWith(QStringLiteral(" GMT===>>>界面线程")),
                     qPrintable(line));
        }
    }
};

// Gives the suite as a QObject for the test runner to execute.
std::unique_ptr<QObject> makeActivityLogTest() {
    return std::make_unique<ActivityLogTest>();
}

} // namespace velmora::test

#include "ActivityLogTest.moc"
