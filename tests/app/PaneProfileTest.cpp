#include "app/paneProfile.h"
#include "AppFixture.h"
#include "PaneActions.h"
#include "app/keptCookies.h"
#include "market/MarketServer.h"
#include "suites.h"

#include <QDateTime>
#include <QDir>
#include <QNetworkCookie>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QWebEngineCookieStore>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <sqlite3.h>

#include <algorithm>
#include <memory>
#include <optional>

namespace velmora::test {

namespace {

using market::MarketServer;

/// Clicks the element with the mouse as a person does: moves onto it, presses and lets go.
bool clickInPane(QWebEngineView& pane, const QString& selector) {
    const std::optional<QPoint> spot = elementInPane(pane, selector);
    if (!spot) {
        return false;
    }
    QTest::mouseMove(&paneInput(pane), *spot);
    QTest::mouseClick(&paneInput(pane), Qt::LeftButton, {}, *spot);
    return true;
}

/// Signs in with the mouse and the keys on the shop's page that the pane shows: 亲，请登录 at its top,
/// then an account name typed into the simulator's form, then 登录.
bool signInWithMouse(QWebEngineView& pane) {
    if (!clickInPane(pane, QStringLiteral("#site-nav a")) ||
        !clickInPane(pane, QStringLiteral("#fm-login-id"))) {
        return false;
    }
    QTest::keyClicks(&paneInput(pane), QStringLiteral("tester"));
    // The keys reach the page in their own time; the form is sent once they are all there.
    const QString typed = askPane(
        pane, QStringLiteral("document.getElementById('fm-login-id').value === 'tester' ? 'yes' : ''"));
    return typed == QStringLiteral("yes") && clickInPane(pane, QStringLiteral("button[type=submit]"));
}

/// True when the profile in `folder` keeps a cookie of that name on disk (and value, when given).
bool keeps(const QString& folder, const std::string& name, const std::string& value = {}) {
    const std::vector<Cookie> cookies = keptCookies(folder);
    return std::any_of(cookies.begin(), cookies.end(), [&](const Cookie& cookie) {
        return cookie.name == name && (value.empty() || cookie.value == value);
    });
}

/// True when the engine's cookie database in `folder` has a row for a cookie of that name, whether the
/// engine would load it again or not.
bool onDisk(const QString& folder, const char* name) {
    sqlite3* raw = nullptr;
    sqlite3_open_v2(QFile::encodeName(folder + QStringLiteral("/Cookies")).constData(), &raw,
                    SQLITE_OPEN_READONLY, nullptr);
    const std::unique_ptr<sqlite3, int (*)(sqlite3*)> db(raw, sqlite3_close_v2);
    sqlite3_stmt* compiled = nullptr;
    if (sqlite3_prepare_v2(db.get(), "SELECT 1 FROM cookies WHERE name = ?", -1, &compiled, nullptr) !=
        SQLITE_OK) {
        return false;
    }
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> statement(compiled, sqlite3_finalize);
    sqlite3_bind_text(statement.get(), 1, name, -1, SQLITE_STATIC);
    return sqlite3_step(statement.get()) == SQLITE_ROW;
}

} // namespace

class PaneProfileTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY(server_.start());
        market::ShopSettings shop = server_.shopSettings(kShopId);
        shop.itemCount = 3;
        shop.layout = market::ShopLayout::Plain;
        server_.setShop(kShopId, shop);
    }

    void cleanup() { server_.setSessionMinutes(0); }

    void signInInPaneOutlivesProgram() {
        // The sign-in cookie lasts an hour, as the marketplace's does.
        server_.setSessionMinutes(60);
        const QString folder = ownBrowserFolder();
        {
            SimulatedProgram first(server_, folder);
            QVERIFY(shopRunSignedInWithMouse(first));
            // What the wait below watches.
            QVERIFY(engineHoldsFilesIn(folder));
        }
        const std::string session = server_.latestSignInCookie().value;
        // The engine writes its cookies in batches, the last as it closes its files after the profile
        // has gone; once it has let go of the folder, all are there.
        QVERIFY(waitForEngineToLetGo(folder));
        QVERIFY(keeps(folder, "cookie2", session));
        server_.clearRequests();

        // Started at once after the program, as a person with a quick hand might.
        SimulatedProgram second(server_, folder);
        second.start(shopAddress());

        // Asked for a sign-in, it would wait for one.
        QTRY_VERIFY_WITH_TIMEOUT(second.log().contains(QStringLiteral("获取完毕，")) ||
                                     second.log().contains(QStringLiteral("请登录")),
                                 kRunPatienceMs);
        QVERIFY2(!second.log().contains(QStringLiteral("请登录")), qPrintable(second.log()));
        QTRY_VERIFY_WITH_TIMEOUT(second.log().contains(QStringLiteral("获取完毕，")), kRunPatienceMs);
        QVERIFY(second.log().contains(QStringLiteral("获取地址成功！！")));
        QCOMPARE(second.table().rowCount(), 3);
        // The run's first request that carries cookies at all carries the kept sign-in.
        const std::vector<market::RequestRecord> requests = server_.requests();
        const auto search =
            std::find_if(requests.begin(), requests.end(), [](const market::RequestRecord& r) {
                return r.kind == market::RequestKind::ShopSearchPage;
            });
        QVERIFY(search != requests.end());
        QVERIFY(search->header("Cookie").find("cookie2=" + session) != std::string::npos);
        // Read from disk, the kept sign-in spared this start the browser engine.
        QVERIFY(!second.program.engineStarted());
        QVERIFY(second.window->findChild<QWebEngineView*>() == nullptr);
    }

    void signOutBeforeThePaneWasNeededEndsKeptSignIn() {
        server_.setSessionMinutes(60);
        const QString folder = ownBrowserFolder();
        {
            SimulatedProgram first(server_, folder);
            QVERIFY(shopRunSignedInWithMouse(first));
        }
        QVERIFY(waitForEngineToLetGo(folder));
        {
            SimulatedProgram second(server_, folder);
            QVERIFY(storeHolds("cookie2"));
            QVERIFY(!second.program.engineStarted());
            // The engine keeps the sign-in on disk, so 退出登录 starts it to forget it there too.
            QTest::mouseClick(second.window->findChild<QPushButton*>(QStringLiteral("按钮_退出登录")),
                              Qt::LeftButton);
            QVERIFY(second.log().contains(QStringLiteral("已退出登录，Cookie已清除！")));
            QVERIFY(second.program.engineStarted());
            QVERIFY(CookieStore::shared().list().empty());
            QTRY_VERIFY_WITH_TIMEOUT(!onDisk(folder, "cookie2"), kRunPatienceMs);
        }
        QVERIFY(waitForEngineToLetGo(folder));
        QVERIFY(keptCookies(folder).empty());
    }

    void signOutEndsKeptSignIn() {
        server_.setSessionMinutes(60);
        const QString folder = ownBrowserFolder();
        {
            SimulatedProgram first(server_, folder);
            first.start(shopAddress());
            QVERIFY(paneShowsShopWaitingForSignIn(first));

            // The run is going: its requests would lose their sign-in halfway.
            QTest::mouseClick(first.window->findChild<QPushButton*>(QStringLiteral("按钮_退出登录")),
                              Qt::LeftButton);
            QVERIFY(first.log().contains(QStringLiteral("采集进行中，不能退出登录，请先停止采集！")));

            QVERIFY(signInWithMouse(first.window->pane()));
            QTRY_VERIFY_WITH_TIMEOUT(first.log().contains(QStringLiteral("获取完毕，")), kRunPatienceMs);
            QVERIFY(storeHolds("cookie2"));

            // A finished run still reads 停止, but sends nothing any more: it does not hold the sign-out up.
            QTRY_VERIFY(!first.program.runControl().collecting());
            QCOMPARE(first.window->findChild<QPushButton*>(QStringLiteral("按钮_开始_结束"))->text(),
                     QStringLiteral("停止"));
            QSignalSpy paneRemoved(first.window->pane().page()->profile()->cookieStore(),
                                   &QWebEngineCookieStore::cookieRemoved);
            QTest::mouseClick(first.window->findChild<QPushButton*>(QStringLiteral("按钮_退出登录")),
                              Qt::LeftButton);
            QCOMPARE(first.log().count(QStringLiteral("采集进行中，不能退出登录，请先停止采集！")), 1);
            QVERIFY(first.log().contains(QStringLiteral("已退出登录，Cookie已清除！")));
            QVERIFY(CookieStore::shared().list().empty());
            QTRY_VERIFY_WITH_TIMEOUT(
                std::any_of(paneRemoved.begin(), paneRemoved.end(),
                            [](const QList<QVariant>& arguments) {
                                return arguments.first().value<QNetworkCookie>().name() == "cookie2";
                            }),
                kRunPatienceMs);
            QVERIFY(engineHoldsFilesIn(folder));
        }
        QVERIFY(waitForEngineToLetGo(folder));
        QVERIFY(keptCookies(folder).empty());

        SimulatedProgram second(server_, folder);
        second.start(shopAddress());
        QVERIFY(paneShowsShopWaitingForSignIn(second));
    }

    void sessionCookieDoesNotOutliveProgram() {
        const QString folder = ownBrowserFolder();
        {
            SimulatedProgram first(server_, folder);
            QVERIFY(shopRunSignedInWithMouse(first));
            QVERIFY(engineHoldsFilesIn(folder));
        }
        QVERIFY(waitForEngineToLetGo(folder));
        // Not even left for the engine to drop at its next start.
        QVERIFY(!onDisk(folder, "cookie2"));

        SimulatedProgram second(server_, folder);
        second.start(shopAddress());
        QVERIFY(paneShowsShopWaitingForSignIn(second));
    }

    void browserFolderIsItsOwnersOnly_data() {
        QTest::addColumn<bool>("madeBefore");
        QTest::newRow("made by the program") << false;
        QTest::newRow("made before, open to all") << true;
    }

    void browserFolderIsItsOwnersOnly() {
        QFETCH(bool, madeBefore);
        const QString folder = ownBrowserFolder();
        if (madeBefore) {
            QVERIFY(QDir().mkpath(folder));
            QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                      QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                                      QFile::ExeOther));
        }
        const std::unique_ptr<QWebEngineProfile> profile = makePaneProfile(folder);
        QCOMPARE(modeOf(folder), 0700U);
        QCOMPARE(profile->persistentStoragePath(), folder);
    }

    void keptCookiesAreThoseTheEngineWroteWithAnExpiry_data() {
        QTest::addColumn<QNetworkCookie>("paneCookie");
        QTest::addColumn<QString>("origin");
        QTest::addColumn<QString>("domain");
        QTest::addColumn<bool>("kept");

        const QDateTime inAnHour =
            QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch() + 3600, Qt::UTC);
        QNetworkCookie domainCookie("cookie2", "0123abcd");
        domainCookie.setDomain(QStringLiteral(".market.localhost"));
        domainCookie.setPath(QStringLiteral("/"));
        domainCookie.setHttpOnly(true);
        domainCookie.setExpirationDate(inAnHour);
        QTest::newRow("whole domain, http only") << domainCookie << "http://login.market.localhost/"
                                                 << "market.localhost" << true;

        QNetworkCookie hostCookie("_nk_", QByteArray("\xB2\xE2\xCA\xD4", 4));
        hostCookie.setPath(QStringLiteral("/member"));
        hostCookie.setSecure(true);
        hostCookie.setExpirationDate(inAnHour);
        QTest::newRow("host only, secure, bytes of code page 936")
            << hostCookie << "https://login.market.localhost/member/"
            << "login.market.localhost" << true;

        QNetworkCookie sessionCookie("cookie2", "0123abcd");
        sessionCookie.setDomain(QStringLiteral(".market.localhost"));
        sessionCookie.setPath(QStringLiteral("/"));
        QTest::newRow("session cookie") << sessionCookie << "http://login.market.localhost/"
                                        << "market.localhost" << false;
    }

    // The engine's own database, as the profile left it, not one made up here: a change of its form
    // shows as a failure.
    void keptCookiesAreThoseTheEngineWroteWithAnExpiry() {
        QFETCH(QNetworkCookie, paneCookie);
        QFETCH(QString, origin);
        QFETCH(QString, domain);
        QFETCH(bool, kept);
        const QString folder = ownBrowserFolder();
        {
            const std::unique_ptr<QWebEngineProfile> profile = makePaneProfile(folder);
            QWebEnginePage page(profile.get());
            page.setUrl(QUrl(QStringLiteral("about:blank")));
            QSignalSpy added(profile->cookieStore(), &QWebEngineCookieStore::cookieAdded);
            profile->cookieStore()->setCookie(paneCookie, QUrl(origin));
            QTRY_VERIFY_WITH_TIMEOUT(!added.isEmpty(), kRunPatienceMs);
        }
        QVERIFY(waitForEngineToLetGo(folder));

        const std::vector<Cookie> cookies = keptCookies(folder);
        QCOMPARE(cookies.size(), std::size_t{kept ? 1U : 0U});
        if (kept) {
            const Cookie& cookie = cookies.front();
            QCOMPARE(cookie.includeSubdomains, !paneCookie.domain().isEmpty());
            QCOMPARE(QString::fromStdString(cookie.domain), domain);
            QCOMPARE(QString::fromStdString(cookie.path), paneCookie.path());
            QCOMPARE(cookie.secure, paneCookie.isSecure());
            QCOMPARE(cookie.httpOnly, paneCookie.isHttpOnly());
            QCOMPARE(cookie.expires, paneCookie.expirationDate().toSecsSinceEpoch());
            QCOMPARE(QByteArray::fromStdString(cookie.name), paneCookie.name());
            QCOMPARE(QByteArray::fromStdString(cookie.value), paneCookie.value());
        }
    }

    void noDatabaseKeepsNothing() { QCOMPARE(keptCookies(ownBrowserFolder()).size(), std::size_t{0}); }

