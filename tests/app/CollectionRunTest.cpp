/*
 * Drives the whole program against a local simulated market server through the SimulatedProgram
 * fixture, checking what each run writes to its log, its result table and the window width. One
 * MarketServer is started once for the class and shared by every test, and cleanup clears only its
 * fault rules. Each test sets keywords, shops and faults on the server before starting a run, then
 * polls with QTRY macros up to kRunPatienceMs, because a run's results arrive while the event loop
 * turns. The last tests check the cookie mapping between the web pane's store and the program's
 * own store, and how the built executable, started as a child process, handles its command line.
 */
#include "AppFixture.h"
#include "PaneActions.h"
#include "app/Program.h"
#include "app/qtText.h"
#include "collectors/Endpoints.h"
#include "collectors/StoreHandOff.h"
#include "http/CookieStore.h"
#include "http/httpFetch.h"
#include "market/MarketServer.h"
#include "suites.h"

#include <QAbstractItemModel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QWebEngineCookieStore>
#include <QWebEngineView>

#include <algorithm>
#include <memory>

namespace velmora::test {

namespace {

using market::MarketServer;

} // namespace

// Each slot builds its own SimulatedProgram against server_, so program state starts fresh per
// test. Keyword and shop settings changed with setKeyword or setShop are not reset by cleanup.
class CollectionRunTest : public QObject {
    Q_OBJECT

private slots:
    // A failing QVERIFY in initTestCase makes QtTest skip every test in the class, since none can
    // run without the server.
    void initTestCase() { QVERIFY(server_.start()); }
    // Only faults are cleared, so each test uses its own keyword or shop id to stay independent of
    // the others.
    void cleanup() { server_.clearFaults(); }

    void keywordRunFillsTableWithEverySimulatedListing() {
        SimulatedProgram program(server_);
        // A keyword with characters code page 936 lacks reaches the search and the log whole.
        const std::vector<market::Listing> listings = server_.listings("pages2 abc 🔥");
        // 88 listings are two pages of 44, matching the page count of 2 passed to start below.
        QCOMPARE(listings.size(), std::size_t{88});

        // The keyword and the page count are both passed as text.
        program.start(QStringLiteral("pages2 abc 🔥"), QStringLiteral("2"));

        // The run is polled until its completion line with the total of 88 appears.
        QTRY_VERIFY_WITH_TIMEOUT(program.log().contains(QStringLiteral("采集完毕，共计：88 条数据！")),
                                 kRunPatienceMs);
        QVERIFY(program.log().contains(QStringLiteral("关键词：pages2 abc 🔥 页数：2")));
        QCOMPARE(program.table().rowCount(), 88);
        // Row 4 is a paid listing with its click address, row 8 has Hangul and an emoji in its title.
        for (int row : {0, 3, 7, 87}) {
            const market::Listing& listing = listings[static_cast<std::size_t>(row)];
            // Column 0 numbers rows from 1, so index 0 shows "1" and index 87 shows "88".
            QCOMPARE(program.cell(row, 0), QString::number(row + 1));
            // Column 1 holds the detail address in the form linkCell gives it.
            QCOMPARE(program.cell(row, 1), QString::fromStdString(linkCell(listing.detailUrl)));
            QCOMPARE(program.cell(row, 2), QString::fromStdString(listing.rawTitle));
            // "1.2万" shows whole, as 12000.
            QCOMPARE(program.cell(row, 4), QString::fromStdString(server_.itemSales(listing.nid).soldFigure));
        }
        // Index 7 is the 1-based row 8 named above, and index 3 below is row 4, the paid listing.
        QVERIFY(program.cell(7, 2).contains(QStringLiteral("한정판 🔥")));
        QVERIFY(program.cell(3, 1).startsWith(QStringLiteral("https://click.simba.")));
    }

