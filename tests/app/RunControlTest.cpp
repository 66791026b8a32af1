/*
 * Tests the start/stop button and the RunControl behind it. It covers input checks, the search
 * settings built from the boxes, the choice between the keyword worker and the shop worker, the
 * run states and captions, and what a stop or a close does to a worker that is still busy. Most
 * tests give a Shell their own pair of worker entries, keyword first and shop second, and use
 * Probe flags and semaphores to let the UI thread and the worker take turns. holdingWorker parks a
 * worker so that a stop lands mid-run, and tryLateOutput then checks that nothing the stopped run
 * sends reaches the screen. One test runs the real collectors against a local MarketServer to
 * check that a learned pace carries into the next run.
 */
#include "AppFixture.h"
#include "app/ResultTableModel.h"
#include "app/shownRows.h"
#include "app/windowLayout.h"
#include "collectors/Endpoints.h"
#include "collectors/HandOff.h"
#include "http/CancelToken.h"
#include "http/CookieStore.h"
#include "http/httpFetch.h"
#include "market/MarketServer.h"
#include "suites.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineProfile>

#include <atomic>
#include <semaphore>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace velmora::test {

namespace {

// How a test worker is held up when the stop or the close comes.
enum class Hold { QueuedOutput, TokenWait, StalledRequest };

/// What the test workers report.
struct Probe {
    // started is raised on entry to the worker, finished on its return, and told once its first
    // output has been sent. These fields are written on the worker's thread and read on the
    // test's, hence the atomics and flags.
    Flag started;
    Flag finished;
    std::atomic<int> keywordRuns{0};
    std::atomic<int> shopRuns{0};
    // boundToken records whether a cancel token was bound to the worker's thread. sawCancel
    // records whether that token was cancelled when the hold ended.
    std::atomic<bool> boundToken{false};
    std::atomic<bool> sawCancel{false};
    Flag told;
};

/// After the hold, tries every kind of output; a stopped run must get none of it on screen.
void tryLateOutput(RunSink& sink) {
    // Calls each RunSink output once: a row, a sales figure, a status, a log line and a pane
    // request. Each carries 9 or late, so a leak would show up as a screen change.
    ResultRow row;
    row.number = "9";
    row.address = "late";
    sink.rowFound(row);
    sink.salesKnown(9, "late");
    sink.statusChanged("late");
    sink.logLine("late");
    sink.paneWanted();
}

/// A worker held up in one of the ways a collector waits: on its pause, or in a request to
/// `silentPort`, which never answers; or one that told the window things the UI thread has not yet
/// taken, and waits on its pause.
WorkerEntry holdingWorker(Probe& probe, Hold hold, int silentPort = 0) {
    // Captures probe by reference, so the Probe must outlive the worker.
    return [&probe, hold, silentPort](RunSink& sink, const RunSettings&) {
        probe.boundToken = currentCancelToken() != nullptr;
        probe.started.raise();
        switch (hold) {
        case Hold::QueuedOutput:
            // The UI thread is not serving now, so this stays queued until after the stop.
            tryLateOutput(sink);
            probe.told.raise();
            // An hour-long wait, so the worker stays put until the stop cancels its token.
            currentCancelToken()->waitFor(std::chrono::hours(1));
            break;
        case Hold::TokenWait:
            currentCancelToken()->waitFor(std::chrono::hours(1));
            break;
        case Hold::StalledRequest:
            // The silent server takes the connection and never answers, so the request returns
            // only when the stop cancels it.
            httpFetch("http://127.0.0.1:" + std::to_string(silentPort) + "/search?q=a");
            break;
        }
        // Read after the hold, this shows that the hold ended through the cancel.
        probe.sawCancel = currentCancelToken()->isCancelled();
        // Output sent after the stop, on the worker's own time, must also leave the screen
        // unchanged.
        tryLateOutput(sink);
        probe.finished.raise();
    };
}

/// Opens the gate the test workers wait at and waits for them, however the test ends: no worker is
/// left waiting at a gate that goes with the test.
struct GateOpener {
    // The destructor releases more permits than any data row starts workers, then shuts the
    // RunControl down within kPatience. Declared after the Shell, it runs before the Shell is
    // destroyed, however the test exits.
    std::counting_semaphore<64>& gate;
    RunControl& runs;
    ~GateOpener() {
        gate.release(8);
        runs.shutdown(kPatience);
    }
};

QString stateName(RunState state) {
    // Gives the names used in the data table, so a failed QCOMPARE prints readable text. finished
    // breaks out to the return after the switch, which also covers any value outside the enum.
    switch (state) {
    case RunState::idle:
        return QStringLiteral("idle");
    case RunState::running:
        return QStringLiteral("running");
    case RunState::stopping:
        return QStringLiteral("stopping");
    case RunState::finished:
        break;
    }
    return QStringLiteral("finished");
}

WorkerEntries countingEntries(Probe& probe) {
    // Two entries that only count and raise finished. The first runs in keyword mode and the
    // second in shop mode, which is what keywordChoosesTheMode checks.
    return {[&probe](RunSink&, const RunSettings&) {
                ++probe.keywordRuns;
                probe.finished.raise();
            },
            [&probe](RunSink&, const RunSettings&) {
                ++probe.shopRuns;
                probe.finished.raise();
            }};
}

void fillInputs(const Shell& shell, const QString& keyword, const QString& low, const QString& high) {
    shell.find<QLineEdit>(QStringLiteral("编辑框_关键字"))->setText(keyword);
    shell.find<QLineEdit>(QStringLiteral("编辑框_低"))->setText(low);
    shell.find<QLineEdit>(QStringLiteral("编辑框_高"))->setText(high);
}

bool boxesEnabled(const Shell& shell) {
    MainWindow& window = *shell.window;
    // Returns true only when all three boxes are enabled. A mismatch among them is reported
    // through qWarning, because the window is expected to lock and unlock them together.
    const bool keyword = window.findChild<QLineEdit*>(QStringLiteral("编辑框_关键字"))->isEnabled();
    if (keyword != window.findChild<QLineEdit*>(QStringLiteral("编辑框_低"))->isEnabled() ||
        keyword != window.findChild<QLineEdit*>(QStringLiteral("编辑框_高"))->isEnabled()) {
        qWarning("the keyword and price boxes disagree");
    }
    return keyword && window.findChild<QLineEdit*>(QStringLiteral("编辑框_低"))->isEnabled() &&
           window.findChild<QLineEdit*>(QStringLiteral("编辑框_高"))->isEnabled();
}

/// A person who clears each slider at once with that slider's own x5sec, as a drag in the pane would.
class InstantPerson : public HandOff {
public:
    // Holds the server by reference, so the server must outlive this object.
    explicit InstantPerson(const market::MarketServer& server) : server_(server) {}
    void countChangesFromNow() override {}
    void show(RunSink&, const Verdict&) override {}
    // Ignores the deadline. It puts the server's latest slider clearance into the shared cookie
    // store as an x5sec cookie for the server's host, including subdomains, and reports Changed at
    // once.
    HandOffWait waitForClearing(std::chrono::steady_clock::time_point) override {
        // A domain written as host:port gives host. One without a colon makes find return npos,
        // and the whole string is kept.
        const std::string domain = server_.domain().substr(0, server_.domain().find(':'));
        CookieStore::shared().add({.domain = domain,
                                   .includeSubdomains = true,
                                   .name = "x5sec",
                                   .value = server_.latestSliderClearance()});
        return HandOffWait::Changed;
    }
    void cleared(RunSink&) override {}

private:
    const market::MarketServer& server_;
};

// Matches the stamp each log line starts with: a weekday abbreviation, then day-month-year, then
// hours:minutes:seconds and GMT, followed by ===>>>.
const QRegularExpression kLogLine(QStringLiteral(
    R"(^(Sun|Mon|Tue|Wen|Thu|Fri|Sat), \d{1,2}-(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec)-\d{4} \d{1,2}:\d{1,2}:\d{1,2} GMT===>>>)"));

} // namespace

