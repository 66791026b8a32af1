/*
 * QtTest cases for runs read through the browser pane against the in-process market simulator.
 * Before each case, init switches on the simulator's modern pages and points XDG_CONFIG_HOME and
 * XDG_STATE_HOME into a fresh temporary folder, and cleanup undoes both in reverse order. A
 * typical case builds a SimulatedProgram, signs in by placing the session cookie in the pane's
 * store, ticks the browser checkbox and starts a keyword. It then waits for the log and compares
 * the table with rows derived from the server's own listings. The anonymous-namespace helpers
 * compute those expected cells the way a card shows them. makeBrowserRunTest exposes the class to
 * the suite runner.
 */
#include "AppFixture.h"
#include "PaneActions.h"
#include "collectors/userDirectories.h"
#include "market/MarketServer.h"
#include "market/ModernSearch.h"
#include "market/ModernSearchPage.h"
#include "output/ResultRow.h"
#include "scopedVariable.h"
#include "store/Store.h"
#include "suites.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QNetworkCookie>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineCookieStore>
#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <atomic>
#include <csignal>
#include <memory>
#include <optional>

namespace velmora::test {

namespace {

using market::MarketServer;

/// The figure a card's sales text writes, read as a person reads it: "1万+人付款" is 10000.
QString cardFigure(const std::string& shown) {
    // The number is the digits before the first non-digit. "350人付款" gives "350", and digits
    // followed by 万 are multiplied by 10000.
    const QString text = QString::fromStdString(shown);
    const qsizetype end = text.indexOf(QRegularExpression(QStringLiteral("[^0-9]")));
    const QString number = text.left(end);
    return text.mid(end).startsWith(QStringLiteral("万")) ? QString::number(number.toLongLong() * 10000)
                                                          : number;
}

/// The sales text a listing's card shows; "" for a card without one.
std::string salesShown(const market::Listing& listing) {
    // Cards with empty viewSales show no sales text. For the others the text is built by the same
    // function the simulated page uses, so expected and shown agree.
    return listing.viewSales.empty() ? std::string() : market::modernSalesText(listing.nid, listing.sales);
}

/// The rows a browser run shows for these listings: each card's own address, title, handle and figure.
QStringList expectedCells(const std::vector<market::Listing>& listings) {
    QStringList cells;
    for (const market::Listing& listing : listings) {
        const std::string sales = salesShown(listing);
        // The row number is computed before the row's cells are appended. The first listing sees
        // size 0 and gets "1", the second sees 5 and gets "2". The divisor 5 matches the five
        // cells per row that cells() reads.
        cells << QString::number(cells.size() / 5 + 1) << QString::fromStdString(linkCell(listing.cardUrl))
              << QString::fromStdString(listing.rawTitle) << QString::fromStdString(listing.nick)
              << (sales.empty() ? QString() : cardFigure(sales));
    }
    return cells;
}

/// The optional fields a browser run reads from these listings' cards, row by row in column order.
QStringList expectedFields(const std::vector<market::Listing>& listings) {
    QStringList cells;
    for (const market::Listing& listing : listings) {
        QString price = QString::fromStdString(listing.viewPrice);
        // Whole prices lose their ".00": "59.00" becomes "59", while "59.90" stays as it is.
        if (price.endsWith(QStringLiteral(".00"))) {
            price.chop(3);
        }
        // Each listing adds six cells. They are compared with fieldCells, which walks kFields, so
        // their order must follow kFields.
        cells << price << QString::fromStdString(salesShown(listing))
              << QString::fromStdString(listing.location)
              << (listing.tmall ? QStringLiteral("天猫") : QStringLiteral("淘宝"))
              << (listing.picUrl.empty() ? QString() : QString::fromStdString(linkCell(listing.picUrl)))
              << QString::fromStdString(linkCell(listing.cardShopUrl));
    }
    return cells;
}

/// The last run of `target` in the default store, once its end is recorded there.
std::optional<RunRecord> endedRunOf(const std::string& target) {
    std::optional<RunRecord> found;
    // The result of qWaitFor is discarded because the return statement checks found again.
    static_cast<void>(QTest::qWaitFor(
        [&] {
            // The store is reopened on every poll so that the end the program writes meanwhile is
            // seen.
            auto opened = Store::open(*defaultStorePath());
            if (!opened.has_value()) {
                return false;
            }
            const auto runs = opened.value()->runs();
            if (!runs.has_value()) {
                return false;
            }
            // Reset on each poll so a run from an earlier read does not linger. Later matches
            // overwrite earlier ones, so the last run of the target wins.
            found.reset();
            for (const RunRecord& run : runs.value()) {
                if (run.start.target == target) {
                    found = run;
                }
            }
            return found && found->end;
        },
        kRunPatienceMs));
    return found && found->end ? found : std::nullopt;
}

} // namespace

class BrowserRunTest : public QObject {
    Q_OBJECT

private slots:
    // One server serves every case. Per-case settings and faults are reset in init and cleanup.
    void initTestCase() { QVERIFY(server_.start()); }