    // A shop run without a sign-in cookie logs a failure and widens the window to show the pane.
    // It keeps trying while the user signs in there, and finishes once the cookie reaches the
    // program's store.
    void shopRunWaitsForSignInMadeInPane() {
        SimulatedProgram program(server_);
        const std::string shopId = "246801";
        market::ShopSettings shop = server_.shopSettings(shopId);
        // Three items in the plain layout keep the expected row count small and fixed.
        shop.itemCount = 3;
        shop.layout = market::ShopLayout::Plain;
        server_.setShop(shopId, shop);
        // server_.url builds the address from a host label and a path; here the label is "shop"
        // followed by the id.
        const QString shopAddress = QString::fromStdString(server_.url("shop" + shopId, "/"));

        program.start(shopAddress);

        // Not signed in: the window widens to uncover the pane, which shows the shop.
        QTRY_COMPARE_WITH_TIMEOUT(program.window->frameGeometry().width(), 1298, kRunPatienceMs);
        QVERIFY(program.log().contains(QStringLiteral("获取地址失败，请登录TB账号继续！")));
        QWebEngineView& pane = program.window->pane();
        // The pane was still loading its first page, which may land after the shop was asked for.
        QTRY_COMPARE_WITH_TIMEOUT(pane.url(), QUrl(shopAddress), kRunPatienceMs);
        // Nothing has signed in yet, so the store must not hold cookie2.
        QVERIFY(!storeHolds("cookie2"));

        // The user signs in in the pane; the run, still trying, then finds the shop's item search.
        pane.setUrl(QUrl(toQString(program.endpoints.signInAddress())));
        PaneScript signIn(*pane.page(), signInScript(QStringLiteral("login.jhtml")));
        QTRY_VERIFY_WITH_TIMEOUT(signIn.succeeded(), kRunPatienceMs);
        // The store must hold cookie2 with the value the server issued last, showing the sign-in
        // made in the pane reached the program's store.
        QTRY_VERIFY_WITH_TIMEOUT(storeHolds("cookie2", server_.latestSignInCookie().value), kRunPatienceMs);

        QTRY_VERIFY_WITH_TIMEOUT(program.log().contains(QStringLiteral("获取完毕，")), kRunPatienceMs);
        QVERIFY(program.log().contains(QStringLiteral("获取地址成功！！")));
        QCOMPARE(program.table().rowCount(), 3);
        // Once the run no longer needs the pane, the window is back at its narrow width of 542.
        QCOMPARE(program.window->frameGeometry().width(), 542);
    }

    // A keyword run meets a slider check part way through its third page, shows the check in the
    // pane and resumes after the drag. It still ends with all 100 listings in order.
    void keywordRunHeldBySliderCarriesOnOnceItIsDraggedInThePane() {
        SimulatedProgram program(server_);
        // Three pages of 44, 44 and 12 listings.
        server_.setKeyword("slider abc", {.listingCount = 100});
        const std::vector<market::Listing> listings = server_.listings("slider abc");
        // Two whole pages and six lookups of the third go through; the seventh lookup meets the slider.
        server_.setChallengeAfter(1 + (1 + 44) * 2 + 1 + 6);

        program.start(QStringLiteral("slider abc"), QStringLiteral("3"));

        QTRY_VERIFY_WITH_TIMEOUT(program.log().contains(QStringLiteral("需要验证：")), kRunPatienceMs);
        QTRY_COMPARE_WITH_TIMEOUT(program.window->frameGeometry().width(), 1298, kRunPatienceMs);
        QWebEngineView& pane = program.window->pane();
        QTRY_VERIFY_WITH_TIMEOUT(pane.url().toString().contains(QStringLiteral("/_____tmd_____/punish")),
                                 kRunPatienceMs);
        // The request count before the drag is a baseline; a larger count afterwards shows the run
        // went on past the check.
        const qsizetype heldRequests = server_.requests().size();
        QVERIFY(dragSliderInPane(pane));

        QTRY_VERIFY_WITH_TIMEOUT(program.log().contains(QStringLiteral("验证通过，继续采集")),
                                 kRunPatienceMs);
        QTRY_VERIFY_WITH_TIMEOUT(program.log().contains(QStringLiteral("采集完毕，共计：100 条数据！")),
                                 kRunPatienceMs);
        QCOMPARE(program.window->frameGeometry().width(), 542);
        const std::vector<market::RequestRecord> requests = server_.requests();
        // The pane's own visits to the check page are the person's; the run's held request is one.
        QCOMPARE(std::count_if(requests.begin(), requests.end(),
                               [](const market::RequestRecord& r) {
                                   return r.fault == market::FaultType::SliderCheck &&
                                          r.target.find("_____tmd_____") == std::string::npos;
                               }),
                 std::ptrdiff_t{1});
        QVERIFY(qsizetype(requests.size()) > heldRequests);
        // expectRows checks all 100 rows in order, so a listing dropped or repeated around the
        // held lookup would fail.
        expectRows(program, listings);
    }