class RunControlTest : public QObject {
    Q_OBJECT

private slots:
    void pressChecksTheInputs_data() {
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<QString>("low");
        QTest::addColumn<QString>("high");
        QTest::addColumn<QString>("message");
        const QString noKeyword = QStringLiteral("关键字没有填写!");
        const QString badRange = QStringLiteral("价格区间填写错误!");
        // Each row gives the three boxes and the message expected on the press, or empty if the
        // run should start. A missing keyword is reported before a bad range. A single space
        // counts as a keyword. An empty upper bound with a lower one, or low above high, is a bad
        // range. Equal, zero, negative and non-numeric bounds all pass.
        QTest::newRow("empty keyword") << ""
                                       << ""
                                       << "" << noKeyword;
        QTest::newRow("empty keyword before a bad range") << ""
                                                          << "10"
                                                          << "" << noKeyword;
        QTest::newRow("single space keyword") << " "
                                              << ""
                                              << ""
                                              << "";
        QTest::newRow("lower price with empty upper") << "abc"
                                                      << "10"
                                                      << "" << badRange;
        QTest::newRow("lower above upper") << "abc"
                                           << "51"
                                           << "50" << badRange;
        QTest::newRow("equal bounds") << "abc"
                                      << "50"
                                      << "50"
                                      << "";
        QTest::newRow("both zero") << "abc"
                                   << "0"
                                   << "0"
                                   << "";
        QTest::newRow("negative lower bound") << "abc"
                                              << "-5"
                                              << ""
                                              << "";
        QTest::newRow("not numbers read as zero") << "abc"
                                                  << "-"
                                                  << "-"
                                                  << "";
    }

    void pressChecksTheInputs() {
        QFETCH(QString, keyword);
        QFETCH(QString, low);
        QFETCH(QString, high);
        QFETCH(QString, message);
        Probe probe;
        Shell shell(countingEntries(probe));
        MessageRecorder messages;
        fillInputs(shell, keyword, low, high);
        // The filter box and word are set before the press, so the checks below can show they are
        // taken even when the press is refused.
        shell.find<QCheckBox>(QStringLiteral("选择框2shop"))->setChecked(true);
        shell.find<QLineEdit>(QStringLiteral("编辑框_过滤词"))->setText(QStringLiteral("包邮"));

        shell.pressStartStop();

        // The filter settings are taken on every press, a refused one included.
        QVERIFY(shell.settings->filterEnabled());
        // gbk gives the word in the encoded Text form that the settings hold.
        QCOMPARE(shell.settings->filterWord(), gbk("包邮"));
        if (message.isEmpty()) {
            QVERIFY(messages.texts.isEmpty());
            QCOMPARE(shell.caption(), QStringLiteral("停止"));
            // Waiting for finished makes the run count read next final.
            QVERIFY(probe.finished.waitRaised());
            QCOMPARE(probe.keywordRuns.load(), 1);
        } else {
            QCOMPARE(messages.texts, QStringList{message});
            QCOMPARE(messages.captions, QStringList{QStringLiteral("信息")});
            QCOMPARE(shell.caption(), QStringLiteral("采集"));
            QVERIFY(boxesEnabled(shell));
            // A refused press writes nothing to the log, leaves the keyword setting unset and runs
            // no worker.
            QCOMPARE(shell.logText(), QString());
            QCOMPARE(shell.settings->keyword(), Text());
            QCOMPARE(probe.keywordRuns.load() + probe.shopRuns.load(), 0);
        }
    }