    void init() {
        market::ModernSettings modern;
        modern.on = true;
        server_.setModern(modern);
        home_ = std::make_unique<QTemporaryDir>();
        // ScopedVariable values keep the program's config and state files inside home_ for this
        // case only.
        config_.emplace("XDG_CONFIG_HOME", home_->filePath(QStringLiteral("config")).toStdString());
        state_.emplace("XDG_STATE_HOME", home_->filePath(QStringLiteral("state")).toStdString());
    }

    void cleanup() {
        server_.clearFaults();
        // Variables are restored before home_ is removed, so nothing points at a deleted folder.
        state_.reset();
        config_.reset();
        home_.reset();
    }

    // Three pages of 48 listings give the 144 rows the log reports.
    void threePagesGiveTheRightRows() {
        SimulatedProgram program(server_);
        signIn(program);
        const std::vector<market::Listing> listings = server_.listings("pages3 连衣裙");

        startInBrowser(program, QStringLiteral("pages3 连衣裙"));

        QTRY_VERIFY2_WITH_TIMEOUT(program.log().contains(QStringLiteral("采集完毕，共计：144 条数据！")),
                                  qPrintable(program.log()), kRunPatienceMs);
        QCOMPARE(cells(program), expectedCells(listings));
        // The window collects every field; its header chooses which it shows.
        QCOMPARE(fieldCells(program), expectedFields(listings));
        QVERIFY(program.log().contains(QStringLiteral("浏览器采集，关键词：pages3 连衣裙")));
        // The third page marks its next-page control disabled: no fourth page is asked for.
        QCOMPARE(shellsAsked(), 3);
        // 542 is the window's width once the pane is hidden again after the run.
        QTRY_COMPARE_WITH_TIMEOUT(program.window->frameGeometry().width(), 542, kRunPatienceMs);
        // Out of sight again, the pane lets its pages go, so the next run starts from the same memory.
        QWebEngineView& pane = program.window->pane();
        QTRY_COMPARE_WITH_TIMEOUT(pane.url(), QUrl(QStringLiteral("about:blank")), kRunPatienceMs);
        // A history count of 1 means only about:blank remains.
        QTRY_COMPARE_WITH_TIMEOUT(pane.history()->count(), 1, kRunPatienceMs);
        // Recorded as any keyword search of the window is, marked as read in the pane.
        const std::optional<RunRecord> recorded = endedRunOf("pages3 连衣裙");
        QVERIFY(recorded);
        QCOMPARE(recorded->start.mode, std::string("keyword"));
        QVERIFY2(recorded->start.inputs.find(R"("browser":"true")") != std::string::npos,
                 recorded->start.inputs.c_str());
        QCOMPARE(recorded->end->outcome, std::string("finished"));
        QCOMPARE(recorded->end->rowCount, 144);
    }

    void anotherHashGivesTheSameRows() {
        market::ModernSettings modern;
        modern.on = true;
        // A different layout hash changes the class names the page uses. The rows must still
        // match.
        modern.layoutHash = QStringLiteral("Qw7_e2").toStdString();
        server_.setModern(modern);
        SimulatedProgram program(server_);
        signIn(program);

        startInBrowser(program, QStringLiteral("pages2 abc"));

        QTRY_VERIFY2_WITH_TIMEOUT(program.log().contains(QStringLiteral("采集完毕，共计：96 条数据！")),
                                  qPrintable(program.log()), kRunPatienceMs);
        QCOMPARE(cells(program), expectedCells(server_.listings("pages2 abc")));
    }

