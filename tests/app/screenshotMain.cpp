// Draws the window into PNG files:
//     velmora_screenshot <start.png> [<finished-run.png> [<sorted.png> [<slider.png>]]]
// The first picture is the window at start; the second, when asked for, the window after a whole
// keyword run against the marketplace simulator on loopback; the third, the same table with its 价格
// and 发货地 columns shown, sorted by 月销量 with a click on its header; the fourth, a run held up by
// the simulator's slider, handed to the browser pane. velmora_screenshot --history <history.png> draws
// the 历史 view after four runs of one keyword, the simulator's sales a week on at each, dated a
// week apart. velmora_screenshot --browser <browser.png> draws a browser-mode run against the
// simulator's modern search, its second page of cards in the pane. The pane starts on a blank page
// (browser mode's: the simulator's sign-in) and only ever shows the simulator, so nothing leaves the
// machine; the settings, the history and the pane's profile go to folders of the tool's own.
#include "app/HistoryDialog.h"
#include "app/MessageBox.h"
#include "app/Program.h"
#include "app/browserEngine.h"
#include "app/paneProfile.h"
#include "app/windowSettings.h"
#include "collectors/StoreHandOff.h"
#include "collectors/userDirectories.h"
#include "http/CookieStore.h"
#include "market/MarketServer.h"
#include "store/SqlConnection.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QNetworkCookie>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <cstdio>
#include <string>
#include <string_view>
#include <variant>