    void startFillsTheSearchSettings_data() {
        QTest::addColumn<QString>("low");
        QTest::addColumn<QString>("high");
        QTest::addColumn<bool>("tmallOnly");
        QTest::addColumn<QString>("pages");
        QTest::addColumn<QString>("querySuffix");
        QTest::addColumn<int>("pageLimit");
        // Low 10 and high 50 give filter=reserve_price%5B10%2C50%5D, with the brackets and comma
        // percent-encoded, then &tab=all. Both bounds 0 add no filter. Bounds are kept as typed,
        // -0 and 007 included. Checking 选择框1shop turns &tab=all into &tab=mall. A page box that is
        // empty or not a number gives a limit of 0.
        QTest::newRow("price range") << "10"
                                     << "50" << false << "10"
                                     << "&filter=reserve_price%5B10%2C50%5D&tab=all" << 10;
        QTest::newRow("tmall only") << ""
                                    << "" << true << "10"
                                    << "&tab=mall" << 10;
        QTest::newRow("upper bound only") << ""
                                          << "100" << false << "10"
                                          << "&filter=reserve_price%5B%2C100%5D&tab=all" << 10;
        QTest::newRow("equal bounds") << "50"
                                      << "50" << false << "10"
                                      << "&filter=reserve_price%5B50%2C50%5D&tab=all" << 10;
        QTest::newRow("zero bounds") << "0"
                                     << "0" << false << "10"
                                     << "&tab=all" << 10;
        QTest::newRow("bounds as typed") << "-0"
                                         << "007" << true << "3"
                                         << "&filter=reserve_price%5B-0%2C007%5D&tab=mall" << 3;
        QTest::newRow("empty page box") << ""
                                        << "" << false << ""
                                        << "&tab=all" << 0;
        QTest::newRow("letters in page box") << ""
                                             << "" << false << "abc"
                                             << "&tab=all" << 0;
    }

    void startFillsTheSearchSettings() {
        QFETCH(QString, low);
        QFETCH(QString, high);
        QFETCH(bool, tmallOnly);
        QFETCH(QString, pages);
        QFETCH(QString, querySuffix);
        QFETCH(int, pageLimit);
        Probe probe;
        Shell shell(countingEntries(probe));
        fillInputs(shell, QStringLiteral("连衣裙"), low, high);
        shell.find<QCheckBox>(QStringLiteral("选择框1shop"))->setChecked(tmallOnly);
        shell.find<QLineEdit>(QStringLiteral("编辑框1页数"))->setText(pages);

        shell.pressStartStop();

        // The suffix is compared as std::string, the form the settings return.
        QCOMPARE(shell.settings->querySuffix(), querySuffix.toStdString());
        QCOMPARE(shell.settings->pageLimit(), pageLimit);
        QCOMPARE(shell.settings->keyword(), gbk("连衣裙"));
    }

    void keywordChoosesTheMode_data() {
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<bool>("shopMode");
        // The mode follows a case-sensitive search for http anywhere in the keyword. Capital HTTPS
        // stays in keyword mode, while abchttpdef switches to shop mode.
        QTest::newRow("plain keyword") << QStringLiteral("连衣裙") << false;
        QTest::newRow("capital scheme") << QStringLiteral("HTTPS://shop1.market.localhost/") << false;
        QTest::newRow("shop address") << QStringLiteral("https://shop1.market.localhost/") << true;
        QTest::newRow("http in the middle") << QStringLiteral("abchttpdef") << true;
    }

    void keywordChoosesTheMode() {
        QFETCH(QString, keyword);
        QFETCH(bool, shopMode);
        Probe probe;
        Shell shell(countingEntries(probe));
        fillInputs(shell, keyword, {}, {});

        shell.pressStartStop();

        QVERIFY(probe.finished.waitRaised());
        QCOMPARE(probe.shopRuns.load(), shopMode ? 1 : 0);
        QCOMPARE(probe.keywordRuns.load(), shopMode ? 0 : 1);
        const QString message =
            shopMode ? QStringLiteral("搜索店铺开始！") : QStringLiteral("搜索关键词开始！");
        const QString log = shell.logText();
        // The log must hold exactly one time-stamped line, ending with the start message of the
        // chosen mode.
        QVERIFY2(kLogLine.match(log).hasMatch(), qPrintable(log));
        QVERIFY2(log.endsWith(QStringLiteral("===>>>") + message + u'\n'), qPrintable(log));
        QCOMPARE(log.count(u'\n'), 1);
    }