    void driftEndsTheRunNamedWithThePageKept() {
        market::ModernSettings modern;
        modern.on = true;
        modern.layoutDrift = true;
        server_.setModern(modern);
        SimulatedProgram program(server_);
        signIn(program);

        startInBrowser(program, QStringLiteral("pages2 abc"));

        // The expected message names the first page's address. The saved file's path follows it on
        // the same line.
        const QString named = QStringLiteral("页面结构已变化：") +
                              QString::fromStdString(server_.url("s", "/search?page=1&q=pages2%20abc")) +
                              QStringLiteral("；超过半数的商品缺少 title；页面已存为：");
        QTRY_VERIFY2_WITH_TIMEOUT(program.log().contains(named), qPrintable(program.log()), kRunPatienceMs);
        // Takes the text after the message up to the end of its line, which is the saved page's
        // path.
        const QString kept = program.log().section(named, 1).section(QLatin1Char('\n'), 0, 0);
        // The page is written under XDG_STATE_HOME, which init pointed into home_.
        QVERIFY2(kept.startsWith(home_->filePath(QStringLiteral("state/velmora/pages/page-"))),
                 qPrintable(kept));
        QFile page(kept);
        QVERIFY(page.open(QIODevice::ReadOnly));
        // The saved page holds the drifted class name, which shows the page as served was kept.
        // The run adds no rows and never reports completion.
        QVERIFY(page.readAll().contains("cardTitle--k3Xq9vTz"));
        QCOMPARE(program.table().rowCount(), 0);
        QVERIFY(!program.log().contains(QStringLiteral("采集完毕")));
    }

    void ownPageMapInTheConfigDirectoryReadsTheDriftedPage() {
        market::ModernSettings modern;
        modern.on = true;
        modern.layoutDrift = true;
        server_.setModern(modern);
        QFile shipped(QStringLiteral(VELMORA_PAGE_MAP));
        QVERIFY(shipped.open(QIODevice::ReadOnly));
        QByteArray map = shipped.readAll();
        // Every prefix the shipped map names, as the redesign renamed it.
        for (const market::ModernClass& renamed : market::modernClasses()) {
            // Quotes are included in the replacement so that only whole JSON strings equal to a
            // prefix are renamed, not longer names that contain it.
            map.replace("\"" + QByteArray(renamed.prefix.data(), renamed.prefix.size()) + "\"",
                        "\"" + QByteArray(renamed.drifted.data(), renamed.drifted.size()) + "\"");
        }
        // The map goes under XDG_CONFIG_HOME, where the program looks for a user's own map before
        // the shipped one.
        QVERIFY(QDir().mkpath(home_->filePath(QStringLiteral("config/velmora"))));
        QFile own(home_->filePath(QStringLiteral("config/velmora/pagemap.json")));
        QVERIFY(own.open(QIODevice::WriteOnly));
        own.write(map);
        own.close();
        SimulatedProgram program(server_);
        signIn(program);

        startInBrowser(program, QStringLiteral("pages2 abc"));

        QTRY_VERIFY2_WITH_TIMEOUT(program.log().contains(QStringLiteral("采集完毕，共计：96 条数据！")),
                                  qPrintable(program.log()), kRunPatienceMs);
        // The log names the map actually used, which shows the user's file won over the shipped
        // one.
        QVERIFY(program.log().contains(QStringLiteral("页面对照表：") + own.fileName()));
        QCOMPARE(cells(program), expectedCells(server_.listings("pages2 abc")));
    }

    void signInAndSliderInThePaneAreClearedByMouseAndKeys() {
        // No signIn here, so the search meets the sign-in page.
        SimulatedProgram program(server_);
        // Page 1 brings the token (two data calls), then its listings; page 2's data call meets the slider.
        server_.setChallengeAfter(2);
        QWebEngineView& pane = program.window->pane();

        startInBrowser(program, QStringLiteral("pages2 abc"));

        // Signed out, the search goes to the sign-in, in the pane the window uncovered.
        QTRY_VERIFY2_WITH_TIMEOUT(program.log().contains(QStringLiteral("需要登录：http://login.")),
                                  qPrintable(program.log()), kRunPatienceMs);
        // 1298 is the width of the window widened to show the pane.
        QCOMPARE(program.window->frameGeometry().width(), 1298);
        QWidget* input = &paneInput(pane);
        const std::optional<QPoint> name = elementInPane(pane, QStringLiteral("#fm-login-id"));
        QVERIFY(name);
        // The click uses pane coordinates of the field, sent to the widget that takes input.
        // Typing waits until focus is confirmed, otherwise the keys could go elsewhere.
        QTest::mouseClick(input, Qt::LeftButton, {}, *name);
        PaneScript focused(*pane.page(), QStringLiteral("document.activeElement.id === 'fm-login-id'"));
        QTRY_VERIFY_WITH_TIMEOUT(focused.succeeded(), kRunPatienceMs);
        QTest::keyClicks(input, QStringLiteral("tester"));
        const std::optional<QPoint> submit = elementInPane(pane, QStringLiteral("button[type=submit]"));
        QVERIFY(submit);
        QTest::mouseClick(input, Qt::LeftButton, {}, *submit);

        QTRY_VERIFY2_WITH_TIMEOUT(program.log().contains(QStringLiteral("需要验证：")),
                                  qPrintable(program.log()), kRunPatienceMs);
        // The pass message is already there for the sign-in, so after the slider drag the log must
        // hold exactly two.
        QVERIFY(program.log().contains(QStringLiteral("验证通过，继续采集")));
        QVERIFY(dragSliderInPane(pane));

        QTRY_VERIFY2_WITH_TIMEOUT(program.log().contains(QStringLiteral("采集完毕，共计：96 条数据！")),
                                  qPrintable(program.log()), kRunPatienceMs);
        QCOMPARE(program.log().count(QStringLiteral("验证通过，继续采集")), 2);
        QCOMPARE(cells(program), expectedCells(server_.listings("pages2 abc")));
    }