    // Here the shop's address page itself, not a lookup, is held by the slider. After the drag the
    // run must still find the shop and collect its 5 items.
    void shopRunWhoseAddressPageIsHeldUpIsHandedOff() {
        SimulatedProgram program(server_);
        const std::string shopId = "246803";
        market::ShopSettings shop = server_.shopSettings(shopId);
        shop.itemCount = 5;
        shop.layout = market::ShopLayout::Plain;
        server_.setShop(shopId, shop);
        // Signs in first with the program's HTTP client on a worker thread, so the run does not
        // stop at the sign-in failure seen in the earlier shop test.
        runOnWorker([&] { httpFetch(server_.url("login", "/member/login.jhtml?TPL_username=tester")); });
        market::FaultRule check;
        check.type = market::FaultType::SliderCheck;
        // Only requests of kind ShopAddressPage meet the slider.
        check.kind = market::RequestKind::ShopAddressPage;
        server_.addFault(check);

        program.start(QString::fromStdString(server_.url("shop" + shopId, "/")));

        QTRY_VERIFY_WITH_TIMEOUT(program.log().contains(QStringLiteral("需要验证：")), kRunPatienceMs);
        QWebEngineView& pane = program.window->pane();
        QVERIFY(dragSliderInPane(pane));

        QTRY_VERIFY_WITH_TIMEOUT(program.log().contains(QStringLiteral("获取完毕，")), kRunPatienceMs);
        QVERIFY(program.log().contains(QStringLiteral("验证通过，继续采集")));
        // The log must name the shop id, showing the address page was read after the check was
        // passed.
        QVERIFY(program.log().contains(QString::fromStdString("店铺ID：" + shopId)));
        QCOMPARE(program.table().rowCount(), 5);
        QCOMPARE(program.window->frameGeometry().width(), 542);
    }

    // A keyword run hits a sign-in wall on a result page. The user signs in through the pane, and
    // the run then completes with all 50 rows.
    void keywordRunBehindTheSignInWallIsSignedInThroughThePane() {
        SimulatedProgram program(server_);
        // Two pages of 44 and 6 listings.
        server_.setKeyword("walled abc", {.listingCount = 50});
        const std::vector<market::Listing> listings = server_.listings("walled abc");
        market::FaultRule wall;
        wall.type = market::FaultType::SignInWall;
        wall.kind = market::RequestKind::ResultPage;
        // With firstRequest at 2, the wall falls on a result page after the first, so the run is
        // held part way.
        wall.firstRequest = 2;
        server_.addFault(wall);

        program.start(QStringLiteral("walled abc"), QStringLiteral("2"));

        QTRY_VERIFY_WITH_TIMEOUT(program.log().contains(QStringLiteral("需要登录：")), kRunPatienceMs);
        QWebEngineView& pane = program.window->pane();
        // The pane starts at a sign-in page too; the one to use returns to the walled search.
        PaneScript signIn(*pane.page(), signInScript(QStringLiteral("redirectURL=http%3A%2F%2Fs.")));
        QTRY_VERIFY_WITH_TIMEOUT(signIn.succeeded(), kRunPatienceMs);

        // On timeout, QTRY_VERIFY2 prints the whole log, showing where the run stopped.
        QTRY_VERIFY2_WITH_TIMEOUT(program.log().contains(QStringLiteral("采集完毕，共计：50 条数据！")),
                                  qPrintable(program.log()), kRunPatienceMs);
        QVERIFY(program.log().contains(QStringLiteral("验证通过，继续采集")));
        // All 50 rows must match, so rows from before and after the wall join with no gap or
        // repeat.
        expectRows(program, listings);
    }