private:
    static constexpr const char* kShopId = "246811";

    QString shopAddress() const {
        return QString::fromStdString(server_.url(std::string("shop") + kShopId, "/"));
    }

    /// True once the shop run, not signed in, has widened the window to show the shop's page in the
    /// pane with the marketplace's 亲，请登录 at its top.
    bool paneShowsShopWaitingForSignIn(const SimulatedProgram& program) const {
        if (!QTest::qWaitFor([&] { return program.window->frameGeometry().width() == 1298; },
                             kRunPatienceMs) ||
            !program.log().contains(QStringLiteral("获取地址失败，请登录TB账号继续！"))) {
            return false;
        }
        QWebEngineView& pane = program.window->pane();
        // The pane may still have been loading its first page when the shop was asked for.
        return QTest::qWaitFor([&] { return pane.url() == QUrl(shopAddress()); }, kRunPatienceMs) &&
               elementInPane(pane, QStringLiteral("#site-nav a")).has_value();
    }

    /// Starts a shop run, signs in with the mouse in the pane when it asks, and waits for its end.
    bool shopRunSignedInWithMouse(const SimulatedProgram& program) const {
        program.start(shopAddress());
        return paneShowsShopWaitingForSignIn(program) && signInWithMouse(program.window->pane()) &&
               QTest::qWaitFor([&] { return program.log().contains(QStringLiteral("获取完毕，")); },
                               kRunPatienceMs) &&
               storeHolds("cookie2", server_.latestSignInCookie().value);
    }

    MarketServer server_;
};

std::unique_ptr<QObject> makePaneProfileTest() {
    return std::make_unique<PaneProfileTest>();
}

} // namespace velmora::test

#include "PaneProfileTest.moc"