    void signOutWaitsForTheRunAndTheNextRunStartsSignedOut() {
        SimulatedProgram program(server_);
        signIn(program);
        const std::string session = server_.signInCookie().name;
        // Waits until the pane's session cookie has reached the process store, so the later check
        // that it is still held means something.
        QTRY_VERIFY_WITH_TIMEOUT(storeHolds(session), kRunPatienceMs);
        // The run is still going when 退出登录 is pressed.
        startStalledRun(program);

        QTest::mouseClick(program.window->findChild<QPushButton*>(QStringLiteral("按钮_退出登录")),
                          Qt::LeftButton);

        // Sign-out is refused while the run goes on, and the cookie stays.
        QTRY_VERIFY(program.log().contains(QStringLiteral("采集进行中，不能退出登录，请先停止采集！")));
        QVERIFY(storeHolds(session));
        QTest::mouseClick(program.window->findChild<QPushButton*>(QStringLiteral("按钮_开始_结束")),
                          Qt::LeftButton);
        QCOMPARE(program.window->findChild<QPushButton*>(QStringLiteral("按钮_开始_结束"))->text(),
                 QStringLiteral("采集"));
        // Removes the stall so the next run is not stalled as well.
        server_.clearFaults();
        QTest::mouseClick(program.window->findChild<QPushButton*>(QStringLiteral("按钮_退出登录")),
                          Qt::LeftButton);
        QTRY_VERIFY(program.log().contains(QStringLiteral("已退出登录，Cookie已清除！")));

        // The pane reads with the cookies the window holds now, not with the sign-in its profile had.
        program.start(QStringLiteral("pages2 abc"));
        QTRY_VERIFY2_WITH_TIMEOUT(program.log().contains(QStringLiteral("需要登录：http://login.")),
                                  qPrintable(program.log()), kRunPatienceMs);
    }

    void stopEndsABrowserRunAtOnce() {
        SimulatedProgram program(server_);
        signIn(program);
        startStalledRun(program);

        QTest::mouseClick(program.window->findChild<QPushButton*>(QStringLiteral("按钮_开始_结束")),
                          Qt::LeftButton);

        QCOMPARE(program.window->findChild<QPushButton*>(QStringLiteral("按钮_开始_结束"))->text(),
                 QStringLiteral("采集"));
        // The worker returns without waiting for the page: its wait ends on the stop.
        QVERIFY(program.program.shutdown(std::chrono::seconds(2)));
        const Screen atStop = screenOf(*program.window);
        QTest::qWait(200);
        // During 200 ms after the stop, nothing in the window may change.
        QCOMPARE(screenChange(atStop, screenOf(*program.window)), QString());
        QVERIFY(!program.log().contains(QStringLiteral("页面结构已变化")));
    }

    void aPageWhoseRenderProcessEndsIsLoadedOnceMoreThenEndsTheRun_data() {
        QTest::addColumn<int>("crashes");
        QTest::addColumn<QString>("ending");
        // One crash: page 2 is loaded again and the run finishes with 96 rows. Two crashes: the
        // reload also crashes and the run ends with page 1's 48 rows.
        QTest::newRow("once: the page comes") << 1 << QStringLiteral("采集完毕，共计：96 条数据！");
        QTest::newRow("twice: the run ends") << 2 << QStringLiteral("浏览器页面崩溃，采集结束");
    }