    void stopEndsTheRunAndUnlocksTheBoxes() {
        Probe probe;
        Shell shell({holdingWorker(probe, Hold::TokenWait), {}});
        fillInputs(shell, QStringLiteral("连衣裙"), QStringLiteral("1"), QStringLiteral("2"));

        shell.pressStartStop();
        QVERIFY(probe.started.waitRaised());
        QCOMPARE(shell.caption(), QStringLiteral("停止"));
        QVERIFY(!shell.find<QLineEdit>(QStringLiteral("编辑框_关键字"))->isEnabled());
        QVERIFY(!shell.find<QLineEdit>(QStringLiteral("编辑框_低"))->isEnabled());
        QVERIFY(!shell.find<QLineEdit>(QStringLiteral("编辑框_高"))->isEnabled());
        // Only the keyword and price boxes lock during a run. The page box and the sort buttons
        // stay enabled so they can be changed mid-run.
        QVERIFY(shell.find<QLineEdit>(QStringLiteral("编辑框1页数"))->isEnabled());
        QVERIFY(shell.find<QRadioButton>(QStringLiteral("单选框2"))->isEnabled());
        // The worker found a cancel token bound to its thread.
        QVERIFY(probe.boundToken.load());
        const QString startLog = shell.logText();

        // The stop resets the caption and unlocks the boxes at once, keeping the typed keyword.
        // The worker returns afterwards, having seen its token cancelled.
        shell.pressStartStop();
        QCOMPARE(shell.caption(), QStringLiteral("采集"));
        QVERIFY(boxesEnabled(shell));
        QCOMPARE(shell.find<QLineEdit>(QStringLiteral("编辑框_关键字"))->text(), QStringLiteral("连衣裙"));
        QVERIFY(probe.finished.waitRaised());
        QVERIFY(probe.sawCancel.load());
        // processEvents serves anything the worker queued after the stop. The log must still read
        // as it did at start.
        QCoreApplication::processEvents();
        QCOMPARE(shell.logText(), startLog);
    }