    // A cookie set by a response to the program's HTTP client shows up in the pane's store. A
    // response that clears it removes it there too.
    void cookieOfResponseReachesPaneAndLeavesWithIt() {
        SimulatedProgram program(server_);
        // The spies exist before any fetch, so no cookieAdded or cookieRemoved signal is missed.
        QSignalSpy added(&paneCookies(*program.window), &QWebEngineCookieStore::cookieAdded);
        QSignalSpy removed(&paneCookies(*program.window), &QWebEngineCookieStore::cookieRemoved);
        // paneGot scans every recorded signal for a cookie of the given name; the first argument
        // of each signal is the QNetworkCookie.
        const auto paneGot = [](const QSignalSpy& spy, const QByteArray& name) {
            return std::any_of(spy.begin(), spy.end(), [&name](const QList<QVariant>& arguments) {
                return arguments.first().value<QNetworkCookie>().name() == name;
            });
        };

        runOnWorker([&] { httpFetch(server_.url("login", "/member/login.jhtml?TPL_username=tester")); });
        // The store holds cookie2 as soon as the fetch returns, but the pane only gets it later
        // through the event loop, hence QTRY on the next line.
        QVERIFY(storeHolds("cookie2"));
        QTRY_VERIFY_WITH_TIMEOUT(paneGot(added, "cookie2"), kRunPatienceMs);
        // The cookie is looked up again to check its value and flags; the QTRY above ensures it is
        // present, so the iterator is valid.
        const auto cookie2 = std::find_if(added.begin(), added.end(), [](const QList<QVariant>& arguments) {
            return arguments.first().value<QNetworkCookie>().name() == "cookie2";
        });
        const QNetworkCookie inPane = cookie2->first().value<QNetworkCookie>();
        QCOMPARE(inPane.value(), QByteArray::fromStdString(server_.latestSignInCookie().value));
        // The httpOnly flag must survive the copy into the pane.
        QVERIFY(inPane.isHttpOnly());

        runOnWorker([&] { httpFetch(server_.url("login", "/member/logout.jhtml")); });
        // The logout response removes cookie2 from the program's store at once.
        QVERIFY(!storeHolds("cookie2"));
        QTRY_VERIFY_WITH_TIMEOUT(paneGot(removed, "cookie2"), kRunPatienceMs);
        // The pane's removal, coming back, must not take anything else from the store.
        QVERIFY(storeHolds("unb"));
    }

    // The opposite direction: a cookie set or deleted in the pane's store is mirrored into the
    // program's store. Its value of four raw bytes with the high bit set must arrive unchanged.
    void paneCookieReachesStoreAndLeavesWithIt() {
        SimulatedProgram program(server_);
        QNetworkCookie cookie("_nk_", QByteArray("\xB2\xE2\xCA\xD4", 4));
        // The leading dot covers every host under the domain, including the login host used as
        // origin.
        cookie.setDomain(QStringLiteral(".market.localhost"));
        cookie.setPath(QStringLiteral("/"));
        paneCookies(*program.window)
            .setCookie(cookie, QUrl(QStringLiteral("http://login.market.localhost/")));
        QTRY_VERIFY_WITH_TIMEOUT(storeHolds("_nk_", "\xB2\xE2\xCA\xD4"), kRunPatienceMs);

        // Deletion uses the same cookie and origin as setting, so the store entry of that name
        // must go.
        paneCookies(*program.window)
            .deleteCookie(cookie, QUrl(QStringLiteral("http://login.market.localhost/")));
        QTRY_VERIFY_WITH_TIMEOUT(!storeHolds("_nk_"), kRunPatienceMs);
    }

