// Draws the window into PNG files:
//     velmora_screenshot <start.png> [<finished-run.png> [<sorted.png> [<slider.png>]]]
// The first picture is the window at start; the second, when asked for, the window after a whole
// keyword run against the marketplace simulator on loopback; the third, the same table with its 价格
// and 发货地 columns shown, sorted by 月销量 with a click on its header; the fourth, a run held up by
// the simulator's slider, handed to the browser pane. The pane starts on a blank page and only ever
// shows the simulator, so nothing leaves the machine; the settings are a temporary directory's.
#include "app/Program.h"
#include "app/browserEngine.h"
#include "app/paneProfile.h"
#include "collectors/StoreHandOff.h"
#include "http/CookieStore.h"
#include "market/MarketServer.h"

#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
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

} // namespace

int main(int argc, char* argv[]) {
    using namespace velmora;
    if (argc < 2 || argc > 5) {
        std::fprintf(
            stderr,
            "usage: velmora_screenshot <start.png> [<finished-run.png> [<sorted.png> [<slider.png>]]]\n");
        return 2;
    }
    market::MarketServer simulator;
    if (argc >= 3 && !simulator.start()) {
        std::fprintf(stderr, "the marketplace simulator did not start\n");
        return 1;
    }
    const Endpoints endpoints = Endpoints::simulator(simulator.domain());

    prepareBrowserEngine();
    // The pictures show a first start: the pane's profile begins empty, and what the browser engine
    // writes goes into a data folder that goes with the tool.
    const QTemporaryDir dataHome;
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome.path()));
    QApplication application(argc, argv);
    // The window's table reads its columns from the settings, under the program's name: here a first
    // start's, in a directory of its own, not the user's.
    QApplication::setApplicationName(QStringLiteral("Velmora"));
    const QTemporaryDir settings;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    auto handOff = std::make_shared<StoreHandOff>(CookieStore::shared(), endpoints.mainDomain);
    Program program(defaultBrowserFolder(), QStringLiteral("about:blank"),
                    collectorEntries(endpoints, handOff), handOff);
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

    // As a user would: 价格 and 发货地 shown, a click on 月销量, the table scrolled to its right end.
    QTableView& table = *window.超级列表框2shop;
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
    if (window.按钮_开始_结束->text() == QStringLiteral("停止")) {
        window.按钮_开始_结束->click();
    }
    window.按钮_开始_结束->click();
    const bool shown = QTest::qWaitFor(
        [&] { return window.超文本浏览框1->url().toString().contains(QStringLiteral("_____tmd_____")); },
        60'000);
    // The pane draws the page a moment after it has its address.
    QTest::qWait(3000);
    const bool saved = shown && save(window, argv[4]);
    program.shutdown(std::chrono::seconds(2));
    if (!shown) {
        std::fprintf(stderr, "the slider was not handed to the pane\n");
    }
    return saved ? 0 : 1;
}