    void aPageWhoseRenderProcessEndsIsLoadedOnceMoreThenEndsTheRun() {
        QFETCH(int, crashes);
        QFETCH(QString, ending);
        SimulatedProgram program(server_);
        signIn(program);
        QWebEnginePage* page = program.window->pane().page();
        // Page 1 asks the data API twice (the first call brings the token); from page 2's call on, the
        // page's render process is ended while its data is asked for, as often as the row says.
        auto calls = std::make_shared<std::atomic<int>>(0);
        server_.setRequestObserver([page, calls, crashes](const market::RequestRecord& record) {
            if (record.kind != market::RequestKind::DataApi) {
                return;
            }
            const int call = ++*calls;
            // With crashes 1 only call 3 is hit; with crashes 2 calls 3 and 4 are hit.
            if (call >= 3 && call < 3 + crashes) {
                // invokeMethod runs the kill on the page's thread, where renderProcessPid is read.
                QMetaObject::invokeMethod(page, [page] { ::kill(pid_t(page->renderProcessPid()), SIGKILL); });
            }
        });

        startInBrowser(program, QStringLiteral("pages2 abc"));

        QTRY_VERIFY2_WITH_TIMEOUT(program.log().contains(ending), qPrintable(program.log()), kRunPatienceMs);
        // Removes the observer before comparing, so later requests no longer touch this page.
        server_.setRequestObserver(nullptr);
        QCOMPARE(program.table().rowCount(), crashes == 1 ? 96 : 48);
    }

private:
    /// Signs in as the shop runs' tests do, by the pane's cookie: the session is in place before the run.
    void signIn(const SimulatedProgram& program) {
        const market::Cookie session = server_.signInCookie();
        QNetworkCookie cookie(QByteArray::fromStdString(session.name),
                              QByteArray::fromStdString(session.value));
        // The leading dot makes the cookie apply to every host under market.localhost, the login
        // host included.
        cookie.setDomain(QStringLiteral(".market.localhost"));
        cookie.setPath(QStringLiteral("/"));
        QWebEngineCookieStore& cookies = paneCookies(*program.window);
        QSignalSpy added(&cookies, &QWebEngineCookieStore::cookieAdded);
        cookies.setCookie(cookie);
        // Waits for cookieAdded so the cookie is stored before the run starts.
        QTRY_VERIFY_WITH_TIMEOUT(!added.isEmpty(), kRunPatienceMs);
    }

    /// Ticks 浏览器采集 with the mouse and starts a run of `keyword`.
    static void startInBrowser(const SimulatedProgram& program, const QString& keyword) {
        QCheckBox* browser = program.window->findChild<QCheckBox*>(QStringLiteral("选择框_浏览器采集"));
        // Clicks at x 8, halfway down, which lands on the check box's indicator. The check then
        // confirms the tick took.
        QTest::mouseClick(browser, Qt::LeftButton, {}, QPoint(8, browser->height() / 2));
        QVERIFY(browser->isChecked());
        program.start(keyword);
    }

    /// Starts a browser run whose listings never come, and returns once its page waits for them.
    void startStalledRun(const SimulatedProgram& program) {
        market::FaultRule stall;
        stall.type = market::FaultType::Stall;
        stall.kind = market::RequestKind::DataApi;
        // Every data call stalls, so the run's page waits indefinitely for its listings.
        stall.count = market::FaultRule::always;
        server_.addFault(stall);
        startInBrowser(program, QStringLiteral("pages2 abc"));
        // Returns only once the server has recorded a stalled call, meaning the page is waiting.
        QTRY_VERIFY_WITH_TIMEOUT(stalledCalls() > 0, kRunPatienceMs);
    }

    static QStringList cells(const SimulatedProgram& program) {
        QStringList shown;
        for (int row = 0; row < program.table().rowCount(); ++row) {
            // Only the first five columns are read, the ones expectedCells builds per row.
            for (int column = 0; column < 5; ++column) {
                shown << program.cell(row, column);
            }
        }
        return shown;
    }

    static QStringList fieldCells(const SimulatedProgram& program) {
        QStringList shown;
        for (int row = 0; row < program.table().rowCount(); ++row) {
            for (const Field field : kFields) {
                shown << program.cell(row, fieldColumn(field));
            }
        }
        return shown;
    }

    int shellsAsked() const {
        int count = 0;
        for (const market::RequestRecord& record : server_.requests()) {
            // Each search shell asked for means one page loaded. A count of 3 shows no fourth page
            // was requested.
            count += record.kind == market::RequestKind::SearchShell;
        }
        return count;
    }

    int stalledCalls() const {
        int count = 0;
        for (const market::RequestRecord& record : server_.requests()) {
            // Counts requests the stall fault held, across every request the server recorded.
            count += record.fault == market::FaultType::Stall;
        }
        return count;
    }

    MarketServer server_;
    std::unique_ptr<QTemporaryDir> home_;
    std::optional<ScopedVariable> config_;
    std::optional<ScopedVariable> state_;
};

// Factory the suite runner calls to make this test object.
std::unique_ptr<QObject> makeBrowserRunTest() {
    return std::make_unique<BrowserRunTest>();
}

} // namespace velmora::test

#include "BrowserRunTest.moc"