namespace {

bool save(QWidget& window, const char* path) {
    if (!window.grab().save(QString::fromLocal8Bit(path), "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", path);
        return false;
    }
    return true;
}

/// Runs `keyword` over one page with the mouse's button until its summary line.
bool runOnePage(velmora::MainWindow& window, const QString& keyword) {
    // The button still reads 停止 after a finished run: the first press returns it to idle.
    if (window.findChild<QPushButton*>(QStringLiteral("按钮_开始_结束"))->text() == QStringLiteral("停止")) {
        window.findChild<QPushButton*>(QStringLiteral("按钮_开始_结束"))->click();
    }
    const int ended = window.findChild<QPlainTextEdit*>(QStringLiteral("编辑框2shop"))
                          ->toPlainText()
                          .count(QStringLiteral("采集完毕"));
    window.findChild<QLineEdit*>(QStringLiteral("编辑框_关键字"))->setText(keyword);
    window.findChild<QLineEdit*>(QStringLiteral("编辑框1页数"))->setText(QStringLiteral("1"));
    window.findChild<QPushButton*>(QStringLiteral("按钮_开始_结束"))->click();
    return QTest::qWaitFor(
        [&] {
            return window.findChild<QPlainTextEdit*>(QStringLiteral("编辑框2shop"))
                       ->toPlainText()
                       .count(QStringLiteral("采集完毕")) > ended;
        },
        60'000);
}

/// Moves the recorded runs back a week for each run after them, as if each had run a week apart.
bool dateRunsAWeekApart(int runs) {
    auto opened = velmora::openSqlite(*velmora::defaultStorePath());
    if (!opened.has_value()) {
        return false;
    }
    velmora::SqlConnection& store = *opened.value();
    for (int run = 1; run <= runs; ++run) {
        const std::string back = "'-" + std::to_string(7 * (runs - run)) + " days'";
        const std::string id = std::to_string(run);
        if (!store.execute(
                "UPDATE observations SET observed_at = strftime('%Y-%m-%dT%H:%M:%fZ', observed_at, " + back +
                ") WHERE run_id = " + id +
                "; UPDATE runs SET started_at = strftime('%Y-%m-%dT%H:%M:%fZ', started_at, " + back +
                "), ended_at = strftime('%Y-%m-%dT%H:%M:%fZ', ended_at, " + back + ") WHERE id = " + id)) {
            return false;
        }
    }
    return true;
}

/// The 历史 view after four runs of one keyword a sales week apart.
int drawHistory(velmora::Program& program, velmora::market::MarketServer& simulator, const char* path) {
    using namespace velmora;
    MainWindow& window = program.window();
    constexpr int kRuns = 4;
    for (int week = 0; week < kRuns; ++week) {
        simulator.setSalesWeek(week);
        if (!runOnePage(window, QStringLiteral("连衣裙"))) {
            std::fprintf(stderr, "run %d did not finish\n", week + 1);
            return 1;
        }
    }
    // A run's end is recorded just after its summary line.
    program.shutdown(std::chrono::seconds(2));
    if (!dateRunsAWeekApart(kRuns)) {
        std::fprintf(stderr, "cannot date the runs\n");
        return 1;
    }
    window.findChild<QPushButton*>(QStringLiteral("按钮_历史"))->click();
    auto* view = window.findChild<HistoryDialog*>();
    if (view == nullptr || !QTest::qWaitForWindowExposed(view)) {
        std::fprintf(stderr, "the 历史 view was not shown\n");
        return 1;
    }
    QTest::qWait(500);
    return save(*view, path) ? 0 : 1;
}

} // namespace

/// A browser-mode run of three pages, signed in, drawn while the pane shows the second page's cards:
/// the third page's search answers late. The program is wired as it starts, its pane reading for it.
int drawBrowser(velmora::market::MarketServer& simulator, const char* path) {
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
    Program program(defaultBrowserFolder(), Endpoints::simulator(simulator.domain()));
    MainWindow& window = program.window();
    window.showCentred();
    QNetworkCookie session(QByteArray::fromStdString(simulator.signInCookie().name),
                           QByteArray::fromStdString(simulator.signInCookie().value));
    session.setDomain(QStringLiteral(".market.localhost"));
    session.setPath(QStringLiteral("/"));
    QWebEngineCookieStore& cookies = *window.pane().page()->profile()->cookieStore();
    QSignalSpy added(&cookies, &QWebEngineCookieStore::cookieAdded);
    cookies.setCookie(session);
    if (!QTest::qWaitFor([&] { return !added.isEmpty(); }, 60'000)) {
        std::fprintf(stderr, "the pane did not take the sign-in cookie\n");
        return 1;
    }
    window.findChild<QCheckBox*>(QStringLiteral("选择框_浏览器采集"))->setChecked(true);
    window.findChild<QLineEdit*>(QStringLiteral("编辑框_关键字"))->setText(QStringLiteral("pages3 连衣裙"));
    window.findChild<QLineEdit*>(QStringLiteral("编辑框1页数"))->setText(QStringLiteral("3"));
    window.findChild<QPushButton*>(QStringLiteral("按钮_开始_结束"))->click();
    const bool shown = QTest::qWaitFor(
        [&] {
            return window.findChild<QPlainTextEdit*>(QStringLiteral("编辑框2shop"))
                ->toPlainText()
                .contains(QStringLiteral("3/3："));
        },
        60'000);
    // The pane draws the second page's cards a moment after the run read them.
    QTest::qWait(2000);
    const bool saved = shown && save(window, path);
    program.shutdown(std::chrono::seconds(2));
    if (!shown) {
        std::fprintf(stderr, "the browser run did not reach its third page:\n%s\n",
                     window.findChild<QPlainTextEdit*>(QStringLiteral("编辑框2shop"))
                         ->toPlainText()
                         .toUtf8()
                         .constData());
    }
    return saved ? 0 : 1;
}

int main(int argc, char* argv[]) {
    using namespace velmora;
    const bool history = argc == 3 && std::string_view(argv[1]) == "--history";
    const bool browser = argc == 3 && std::string_view(argv[1]) == "--browser";
    if (argc < 2 || argc > 5) {
        std::fprintf(
            stderr,
            "usage: velmora_screenshot <start.png> [<finished-run.png> [<sorted.png> [<slider.png>]]]\n"
            "       velmora_screenshot --history <history.png>\n"
            "       velmora_screenshot --browser <browser.png>\n");
        return 2;
    }
    // Between its pictures the tool starts runs over rows it has not saved, and lets them go as a
    // user would; no question waits for a click.
    velmora::MessageBox::setAsker(
        [](const QString&, const QString&, const QStringList&) { return QStringLiteral("不保存"); });
    // The window's settings go to a folder of the tool's own, never the user's: a first start's.
    const QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    market::MarketServer simulator;
    if (argc >= 3 && !simulator.start()) {
        std::fprintf(stderr, "the marketplace simulator did not start\n");
        return 1;
    }
    const Endpoints endpoints = Endpoints::simulator(simulator.domain());

    prepareBrowserEngine();
    // The pictures show a first start: the pane's profile and the history begin empty, and what the
    // browser engine and the runs write goes into a data folder that goes with the tool.
    const QTemporaryDir dataHome;
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome.path()));
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velmora"));
    if (browser) {
        return drawBrowser(simulator, argv[2]);
    }
    auto handOff = std::make_shared<StoreHandOff>(CookieStore::shared(), endpoints.mainDomain);
    Program program(defaultBrowserFolder(), QStringLiteral("about:blank"),
                    collectorEntries(endpoints, handOff, recordsRuns), handOff);
    MainWindow& window = program.window();
    window.showCentred();
    if (!QTest::qWaitForWindowExposed(&window)) {
        std::fprintf(stderr, "the window was not shown\n");
        return 1;
    }
    QTest::qWait(500);
    if (history) {
        return drawHistory(program, simulator, argv[2]);
    }
    if (!save(window, argv[1])) {
        return 1;
    }
    if (argc == 2) {
        return 0;
    }

    window.findChild<QLineEdit*>(QStringLiteral("编辑框_关键字"))->setText(QStringLiteral("pages2 连衣裙"));
    window.findChild<QLineEdit*>(QStringLiteral("编辑框1页数"))->setText(QStringLiteral("2"));
    window.findChild<QPushButton*>(QStringLiteral("按钮_开始_结束"))->click();
    const bool finished = QTest::qWaitFor(
        [&] {
            return window.findChild<QPlainTextEdit*>(QStringLiteral("编辑框2shop"))
                ->toPlainText()
                .contains(QStringLiteral("采集完毕"));
        },
        60'000);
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

    // As a user would: 价格 and 发货地 shown, a click on 月销量, the table scrolled to its right end.
    QTableView& table = *window.findChild<QTableView*>(QStringLiteral("超级列表框2shop"));
    table.showColumn(fieldColumn(Field::Price));
    table.showColumn(fieldColumn(Field::Location));
    QHeaderView& header = *table.horizontalHeader();
    const int sales = 4;
    QTest::mouseClick(header.viewport(), Qt::LeftButton, {},
                      QPoint(header.sectionViewportPosition(sales) + header.sectionSize(sales) / 2, 5));
    // The scroll bar knows its range once the view has laid out the columns shown.
    QTest::qWait(100);
    table.horizontalScrollBar()->setValue(table.horizontalScrollBar()->maximum());
    QTest::qWait(300);
    if (!save(window, argv[3])) {
        return 1;
    }
    if (argc == 4) {
        return 0;
    }

    // The fifth request of the next run meets the slider, which the pane then shows.
    simulator.setChallengeAfter(4);
    // The button still reads 停止 after a finished run: the first press returns it to idle.
    if (window.findChild<QPushButton*>(QStringLiteral("按钮_开始_结束"))->text() == QStringLiteral("停止")) {
        window.findChild<QPushButton*>(QStringLiteral("按钮_开始_结束"))->click();
    }
    window.findChild<QPushButton*>(QStringLiteral("按钮_开始_结束"))->click();
    const bool shown = QTest::qWaitFor(
        [&] { return window.pane().url().toString().contains(QStringLiteral("_____tmd_____")); }, 60'000);
    // The pane draws the page a moment after it has its address.
    QTest::qWait(3000);
    const bool saved = shown && save(window, argv[4]);
    program.shutdown(std::chrono::seconds(2));
    if (!shown) {
        std::fprintf(stderr, "the slider was not handed to the pane\n");
    }
    return saved ? 0 : 1;
}