    void aWorkerThatCannotStartIsLoggedAndTheWindowReturnsToIdle() {
        Probe probe;
        // Builds MainWindow and RunControl directly rather than through Shell, so that the last
        // argument, the thread launcher, can be one that throws.
        auto settings = std::make_shared<RunSettings>();
        QWebEngineProfile paneProfile;
        // The profile is declared before the window, so it outlives the window that reaches it
        // through the lambda.
        MainWindow window(QStringLiteral("about:blank"), [&]() -> QWebEngineProfile& { return paneProfile; });
        int launches = 0;
        // What std::thread does when the system gives no more threads.
        RunControl runControl(
            window, settings, countingEntries(probe), [&launches](std::function<void()>) -> std::thread {
                ++launches;
                throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
            });
        window.showCentred();
        window.findChild<QLineEdit*>(QStringLiteral("编辑框_关键字"))->setText(QStringLiteral("连衣裙"));

        QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("按钮_开始_结束")), Qt::LeftButton);

        // The launcher was tried once. The press logged the start line, then the failure line, and
        // put the button and boxes back to idle.
        QCOMPARE(launches, 1);
        QCOMPARE(window.findChild<QPushButton*>(QStringLiteral("按钮_开始_结束"))->text(),
                 QStringLiteral("采集"));
        QVERIFY(window.findChild<QLineEdit*>(QStringLiteral("编辑框_关键字"))->isEnabled() &&
                window.findChild<QLineEdit*>(QStringLiteral("编辑框_低"))->isEnabled() &&
                window.findChild<QLineEdit*>(QStringLiteral("编辑框_高"))->isEnabled());
        const QStringList lines = window.findChild<QPlainTextEdit*>(QStringLiteral("编辑框2shop"))
                                      ->toPlainText()
                                      .split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 2);
        QVERIFY2(lines[0].endsWith(QStringLiteral("===>>>搜索关键词开始！")), qPrintable(lines[0]));
        QVERIFY2(lines[1].endsWith(QStringLiteral("===>>>无法启动采集线程，采集已停止！")),
                 qPrintable(lines[1]));
        // No worker body ran, because no thread was made.
        QCOMPARE(probe.keywordRuns.load(), 0);

        // The next press starts a run again, and fails the same way.
        QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("按钮_开始_结束")), Qt::LeftButton);
        QCOMPARE(launches, 2);
        QCOMPARE(window.findChild<QPushButton*>(QStringLiteral("按钮_开始_结束"))->text(),
                 QStringLiteral("采集"));
    }

    void finishedRunKeepsStopUntilPressed() {
        Probe probe;
        Shell shell(countingEntries(probe));
        fillInputs(shell, QStringLiteral("连衣裙"), {}, {});

        shell.pressStartStop();
        QVERIFY(probe.finished.waitRaised());
        // A short wait after the worker returns lets the UI thread act on the end. The caption
        // must still read 停止 until the user presses.
        QTest::qWait(20);
        QCOMPARE(shell.caption(), QStringLiteral("停止"));
        QVERIFY(!shell.find<QLineEdit>(QStringLiteral("编辑框_关键字"))->isEnabled());
        const QString log = shell.logText();

        MessageRecorder messages;
        // This press only resets: no question is asked, since the workers add no rows, nothing is
        // logged, and no second run starts.
        shell.pressStartStop();
        QCOMPARE(shell.caption(), QStringLiteral("采集"));
        QVERIFY(boxesEnabled(shell));
        QVERIFY(messages.texts.isEmpty());
        QCOMPARE(shell.logText(), log);
        QCOMPARE(probe.keywordRuns.load(), 1);
    }

    void runStateFollowsThePressesAndTheWorker_data() {
        // Steps: "press" the start/stop button, or let the worker "return" (it ignores the stop until
        // then). After each step, the state and the button's caption.
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("states");
        QTest::addColumn<QStringList>("captions");
        QTest::newRow("a press starts a run")
            << QStringList{"press"} << QStringList{"running"} << QStringList{"停止"};
        QTest::newRow("a run that ends by itself is finished and keeps 停止")
            << QStringList{"press", "return"} << QStringList{"running", "finished"}
            << QStringList{"停止", "停止"};
        QTest::newRow("a press ends a finished run")
            << QStringList{"press", "return", "press"} << QStringList{"running", "finished", "idle"}
            << QStringList{"停止", "停止", "采集"};
        QTest::newRow("a stopped run is stopping until its worker returns")
            << QStringList{"press", "press", "return"} << QStringList{"running", "stopping", "idle"}
            << QStringList{"停止", "采集", "采集"};
        // The third press starts a new run while the stopped worker still waits at the gate,
        // without waiting for it.
        QTest::newRow("a press starts a run while the stopped one winds down")
            << QStringList{"press", "press", "press"} << QStringList{"running", "stopping", "running"}
            << QStringList{"停止", "采集", "停止"};
    }

    void runStateFollowsThePressesAndTheWorker() {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, states);
        QFETCH(QStringList, captions);
        // Each worker blocks on release until the test lets one through. returned counts the
        // workers that got out.
        std::counting_semaphore<64> release(0);
        std::atomic<int> returned{0};
        const WorkerEntry worker = [&release, &returned](RunSink&, const RunSettings&) {
            release.acquire();
            ++returned;
        };
        Shell shell({worker, worker});
        // Declared after shell, so on any exit the gate opens and the run shuts down before the
        // Shell goes.
        const GateOpener opener{release, *shell.runControl};
        fillInputs(shell, QStringLiteral("连衣裙"), {}, {});
        QCOMPARE(stateName(shell.runControl->state()), QStringLiteral("idle"));
        QCOMPARE(shell.caption(), QStringLiteral("采集"));

        int released = 0;
        for (int step = 0; step < steps.size(); ++step) {
            if (steps[step] == QStringLiteral("press")) {
                shell.pressStartStop();
                QCOMPARE(stateName(shell.runControl->state()), states[step]);
            } else {
                // One permit lets exactly one waiting worker return. QTRY waits for both the count
                // and the state, since RunControl learns of the return only later.
                release.release();
                ++released;
                QTRY_COMPARE(returned.load(), released);
                QTRY_COMPARE(stateName(shell.runControl->state()), states[step]);
            }
            QCOMPARE(shell.caption(), captions[step]);
            // collecting() is true only in the running state, not while stopping or finished.
            QCOMPARE(shell.runControl->collecting(), states[step] == QStringLiteral("running"));
        }
    }

    void aPaceLearnedInOneRunIsKeptForTheProgramsNextRun() {
        market::MarketServer server;
        QVERIFY(server.start());
        // Six listings are found on the one page that the page box is set to below.
        server.setKeyword("kept pace", {.listingCount = 6});
        // A second request within 150 ms meets a slider: at full pace at once, at the learned 0.25 s
        // (less its jitter) never.
        server.setRate(1, std::chrono::milliseconds(150));
        // The shared cookies are cleared before and after, so no clearance from elsewhere changes
        // how many sliders the runs meet.
        CookieStore::shared().clear();
        // The real collectors run against the simulator endpoints, with InstantPerson clearing
        // each slider as soon as it appears.
        Shell shell(
            collectorEntries(Endpoints::simulator(server.domain()), std::make_shared<InstantPerson>(server)));
        QTest::keyClicks(shell.find<QLineEdit>(QStringLiteral("编辑框_关键字")), QStringLiteral("kept pace"));
        QLineEdit& pages = *shell.find<QLineEdit>(QStringLiteral("编辑框1页数"));
        // Everything is selected first, so the typed 1 replaces the page count instead of being
        // added to it.
        pages.selectAll();
        QTest::keyClicks(&pages, QStringLiteral("1"));
        const QString finished = QStringLiteral("采集完毕，共计：6 条数据！");

        shell.pressStartStop();
        QTRY_VERIFY_WITH_TIMEOUT(shell.logText().contains(finished), 60000);
        QVERIFY(shell.logText().contains(QStringLiteral("放慢采集：每个请求间隔约 0.25 秒")));
        // The first run meets and clears two sliders, and logs the slower pace it learned.
        QCOMPARE(shell.logText().count(QStringLiteral("验证通过，继续采集")), 2);
        shell.pressStartStop();
        QCOMPARE(shell.caption(), QStringLiteral("采集"));

        // The request log is cleared so that only the second run's requests are counted. 不保存
        // answers the unsaved-rows question the next start asks.
        server.clearRequests();
        MessageRecorder letGo;
        letGo.answer = QStringLiteral("不保存");
        shell.pressStartStop();
        QTRY_VERIFY_WITH_TIMEOUT(shell.logText().count(finished) == 2, 60000);
        QCOMPARE(shell.logText().count(QStringLiteral("沿用此前学到的节奏：每个请求间隔约 0.25 秒")), 1);
        const std::vector<market::RequestRecord> requests = server.requests();
        // Eight requests in the second run, none refused, each at least 170 ms after the one
        // before. That is above the 150 ms window, so the kept pace is in force from the first
        // request on.
        QCOMPARE(requests.size(), std::size_t(8));
        QVERIFY2(!requests[0].fault, "the first request keeps the pause after the last run's last one");
        for (std::size_t at = 1; at < requests.size(); ++at) {
            QVERIFY2(!requests[at].fault, "the kept pace lets every request through");
            QVERIFY(requests[at].received - requests[at - 1].received >= std::chrono::milliseconds(170));
        }
        // The final press and the shutdown end any run before the test's server goes away.
        shell.pressStartStop();
        QVERIFY(shell.runControl->shutdown(kPatience));
        CookieStore::shared().clear();
    }

    void sortClicksReachTheRunningWorker() {
        // The worker reads the sort order once per page, each page when the test lets it.
        std::binary_semaphore nextPage(0);
        std::binary_semaphore pageRead(0);
        std::vector<bool> sorts;
        // The worker polls every 10 ms, so a cancel can end it between pages. sorts is written
        // only by the worker and read after the last pageRead acquire, and the semaphore orders
        // those accesses.
        Shell shell({[&](RunSink&, const RunSettings& settings) {
                         for (int page = 0; page < 3; ++page) {
                             while (!nextPage.try_acquire_for(std::chrono::milliseconds(10))) {
                                 if (currentCancelToken()->isCancelled()) {
                                     return;
                                 }
                             }
                             sorts.push_back(settings.bySales());
                             pageRead.release();
                         }
                     },
                     {}});
        fillInputs(shell, QStringLiteral("连衣裙"), {}, {});
        shell.pressStartStop();

        // The first page is read with no click, then after 单选框2, then after 单选框1. The reads false,
        // true, false show that 单选框2 is the by-sales choice and that each click reaches the
        // running worker.
        QRadioButton* const clicks[] = {nullptr, shell.find<QRadioButton>(QStringLiteral("单选框2")),
                                        shell.find<QRadioButton>(QStringLiteral("单选框1"))};
        for (QRadioButton* click : clicks) {
            if (click != nullptr) {
                QVERIFY(click->isEnabled());
                QTest::mouseClick(click, Qt::LeftButton);
            }
            nextPage.release();
            QVERIFY(pageRead.try_acquire_for(kPatience));
        }
        QCOMPARE(sorts, (std::vector<bool>{false, true, false}));
    }

    void filterSettingsChangeOnlyAtAPress() {
        Probe probe;
        Shell shell({holdingWorker(probe, Hold::TokenWait), {}});
        fillInputs(shell, QStringLiteral("连衣裙"), {}, {});
        shell.pressStartStop();
        QVERIFY(probe.started.waitRaised());

        // Changing the filter box and word mid-run leaves the settings untouched. The next press,
        // which stops this run, takes them.
        QTest::mouseClick(shell.find<QCheckBox>(QStringLiteral("选择框2shop")), Qt::LeftButton);
        shell.find<QLineEdit>(QStringLiteral("编辑框_过滤词"))->setText(QStringLiteral("包邮"));
        QVERIFY(!shell.settings->filterEnabled());
        QCOMPARE(shell.settings->filterWord(), Text("taobao"));

        shell.pressStartStop();
        QVERIFY(shell.settings->filterEnabled());
        QCOMPARE(shell.settings->filterWord(), gbk("包邮"));
    }

    void stopDropsEverythingTheRunAsksForLater_data() {
        QTest::addColumn<int>("hold");
        QTest::newRow("worker told the window things not yet shown") << int(Hold::QueuedOutput);
        QTest::newRow("worker waits on its token") << int(Hold::TokenWait);
        QTest::newRow("worker in a stalled request") << int(Hold::StalledRequest);
    }

    void stopDropsEverythingTheRunAsksForLater() {
        QFETCH(int, hold);
        Probe probe;
        SilentServer server;
        Shell shell({holdingWorker(probe, static_cast<Hold>(hold), server.port()), {}});
        fillInputs(shell, QStringLiteral("连衣裙"), {}, {});
        shell.pressStartStop();
        QVERIFY(probe.started.waitRaised());
        // Waits until the worker is really in its hold: for QueuedOutput its output is queued, and
        // for StalledRequest the silent server holds the connection. Only then does the stop come.
        if (hold == int(Hold::QueuedOutput)) {
            QVERIFY(probe.told.waitRaised());
        }
        if (hold == int(Hold::StalledRequest)) {
            QVERIFY(server.waitForConnection());
        }

        // click() runs the handler at once, without serving the worker's waiting call first.
        shell.find<QPushButton>(QStringLiteral("按钮_开始_结束"))->click();
        // A snapshot of what the window shows right after the stop, compared again once the worker
        // has returned.
        const Screen atStop = screenOf(*shell.window);
        QCOMPARE(shell.caption(), QStringLiteral("采集"));

        // The worker returns without the UI thread doing anything for it.
        QVERIFY(probe.finished.waitRaised());
        // A short wait, so that anything the worker queued would be served before the second
        // snapshot.
        QTest::qWait(20);
        const QString change = screenChange(atStop, screenOf(*shell.window));
        // screenChange describes any difference; empty means nothing the stopped run sent reached
        // the screen.
        QVERIFY2(change.isEmpty(), qPrintable(change));
    }

    void newRunDoesNotWaitForTheOldWorker() {
        Flag releaseFirst;
        Flag secondDone;
        // The keyword run is deaf to the stop until the test lets it go; the shop run follows it.
        Shell shell({[&](RunSink& sink, const RunSettings&) {
                         releaseFirst.waitRaised();
                         tryLateOutput(sink);
                     },
                     [&](RunSink& sink, const RunSettings&) {
                         ResultRow row;
                         row.number = "1";
                         sink.rowFound(row);
                         secondDone.raise();
                     }});
        fillInputs(shell, QStringLiteral("连衣裙"), {}, {});
        // Starts and then stops at once. The first worker ignores the stop while it waits on
        // releaseFirst.
        shell.pressStartStop();
        shell.pressStartStop();
        shell.find<QLineEdit>(QStringLiteral("编辑框_关键字"))
            ->setText(QStringLiteral("http://shop1.market.localhost/"));
        // The keyword now contains http, so this press starts the shop worker while the first is
        // still waiting.
        shell.pressStartStop();

        // The second worker finishes within 10 s even though the first has not returned.
        QTRY_VERIFY_WITH_TIMEOUT(secondDone.isRaised(), 10000);
        // The second run's row reaches the table before the shutdown stops that run too.
        QTRY_COMPARE(shell.window->rowCount(), 1);
        // The old worker is let go only now. Its late output must not add a row, so the count
        // stays at 1 through the shutdown and processEvents.
        releaseFirst.raise();
        QVERIFY(shell.runControl->shutdown(kPatience));
        QCoreApplication::processEvents();
        QCOMPARE(shell.window->rowCount(), 1);
    }

    void startWithUnsavedRowsAsksFirst_data() {
        // answer is the reply to the unsaved-rows question, dialogSaves whether the save dialog
        // returns a file, starts whether the run begins, and saved whether the file exists
        // afterwards.
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("dialogSaves");
        QTest::addColumn<bool>("starts");
        QTest::addColumn<bool>("saved");
        QTest::newRow("取消 keeps the rows") << QStringLiteral("取消") << true << false << false;
        QTest::newRow("不保存 starts the run") << QStringLiteral("不保存") << true << true << false;
        QTest::newRow("保存 saves, then starts") << QStringLiteral("保存") << true << true << true;
        QTest::newRow("保存 with the dialog cancelled keeps the rows")
            << QStringLiteral("保存") << false << false << false;
    }

    void startWithUnsavedRowsAsksFirst() {
        QFETCH(QString, answer);
        QFETCH(bool, dialogSaves);
        QFETCH(bool, starts);
        QFETCH(bool, saved);
        std::atomic<int> runs{0};
        // Each run clears the table and adds one row numbered 1 with 74 sales, so after any run
        // the table holds exactly one unsaved row.
        Shell shell({[&runs](RunSink& sink, const RunSettings&) {
                         ++runs;
                         sink.rowsCleared();
                         ResultRow row;
                         row.number = "1";
                         sink.rowFound(row);
                         sink.salesKnown(1, "74");
                     },
                     {}});
        fillInputs(shell, QStringLiteral("连衣裙"), {}, {});
        MessageRecorder messages;
        messages.answer = answer;
        // The first run starts from an empty table, so nothing is asked. Once it ends, the next
        // press returns to 采集 without a question.
        shell.pressStartStop();
        QTRY_COMPARE(shell.window->rowCount(), 1);
        QTRY_VERIFY(!shell.runControl->collecting());
        shell.pressStartStop();
        QCOMPARE(shell.caption(), QStringLiteral("采集"));
        QVERIFY(messages.questions.isEmpty());

        const QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("rows.csv"));
        DialogAnswer dialog(dialogSaves ? std::optional(SaveChoice{file, FileFormat::Csv}) : std::nullopt);
        // This start finds the unsaved row and is expected to ask once.
        shell.pressStartStop();
        QCOMPARE(messages.questions, (QList<QStringList>{{QStringLiteral("保存"), QStringLiteral("不保存"),
                                                          QStringLiteral("取消")}}));
        QCOMPARE(shell.caption(), starts ? QStringLiteral("停止") : QStringLiteral("采集"));
        QCOMPARE(QFile::exists(file), saved);
        if (starts) {
            // The new run cleared and refilled the table, so the worker has now run twice.
            QTRY_COMPARE(runs.load(), 2);
        } else {
            // A refused start keeps the row and does not run the worker.
            QCOMPARE(shell.window->rowCount(), 1);
            QCOMPARE(runs.load(), 1);
        }

        // Saved rows, or none, are not asked about.
        if (saved) {
            QTRY_VERIFY(!shell.runControl->collecting());
            shell.pressStartStop();
            // markSaved marks the table saved on the result model itself. The start after the
            // reset must therefore go ahead with the question count still at 1.
            resultModelOf(*shell.find<QTableView>(QStringLiteral("超级列表框2shop"))).markSaved();
            shell.pressStartStop();
            QCOMPARE(messages.questions.size(), 1);
            QCOMPARE(shell.caption(), QStringLiteral("停止"));
        }
    }

    void newRunStartsWithAnEmptyStatusLabel() {
        Probe probe;
        Shell shell({holdingWorker(probe, Hold::TokenWait), {}});
        // A status left from before must be cleared by the press before the worker reports
        // anything.
        shell.window->setStatusText(QStringLiteral("采集：74 条"));
        fillInputs(shell, QStringLiteral("连衣裙"), {}, {});
        shell.pressStartStop();
        QVERIFY(probe.started.waitRaised());
        QCOMPARE(shell.find<QLabel>(QStringLiteral("标签"))->text(), QString());
        // Stops the held worker so that it does not wait out its hour.
        shell.pressStartStop();
    }

    void stopWhileThePaneWaitsLogsItAndNarrowsTheWindow() {
        Flag widened;
        // The worker asks for the pane and then waits on its token, so the stop comes while the
        // pane is still wanted.
        Shell shell({[&widened](RunSink& sink, const RunSettings&) {
                         sink.paneWanted();
                         widened.raise();
                         currentCancelToken()->waitFor(std::chrono::hours(1));
                     },
                     {}});
        const QPoint start = shell.window->pos();
        fillInputs(shell, QStringLiteral("连衣裙"), {}, {});
        shell.pressStartStop();
        QTRY_VERIFY(widened.isRaised());
        // Asking for the pane widens the window to kPaneWidth. The stop must bring it back to
        // kPlainWidth at its first position, with the pane covered again.
        QTRY_COMPARE(shell.window->frameGeometry().width(), kPaneWidth);
        const QString before = shell.logText();

        shell.pressStartStop();
        QCOMPARE(shell.caption(), QStringLiteral("采集"));
        QCOMPARE(shell.window->frameGeometry().width(), kPlainWidth);
        QCOMPARE(shell.window->pos(), start);
        QVERIFY(!shell.window->paneUncovered());
        // The stop adds exactly one log line, the one saying it no longer waits on the pane.
        const QString added = shell.logText().mid(before.size());
        QCOMPARE(added.count(QLatin1Char('\n')), 1);
        QVERIFY2(added.contains(QStringLiteral("采集已停止，不再等待右侧浏览器中的操作。")),
                 qPrintable(added));
        QVERIFY(shell.runControl->shutdown(kPatience));
    }

    void signOutAfterAFinishedRunSignsOut() {
        Probe probe;
        Shell shell(countingEntries(probe));
        fillInputs(shell, QStringLiteral("连衣裙"), {}, {});
        shell.pressStartStop();
        QVERIFY(probe.finished.waitRaised());
        QTRY_VERIFY(!shell.runControl->collecting());
        // The button still reads 停止 over a run that has ended.
        QCOMPARE(shell.caption(), QStringLiteral("停止"));
        // After a finished run, signing out must clear the cookies and log it, with no line
        // containing 采集进行中.
        QTest::mouseClick(shell.find<QPushButton>(QStringLiteral("按钮_退出登录")), Qt::LeftButton);
        QVERIFY2(shell.logText().contains(QStringLiteral("已退出登录，Cookie已清除！")),
                 qPrintable(shell.logText()));
        QVERIFY(!shell.logText().contains(QStringLiteral("采集进行中")));
    }

    void closingDuringRunEndsIt_data() {
        QTest::addColumn<int>("hold");
        QTest::newRow("worker told the window things not yet shown") << int(Hold::QueuedOutput);
        QTest::newRow("worker waits on its token") << int(Hold::TokenWait);
        QTest::newRow("worker in a stalled request") << int(Hold::StalledRequest);
    }

    void closingDuringRunEndsIt() {
        QFETCH(int, hold);
        Probe probe;
        SilentServer server;
        Shell shell({holdingWorker(probe, static_cast<Hold>(hold), server.port()), {}});
        // The window is activated and waited for, so that the Escape key event reaches a shown,
        // active window.
        shell.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(shell.window));
        fillInputs(shell, QStringLiteral("连衣裙"), {}, {});
        shell.pressStartStop();
        QVERIFY(probe.started.waitRaised());
        if (hold == int(Hold::QueuedOutput)) {
            QVERIFY(probe.told.waitRaised());
        }
        if (hold == int(Hold::StalledRequest)) {
            QVERIFY(server.waitForConnection());
        }

        // A run is going: the window asks first, and 不保存 lets it close.
        MessageRecorder messages;
        messages.answer = QStringLiteral("不保存");
        QTest::keyClick(shell.find<QPushButton>(QStringLiteral("按钮_开始_结束")), Qt::Key_Escape);
        QCOMPARE(messages.questions.size(), 1);
        QVERIFY(!shell.window->isVisible());
        const Screen atClose = screenOf(*shell.window);

        QVERIFY(probe.finished.waitRaised());
        // After the shutdown, processEvents serves anything the worker queued before or after the
        // close. The screen must still match the snapshot taken at close.
        QVERIFY(shell.runControl->shutdown(kPatience));
        QCoreApplication::processEvents();
        const QString change = screenChange(atClose, screenOf(*shell.window));
        QVERIFY2(change.isEmpty(), qPrintable(change));
    }
};

// Returns a new instance of this test object, owned by the caller, for running.
std::unique_ptr<QObject> makeRunControlTest() {
    return std::make_unique<RunControlTest>();
}

} // namespace velmora::test

#include "RunControlTest.moc"