    // Two rows cover both mappings. A leading-dot domain becomes a subdomain-wide entry without
    // expiry. A host-only cookie keeps its host, path, secure flag and expiry time.
    void cookieFieldsMapBetweenPaneAndStore_data() {
        QTest::addColumn<QNetworkCookie>("paneCookie");
        QTest::addColumn<bool>("includeSubdomains");
        QTest::addColumn<qint64>("expires");

        QNetworkCookie domainCookie("cookie2", "abc");
        // Mixed case checks that the stored domain is lowercased.
        domainCookie.setDomain(QStringLiteral(".Market.localhost"));
        domainCookie.setPath(QStringLiteral("/"));
        domainCookie.setHttpOnly(true);
        // An expires of 0 stands for a session cookie.
        QTest::newRow("leading dot: whole domain, session") << domainCookie << true << qint64{0};

        // The value holds a semicolon and high bytes, which must pass both ways unchanged.
        QNetworkCookie hostCookie("t", QByteArray("\xB2\xE2;x", 4));
        hostCookie.setDomain(QStringLiteral("login.market.localhost"));
        hostCookie.setPath(QStringLiteral("/member"));
        hostCookie.setSecure(true);
        // The expiry is given as UTC seconds so it maps to exactly 2000000000 in the store.
        hostCookie.setExpirationDate(QDateTime::fromSecsSinceEpoch(2000000000, Qt::UTC));
        QTest::newRow("host only, secure, expiring") << hostCookie << false << qint64{2000000000};
    }

    void cookieFieldsMapBetweenPaneAndStore() {
        QFETCH(QNetworkCookie, paneCookie);
        QFETCH(bool, includeSubdomains);
        QFETCH(qint64, expires);

        // toCookie is expected to move a leading dot into includeSubdomains and lowercase the
        // domain: ".Market.localhost" becomes "market.localhost" with includeSubdomains true.
        const Cookie cookie = toCookie(paneCookie);
        QCOMPARE(cookie.includeSubdomains, includeSubdomains);
        QCOMPARE(QString::fromStdString(cookie.domain),
                 paneCookie.domain().mid(includeSubdomains ? 1 : 0).toLower());
        QCOMPARE(QString::fromStdString(cookie.path), paneCookie.path());
        QCOMPARE(cookie.secure, paneCookie.isSecure());
        QCOMPARE(cookie.httpOnly, paneCookie.isHttpOnly());
        QCOMPARE(cookie.expires, expires);
        QCOMPARE(QByteArray::fromStdString(cookie.name), paneCookie.name());
        QCOMPARE(QByteArray::fromStdString(cookie.value), paneCookie.value());

        // Mapping back, a subdomain-wide entry gets its dot again, as ".market.localhost".
        const QNetworkCookie back = toNetworkCookie(cookie);
        // A host-only cookie carries no Domain attribute back: the engine takes the host from its origin.
        QCOMPARE(back.domain(), includeSubdomains ? paneCookie.domain().toLower() : QString());
        QCOMPARE(back.path(), paneCookie.path());
        QCOMPARE(back.isSecure(), paneCookie.isSecure());
        QCOMPARE(back.isHttpOnly(), paneCookie.isHttpOnly());
        // An expires of 0 comes back as a session cookie, any other value as a dated one.
        QCOMPARE(back.isSessionCookie(), expires == 0);
        QCOMPARE(back.name(), paneCookie.name());
        QCOMPARE(back.value(), paneCookie.value());
    }

