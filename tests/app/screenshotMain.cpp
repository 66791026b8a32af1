// Draws the window into PNG files:
// velmora_screenshot <start.png> [<finished-run.png> [<slider.png> [<browser.png>]]].
// The first picture is the window at start; the second, when asked for, the window after a whole
// keyword run against the marketplace simulator on loopback; the third, a run held up by the
// simulator's slider, handed to the browser pane; the fourth, a browser-mode run against the
// simulator's modern search, its second page of cards in the pane. The pane only ever shows the
// simulator, so nothing leaves the machine.
#include "app/Program.h"
#include "app/browserEngine.h"
#include "collectors/StoreHandOff.h"
#include "http/CookieStore.h"
#include "market/MarketServer.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QNetworkCookie>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <cstdio>

namespace {

bool save(QWidget& window, const char* path) {
    if (!window.grab().save(QString::fromLocal8Bit(path), "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", path);
        return false;
    }
    return true;
}

/// A browser-mode run of three pages, signed in, drawn while the pane shows the second page's cards:
/// the third page's search answers late.
bool browserPicture(velmora::market::MarketServer& simulator, const char* path) {
    using namespace velmora;
    market::ModernSettings modern;
    modern.on = true;
    simulator.setModern(modern);
    market::FaultRule late;
    late.type = market::FaultType::Delay;
    late.kind = market::RequestKind::SearchShell;
    late.firstRequest = 3;
    late.delayMs = 20'000;
    simulator.addFault(late);
    CookieStore::shared().clear();
    Program program(Endpoints::simulator(simulator.domain()));
    MainWindow& window = program.window();
    window.showCentred();
    QNetworkCookie session(QByteArray::fromStdString(simulator.signInCookie().name),
                           QByteArray::fromStdString(simulator.signInCookie().value));
    session.setDomain(QStringLiteral(".market.localhost"));
    session.setPath(QStringLiteral("/"));
    QWebEngineCookieStore& cookies = *window.超文本浏览框1->page()->profile()->cookieStore();
    QSignalSpy added(&cookies, &QWebEngineCookieStore::cookieAdded);
    cookies.setCookie(session);
    if (!QTest::qWaitFor([&] { return !added.isEmpty(); }, 60'000)) {
        std::fprintf(stderr, "the pane did not take the sign-in cookie\n");
        return false;
    }
    window.选择框_浏览器采集->setChecked(true);
    window.编辑框_关键字->setText(QStringLiteral("pages3 连衣裙"));
    window.编辑框1页数->setText(QStringLiteral("3"));
    window.按钮_开始_结束->click();
    const bool shown = QTest::qWaitFor(
        [&] { return window.编辑框2shop->toPlainText().contains(QStringLiteral("3/3：")); }, 60'000);
    // The pane draws the second page's cards a moment after the run read them.
    QTest::qWait(2000);
    const bool saved = shown && save(window, path);
    program.shutdown(std::chrono::seconds(2));
    if (!shown) {
        std::fprintf(stderr, "the browser run did not reach its third page:\n%s\n",
                     window.编辑框2shop->toPlainText().toUtf8().constData());
    }
    return saved;
}

} // namespace

int main(int argc, char* argv[]) {
    using namespace velmora;
    if (argc < 2 || argc > 5) {
        std::fprintf(
            stderr,
            "usage: velmora_screenshot <start.png> [<finished-run.png> [<slider.png> [<browser.png>]]]\n");
        return 2;
    }
    market::MarketServer simulator;
    if (argc >= 3 && !simulator.start()) {
        std::fprintf(stderr, "the marketplace simulator did not start\n");
        return 1;
    }
    const Endpoints endpoints = Endpoints::simulator(simulator.domain());

    prepareBrowserEngine();
    QApplication application(argc, argv);
    auto handOff = std::make_shared<StoreHandOff>(CookieStore::shared(), endpoints.mainDomain);
    Program program(QStringLiteral("about:blank"), collectorEntries(endpoints, handOff), handOff);
    MainWindow& window = program.window();
    window.showCentred();
    if (!QTest::qWaitForWindowExposed(&window)) {
        std::fprintf(stderr, "the window was not shown\n");
        return 1;
    }
    QTest::qWait(500);
    if (!save(window, argv[1])) {
        return 1;
    }
    if (argc == 2) {
        return 0;
    }

    window.编辑框_关键字->setText(QStringLiteral("pages2 连衣裙"));
    window.编辑框1页数->setText(QStringLiteral("2"));
    window.按钮_开始_结束->click();
    const bool finished = QTest::qWaitFor(
        [&] { return window.编辑框2shop->toPlainText().contains(QStringLiteral("采集完毕")); }, 60'000);
    program.shutdown(std::chrono::seconds(2));
    if (!finished) {
        std::fprintf(stderr, "the run did not finish\n");
        return 1;
    }
    QTest::qWait(300);
    if (!save(window, argv[2])) {
        return 1;
    }
    if (argc == 3) {
        return 0;
    }

    // The fifth request of the next run meets the slider, which the pane then shows.
    simulator.setChallengeAfter(4);
    // The button still reads 停止 after a finished run: the first press returns it to idle.
    if (window.按钮_开始_结束->text() == QStringLiteral("停止")) {
        window.按钮_开始_结束->click();
    }
    window.按钮_开始_结束->click();
    const bool shown = QTest::qWaitFor(
        [&] { return window.超文本浏览框1->url().toString().contains(QStringLiteral("_____tmd_____")); },
        60'000);
    // The pane draws the page a moment after it has its address.
    QTest::qWait(3000);
    const bool saved = shown && save(window, argv[3]);
    program.shutdown(std::chrono::seconds(2));
    if (!shown) {
        std::fprintf(stderr, "the slider was not handed to the pane\n");
    }
    if (!saved || argc == 4) {
        return saved ? 0 : 1;
    }
    simulator.clearFaults();
    return browserPicture(simulator, argv[4]) ? 0 : 1;
}