    // Each row is a command line the program must refuse with its usage text.
    void programAcceptsOnlyMarketDomainOption_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("unknown option") << QStringList{QStringLiteral("--verbose")};
        QTest::newRow("option without its domain") << QStringList{QStringLiteral("--market-domain")};
        QTest::newRow("empty domain") << QStringList{QStringLiteral("--market-domain"), QString()};
        QTest::newRow("extra argument") << QStringList{
            QStringLiteral("--market-domain"), QStringLiteral("market.localhost:1"), QStringLiteral("x")};
        QTest::newRow("help with another argument")
            << QStringList{QStringLiteral("--help"), QStringLiteral("x")};
    }

    // VELMORA_PROGRAM names the executable to start. A refusal must be a normal exit with code 2
    // and the usage line at the start of standard error.
    void programAcceptsOnlyMarketDomainOption() {
        QFETCH(QStringList, arguments);
        QProcess program;
        program.start(QStringLiteral(VELMORA_PROGRAM), arguments);
        // waitForFinished returns false on timeout, so a program that hangs fails the test instead
        // of stalling it.
        QVERIFY(program.waitForFinished(kRunPatienceMs));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 2);
        QVERIFY(program.readAllStandardError().startsWith("Usage: velmora [--market-domain D]"));
    }

    void programPrintsHelpWithoutOpeningWindow_data() {
        QTest::addColumn<QString>("option");
        QTest::newRow("long") << QStringLiteral("--help");
        QTest::newRow("short") << QStringLiteral("-h");
    }

    // The manual page is made from this text at build time, where no display need exist.
    void programPrintsHelpWithoutOpeningWindow() {
        QFETCH(QString, option);
        // No display and no platform plugin named: opening a window would fail.
        QProcessEnvironment bare;
        // The environment holds LANG alone; DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM are all
        // absent.
        bare.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
        QProcess program;
        program.setProcessEnvironment(bare);
        program.start(QStringLiteral(VELMORA_PROGRAM), {option});
        QVERIFY(program.waitForFinished(kRunPatienceMs));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        const QByteArray help = program.readAllStandardOutput();
        // Unlike a refusal, help goes to standard output with exit code 0 and leaves standard
        // error empty.
        QVERIFY(help.startsWith("Usage: velmora [--market-domain D]\n"));
        QVERIFY(help.contains("--market-domain D"));
        QVERIFY(help.contains("-h, --help"));
        QCOMPARE(program.readAllStandardError(), QByteArray());
    }

private:
    /// Every row shows its listing, numbered in order, as a run without hold-ups shows it.
    void expectRows(const SimulatedProgram& program, const std::vector<market::Listing>& listings) const {
        // The row count is compared first, so the loop never reads past the table.
        QCOMPARE(program.table().rowCount(), int(listings.size()));
        for (int row = 0; row < int(listings.size()); ++row) {
            const market::Listing& listing = listings[std::size_t(row)];
            QCOMPARE(program.cell(row, 0), QString::number(row + 1));
            QCOMPARE(program.cell(row, 1), QString::fromStdString(linkCell(listing.detailUrl)));
            QCOMPARE(program.cell(row, 2), QString::fromStdString(listing.rawTitle));
            // Unlike the spot checks in the first test, column 3 with the listing's nick is
            // checked here too.
            QCOMPARE(program.cell(row, 3), QString::fromStdString(listing.nick));
            // A lookup reads the figure whole: "1.2万" shows as 12000.
            QCOMPARE(program.cell(row, 4), QString::fromStdString(server_.itemSales(listing.nid).soldFigure));
        }
    }

    // Shared by every test in the class; started once in initTestCase.
    MarketServer server_;
};

// Returns a new test object owned by the caller.
std::unique_ptr<QObject> makeCollectionRunTest() {
    return std::make_unique<CollectionRunTest>();
}

} // namespace velmora::test

#include "CollectionRunTest.moc"
