/*
 * Tests the history view against the default store and the velmora-cli history command. Each test
 * makes a DataHome, so XDG_DATA_HOME points at a temporary folder for the test's lifetime. It then
 * fills the default store in one of two ways: by driving the simulated program through runs
 * against the shared MarketServer, or by writing runs directly with recordRun. It opens the view
 * by clicking the window's button and checks the view's table model, target list, chart and
 * exported files. The helpers find columns by their position in kHistoryKeys, so header clicks and
 * cell reads follow that key order. cleanup undoes the recording switch, sales week and file
 * dialog presenters that single tests change.
 */
#include "../output/failureOf.h"
#include "../output/rowReaders.h"
#include "../output/xlsxReader.h"
#include "AppFixture.h"
#include "app/ChartPicture.h"
#include "app/FileDialogComponent.h"
#include "app/HistoryDialog.h"
#include "app/windowSettings.h"
#include "cli/runCli.h"
#include "collectors/userDirectories.h"
#include "history/historyChart.h"
#include "history/historyLines.h"
#include "history/historyQuery.h"
#include "market/MarketServer.h"
#include "store/Store.h"
#include "suites.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

// Lets QTest data columns carry the two format enums that the _data functions add and the tests
// read back with QFETCH.
Q_DECLARE_METATYPE(velmora::FileFormat)
Q_DECLARE_METATYPE(velmora::ChartFormat)

namespace velmora::test {

namespace {

/// The default store in a folder of the test's own: XDG_DATA_HOME points there while it lives.
class DataHome {
public:
    // The old value is read in the initializer before qputenv replaces it, so the destructor can
    // put it back. folder_ is declared before saved_, so it already exists when its path is used
    // here.
    DataHome() : saved_(qgetenv("XDG_DATA_HOME")) {
        qputenv("XDG_DATA_HOME", QFile::encodeName(folder_.path()));
    }
    ~DataHome() { qputenv("XDG_DATA_HOME", saved_); }
    // Not copyable, so only one object restores the variable and owns the folder.
    DataHome(const DataHome&) = delete;
    DataHome& operator=(const DataHome&) = delete;

    // The folder is removed with the object, so a path from here is only usable while this
    // DataHome lives.
    QString path(const QString& name) const { return folder_.filePath(name); }

private:
    QTemporaryDir folder_;
    QByteArray saved_;
};

/// The default store, made when missing.
std::unique_ptr<Store> openDefaultStore() {
    // The path follows XDG_DATA_HOME, so it lands in the test's DataHome folder. The parent
    // directories are made first so Store::open has somewhere to create the file.
    const std::filesystem::path path = *defaultStorePath();
    std::filesystem::create_directories(path.parent_path());
    auto opened = Store::open(path.string());
    // A store that fails to open gives nullptr rather than an error.
    return opened.has_value() ? std::move(opened.value()) : nullptr;
}

/// One sighting: an item's title and sales in a run.
struct Sighting {
    // The item id. It is also used to build the link and the seller name in recordRun.
    std::string item;
    std::string title;
    // The sales text as shown. An empty string means the item showed no figure.
    std::string sales;
};

/// Records a finished run of `target` in the default store, a day after `day` runs before it.
void recordRun(Store& store, const std::string& mode, const std::string& target, int day,
               const std::vector<Sighting>& rows) {
    // Stamps are built by appending seconds to this prefix: the start gets second 0, each
    // observation its position, and the end second 9. This holds while day is one digit and there
    // are fewer than nine rows, so runs of a later day sort after earlier ones.
    const std::string at = "2026-12-0" + std::to_string(day) + "T08:00:0";
    // The run id returned here ties every observation and the end record to this run.
    const std::int64_t run = store.beginRun({at + "0.000Z", mode, target, "{}"}).value();
    int position = 0;
    for (const Sighting& row : rows) {
        // The link is built from the id in the form the double-click test expects for item 12. The
        // seller is the id with a fixed prefix, so sorting by seller sorts by id.
        Observation seen{row.item,
                         "http://item.market.localhost/item.htm?id=" + row.item,
                         row.title,
                         "卖家" + row.item,
                         row.sales,
                         std::nullopt,
                         1,
                         ++position,
                         at + std::to_string(position) + ".000Z"};
        // An empty sales text leaves salesNumber unset (std::stoll would throw on it). This is how
        // item 14 ends up with no figure and no change.
        if (!row.sales.empty()) {
            seen.salesNumber = std::stoll(row.sales);
        }
        // failureOf gives nullopt on success, so any store error fails the test with its message.
        QCOMPARE(failureOf(store.addObservation(run, seen)), std::nullopt);
    }
    // The run is closed as finished with rows.size() as its row count.
    QCOMPARE(failureOf(store.endRun(run, {at + "9.000Z", "finished", 0, int(rows.size()), 0})), std::nullopt);
}

/// Two runs of the keyword "sorted": 11 rises by 20, 12 falls by 30, 13 stays, 14 shows no figure;
/// 15's title is a formula.
void recordSortedKeyword(Store& store) {
    // Day 1 then day 2, so the second run is the later one. The changes are: 11 is 30 - 10 = +20,
    // 12 is 20 - 50 = -30, 13 is 5 - 5 = 0, 15 is 8 - 7 = +1, and 14 has none.
    recordRun(store, "keyword", "sorted", 1,
              {{"11", "连衣裙", "10"},
               {"12", "衬衫", "50"},
               {"13", "T恤", "5"},
               {"14", "裤子", ""},
               {"15", "=HYPERLINK(\"http://evil\")", "7"}});
    recordRun(store, "keyword", "sorted", 2,
              {{"11", "连衣裙", "30"},
               {"12", "衬衫", "20"},
               {"13", "T恤", "5"},
               {"14", "裤子", ""},
               {"15", "=HYPERLINK(\"http://evil\")", "8"}});
}

/// Clicks 历史 with the mouse; the view it opens.
HistoryDialog* openHistory(MainWindow& window) {
    // The view is found by object name as a child of the window, so it must be parented to the
    // window.
    QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("按钮_历史")), Qt::LeftButton);
    auto* view = window.findChild<HistoryDialog*>(QStringLiteral("历史"));
    // nullptr when the view is missing or never exposed; callers QVERIFY the result.
    if (view == nullptr || !QTest::qWaitForWindowExposed(view)) {
        return nullptr;
    }
    return view;
}

/// Records the keyword "sorted" (recordSortedKeyword) and opens its history, as the keyword box names it.
HistoryDialog* openSortedHistory(const Shell& shell) {
    // The store opened here is released at the end of the statement, before the view reads the
    // same file.
    recordSortedKeyword(*openDefaultStore());
    // The keyword box decides which target the view selects when it opens.
    shell.find<QLineEdit>(QStringLiteral("编辑框_关键字"))->setText(QStringLiteral("sorted"));
    return openHistory(*shell.window);
}

/// The table of the view as it shows it, row by row, the column of `key` only.
QStringList column(const HistoryDialog& view, std::string_view key) {
    // A key not in kHistoryKeys gives an index past the last column. Its cells read as empty
    // strings, because the model index is invalid.
    const int index = int(std::find(kHistoryKeys.begin(), kHistoryKeys.end(), key) - kHistoryKeys.begin());
    // Reads the model, not the screen, so hidden columns are included. The row order is the view's
    // current sort.
    const QAbstractItemModel& table = *view.超级列表框_历史->model();
    QStringList cells;
    for (int row = 0; row < table.rowCount(); ++row) {
        cells << table.index(row, index).data().toString();
    }
    return cells;
}

/// Every row of the view's table, its cells as velmora-cli history's CSV writes them.
Records rowsOf(const HistoryDialog& view) {
    // Walks every column, hidden ones included, to match the CSV's full set of fields.
    const QAbstractItemModel& table = *view.超级列表框_历史->model();
    Records rows;
    for (int row = 0; row < table.rowCount(); ++row) {
        std::vector<std::string>& cells = rows.emplace_back();
        for (int at = 0; at < table.columnCount(); ++at) {
            std::string cell = table.index(row, at).data().toString().toStdString();
            // The view shows a rise as the terminal's table does, "+20".
            cells.push_back(
                kHistoryKeys[std::size_t(at)] == "change" && cell.starts_with('+') ? cell.substr(1) : cell);
        }
    }
    return rows;
}

/// What `velmora-cli ARGS` prints, in-process, on the same default store.
std::string commandOutput(const std::vector<std::string>& args) {
    std::ostringstream out;
    std::ostringstream err;
    // Runs in this process, so the command reads the same XDG_DATA_HOME and default store the view
    // does.
    const int status = runCli(args, {out, err, false, nullptr});
    // A failed run only logs its error output; the output is still returned, and the caller's
    // comparison then shows the failure.
    if (status != kExitFinished) {
        qWarning("velmora-cli: %s", err.str().c_str());
    }
    return out.str();
}

// Clicks 10 pixels inside the left edge of the key's section, at half the header's height.
// sectionViewportPosition allows for horizontal scrolling.
void clickHeader(const HistoryDialog& view, std::string_view key) {
    QHeaderView& header = *view.超级列表框_历史->horizontalHeader();
    const int index = int(std::find(kHistoryKeys.begin(), kHistoryKeys.end(), key) - kHistoryKeys.begin());
    QTest::mouseClick(header.viewport(), Qt::LeftButton, {},
                      QPoint(header.sectionViewportPosition(index) + 10, header.height() / 2));
}

/// The log's messages, each without its time stamp.
QStringList messagesOf(const QString& log) {
    QStringList messages;
    for (const QString& line : log.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // The +6 skips the six characters of the marker itself, leaving the text after it.
        messages << line.mid(line.indexOf(QStringLiteral("===>>>")) + 6);
    }
    return messages;
}

/// Runs a keyword with the mouse until its summary line, from a window whose button may still read 停止.
bool runToEnd(const SimulatedProgram& program, const QString& keyword) {
    // The button also stops a run. If a run is still going, it is stopped first so the next click
    // starts a new one.
    auto* button = program.window->findChild<QPushButton*>(QStringLiteral("按钮_开始_结束"));
    if (button->text() == QStringLiteral("停止")) {
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // The number of summary lines so far. The wait below only succeeds when a new one appears.
    const int ended = program.log().count(QStringLiteral("采集完毕"));
    // The last run's rows are recorded already: the user lets them go from the table.
    MessageRecorder letGo;
    // letGo lives until this function returns, so it answers any message box raised while starting
    // and running.
    letGo.answer = QStringLiteral("不保存");
    program.start(keyword, QStringLiteral("1"));
    // False if no new summary line comes within kRunPatienceMs.
    return QTest::qWaitFor([&] { return program.log().count(QStringLiteral("采集完毕")) > ended; },
                           kRunPatienceMs);
}

/// The runs of the default store once `count` of them have ended (a run is recorded as ended just
/// after its summary line), or as they are when that does not come.
std::vector<RunRecord> endedRuns(std::size_t count) {
    std::vector<RunRecord> runs;
    // The result of the wait is dropped on purpose: callers check the size of what comes back.
    static_cast<void>(QTest::qWaitFor(
        [&] {
            // The store is reopened on every poll so each read sees what the program has written
            // since.
            const auto store = openDefaultStore();
            runs = store ? store->runs().value() : std::vector<RunRecord>();
            // A run counts only once it has an end record, so a run that logged its summary but is
            // not yet closed keeps the wait going.
            return runs.size() == count && std::all_of(runs.begin(), runs.end(), [](const RunRecord& run) {
                       return run.end.has_value();
                   });
        },
        kRunPatienceMs));
    return runs;
}

/// Catches the addresses the view opens, in place of the system's browser.
class OpenedAddresses : public QObject {
    Q_OBJECT
public:
    OpenedAddresses() {
        // Routes QDesktopServices::openUrl for both schemes to the slot named "open" on this
        // object.
        QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "open");
    }
    // The handlers are removed in the destructor, so none is left pointing at a destroyed object.
    ~OpenedAddresses() override {
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    }

    // Every address passed to the handler, in call order.
    QList<QUrl> opened;

public slots:
    void open(const QUrl& address) { opened << address; }
};

} // namespace

// One MarketServer serves every test in the class. Tests change its keyword and sales week, and
// cleanup sets the sales week back.
class HistoryViewTest : public QObject {
    Q_OBJECT

private slots:
    // QVERIFY in initTestCase stops the whole class if the server cannot start.
    void initTestCase() { QVERIFY(server_.start()); }
    void cleanup() {
        // Undoes what single tests change: the recording switch turned off in the "off" case, the
        // sales week, and the file dialog presenters replaced by the export and chart tests.
        setRecordsRuns(true);
        server_.setSalesWeek(0);
        FileDialogComponent::setPresenter({});
        FileDialogComponent::setChartPresenter({});
    }

    // Must show: the view and velmora-cli history read one store alike, row for row.
    void twoWindowRunsAWeekApartShowTheChangesOfVelmoraCliHistory() {
        const DataHome home;
        // 24 listings give 24 items per run.
        server_.setKeyword("moving", {.listingCount = 24});
        SimulatedProgram program(server_);
        for (const int week : {0, 1}) {
            // Week 1 changes the sales figures on the server, so the second run differs from the
            // first.
            server_.setSalesWeek(week);
            QVERIFY(runToEnd(program, QStringLiteral("moving")));
        }
        // Waits until both runs have end records before the view or the command reads the store.
        QCOMPARE(endedRuns(2).size(), std::size_t{2});

        HistoryDialog* view = openHistory(*program.window);
        QVERIFY(view);
        // With "moving" in the keyword box, the view selects that keyword.
        QCOMPARE(view->组合框_对象->currentText(), QStringLiteral("关键字：moving"));
        Records expected = readCsv(commandOutput({"history", "--keyword", "moving", "--format", "csv"}));
        // A header line plus one line per item: 1 + 24 = 25.
        QCOMPARE(expected.size(), std::size_t{25});
        // The header is dropped because rowsOf returns cells only.
        expected.erase(expected.begin());
        QCOMPARE(rowsOf(*view), expected);
        // Column 5 is the change column. At least one nonzero change shows the two weeks really
        // differ, so the equality above is not between two unchanged tables.
        QVERIFY2(std::any_of(expected.begin(), expected.end(),
                             [](const auto& line) { return !line[5].empty() && line[5] != "0"; }),
                 "the sales week moved some figures");
        // The chart is drawn at a fixed 1200 by 700.
        QCOMPARE(view->图片框_图表->picture().size(), QSize(1200, 700));
    }

    void windowRunIsRecordedAsTheCommandRecordsIt() {
        const DataHome home;
        server_.setKeyword("recorded", {.listingCount = 12});
        SimulatedProgram program(server_);
        QVERIFY(runToEnd(program, QStringLiteral("recorded")));
        // The command records its own run on the same default store and server, with one page.
        commandOutput({"--record", "--market-domain", server_.domain(), "--pages", "1", "recorded"});

        const std::vector<RunRecord> runs = endedRuns(2);
        QCOMPARE(runs.size(), std::size_t{2});
        // The window's run came first, so runs[0] is taken as its run.
        const RunRecord& window = runs[0];
        const RunRecord& command = runs[1];
        QCOMPARE(window.start.mode, command.start.mode);
        QCOMPARE(window.start.target, std::string("recorded"));
        // Mode and inputs must be recorded identically by the window and the command.
        QCOMPARE(window.start.inputs, command.start.inputs);
        QCOMPARE(window.end->outcome, std::string("finished"));
        QCOMPARE(window.end->exitStatus, 0);
        QCOMPARE(window.end->rowCount, 12);

        const auto store = openDefaultStore();
        std::vector<Observation> fromWindow;
        std::vector<Observation> fromCommand;
        // An empty filter returns observations of every run. They are split by run id below.
        const auto observed = store->observations({});
        for (const ObservedRow& row : observed.value()) {
            (row.runId == window.id ? fromWindow : fromCommand).push_back(row.observation);
        }
        QCOMPARE(fromWindow.size(), std::size_t{12});
        QCOMPARE(fromCommand.size(), fromWindow.size());
        for (std::size_t at = 0; at < fromWindow.size(); ++at) {
            const Observation& seen = fromWindow[at];
            // Each observation matches the window's own table at that row: columns 1, 2 and 4 hold
            // the link, title and sales text.
            QCOMPARE(QString::fromStdString(seen.link), program.cell(int(at), 1));
            QCOMPARE(QString::fromStdString(seen.title), program.cell(int(at), 2));
            QCOMPARE(QString::fromStdString(seen.salesText), program.cell(int(at), 4));
            QCOMPARE(seen.itemId, fromCommand[at].itemId);
            QCOMPARE(seen.salesNumber, fromCommand[at].salesNumber);
            // One page was run, so every observation is on page 1, with positions counting from 1.
            QCOMPARE(seen.page, std::optional<int>(1));
            QCOMPARE(seen.position, int(at) + 1);
        }
    }

    void recordingThatFailsOrIsOffNeverChangesTheRun_data() {
        QTest::addColumn<QString>("fault");
        // oneLine says whether the second run must log exactly one failure line. Turning recording
        // off must log none.
        QTest::addColumn<bool>("oneLine");
        QTest::newRow("turned off in the view") << "off" << false;
        QTest::newRow("store cannot be opened") << "unopenable" << true;
        QTest::newRow("store cannot be written") << "unwritable" << true;
    }

    void recordingThatFailsOrIsOffNeverChangesTheRun() {
        QFETCH(QString, fault);
        QFETCH(bool, oneLine);
        const DataHome home;
        server_.setKeyword("steady", {.listingCount = 10});
        SimulatedProgram program(server_);
        // The first run is fault-free and its messages are the baseline. Those messages include
        // the run's summary line.
        QVERIFY(runToEnd(program, QStringLiteral("steady")));
        const QStringList faultFree = messagesOf(program.log());
        QCOMPARE(endedRuns(1).size(), std::size_t{1});

        if (fault == QStringLiteral("off")) {
            HistoryDialog* view = openHistory(*program.window);
            QVERIFY(view);
            QVERIFY(view->选择框_记录采集->isChecked());
            // The click lands 5 pixels from the left, on the check box's indicator.
            QTest::mouseClick(view->选择框_记录采集, Qt::LeftButton, {},
                              QPoint(5, view->选择框_记录采集->height() / 2));
            QVERIFY(!recordsRuns());
            view->close();
        } else if (fault == QStringLiteral("unopenable")) {
            // The store's folder is replaced by a file of the same name, so the store cannot be
            // made or opened there.
            QDir(home.path(QStringLiteral("velmora"))).removeRecursively();
            QFile inTheWay(home.path(QStringLiteral("velmora")));
            QVERIFY(inTheWay.open(QIODevice::WriteOnly));
        } else {
            // The trigger aborts every insert into observations. The run row can still be written,
            // but none of its observations can.
            auto opened = openSqlite(*defaultStorePath());
            QCOMPARE(failureOf(opened.value()->execute("CREATE TRIGGER refuse BEFORE INSERT ON observations "
                                                       "BEGIN SELECT RAISE(ABORT, 'the disk is full'); END")),
                     std::nullopt);
        }
        // The second run's messages are those after this count.
        const int before = messagesOf(program.log()).size();
        QVERIFY(runToEnd(program, QStringLiteral("steady")));

        QStringList again = messagesOf(program.log()).mid(before);
        const QString failure = QStringLiteral("无法记录历史，采集继续：");
        const qsizetype failures = std::count_if(
            again.begin(), again.end(), [&](const QString& line) { return line.startsWith(failure); });
        QCOMPARE(failures, qsizetype(oneLine ? 1 : 0));
        // With the failure line removed, the second run must log exactly what the first did.
        again.removeIf([&](const QString& line) { return line.startsWith(failure); });
        QCOMPARE(again, faultFree);
        // The failure never costs the table any rows: all 10 are shown.
        QCOMPARE(program.table().rowCount(), 10);
        if (fault == QStringLiteral("unwritable")) {
            const std::vector<RunRecord> runs = endedRuns(2);
            QCOMPARE(runs.size(), std::size_t{2});
            // The run is still recorded, but with 0 rows, because every observation insert was
            // refused.
            QCOMPARE(runs[1].end->rowCount, 0);
        } else if (fault == QStringLiteral("off")) {
            // With recording off, the second run adds no run to the store.
            QCOMPARE(endedRuns(1).size(), std::size_t{1});
        }
    }

    void viewSortsByAnyColumnAndOpensAnItemOnADoubleClick() {
        const DataHome home;
        Shell shell;
        HistoryDialog* view = openSortedHistory(shell);
        QVERIFY(view);
        // The view opens sorted by change, largest first: +20, +1, 0, -30, then 14 with no figure.
        QCOMPARE(column(*view, "itemId"), (QStringList{"11", "15", "13", "12", "14"}));

        // A figure sorts largest first at the first click, smallest first at the next; an item
        // without a figure stays last.
        clickHeader(*view, "change");
        QCOMPARE(column(*view, "change"), (QStringList{"+20", "+1", "0", "-30", ""}));
        clickHeader(*view, "change");
        QCOMPARE(column(*view, "change"), (QStringList{"-30", "0", "+1", "+20", ""}));
        clickHeader(*view, "lastSales");
        // Item 13's 5 comes before 14's empty figure, which stays last.
        QCOMPARE(column(*view, "lastSales"), (QStringList{"30", "20", "8", "5", ""}));
        clickHeader(*view, "seller");
        // Sellers are the ids behind a shared prefix, so sorting by seller gives id order.
        QCOMPARE(column(*view, "itemId"), (QStringList{"11", "12", "13", "14", "15"}));

        OpenedAddresses browser;
        QTableView& table = *view->超级列表框_历史;
        // After the seller sort, row 1 is item 12, whose link the double click must open.
        const QModelIndex second = table.model()->index(1, 0);
        // A double click as the window system delivers it: a click, then the second press.
        QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, table.visualRect(second).center());
        QTest::mouseDClick(table.viewport(), Qt::LeftButton, {}, table.visualRect(second).center());
        // The address goes to OpenedAddresses, not to a browser, and exactly once.
        QCOMPARE(browser.opened,
                 QList<QUrl>{QUrl(QStringLiteral("http://item.market.localhost/item.htm?id=12"))});
    }

    void listOffersEveryRecordedKeywordAndShop() {
        const DataHome home;
        {
            // The store is scoped so it is closed before the window opens the view.
            const auto store = openDefaultStore();
            // The shop run is on day 1 and sorted's last run is on day 2, so sorted is the latest
            // target.
            recordRun(*store, "shop", "http://shop1.market.localhost/", 1, {{"21", "店铺宝贝", "3"}});
            recordSortedKeyword(*store);
        }
        Shell shell;
        HistoryDialog* view = openHistory(*shell.window);
        QVERIFY(view);
        QComboBox& targets = *view->组合框_对象;
        // One keyword and one shop were recorded, so the list has two entries.
        QCOMPARE(targets.count(), 2);
        // With an empty keyword box, the keyword or shop run last.
        QCOMPARE(targets.currentText(), QStringLiteral("关键字：sorted"));
        QCOMPARE(column(*view, "itemId").size(), 5);

        targets.setFocus();
        // A key press on the focused box moves the selection as a user would, and the table
        // follows it.
        QTest::keyClick(&targets, Qt::Key_Down);
        QCOMPARE(targets.currentText(), QStringLiteral("店铺：http://shop1.market.localhost/"));
        QCOMPARE(column(*view, "itemId"), QStringList{"21"});
        QCOMPARE(column(*view, "title"), QStringList{"店铺宝贝"});

        view->close();
        shell.find<QLineEdit>(QStringLiteral("编辑框_关键字"))->setText(QStringLiteral("never"));
        view = openHistory(*shell.window);
        // The keyword typed into the box is offered too, though it has no runs, so the list has
        // three entries.
        QCOMPARE(targets.count(), 3);
        // The keyword box's, recorded or not.
        QCOMPARE(targets.currentText(), QStringLiteral("关键字：never"));
        QCOMPARE(column(*view, "itemId"), QStringList());
        // With no rows, neither the table nor the chart can be exported.
        QVERIFY(!view->按钮_导出表格->isEnabled());
        QVERIFY(!view->按钮_保存图表->isEnabled());
    }

    void viewOfNoStoreMakesNone() {
        const DataHome home;
        Shell shell;
        HistoryDialog* view = openHistory(*shell.window);
        QVERIFY(view);
        // With no store file, the summary says there is no history yet.
        QVERIFY(view->标签_摘要->text().startsWith(QStringLiteral("还没有历史")));
        // Opening the view must not create the store file as a side effect.
        QVERIFY(!std::filesystem::exists(*defaultStorePath()));
    }

    void exportWritesTheTableAsShownAndGuardsFormulas_data() {
        QTest::addColumn<FileFormat>("format");
        QTest::addColumn<QString>("name");
        QTest::newRow("CSV") << FileFormat::Csv << "history.csv";
        QTest::newRow("Excel workbook") << FileFormat::Xlsx << "history.xlsx";
    }

    void exportWritesTheTableAsShownAndGuardsFormulas() {
        QFETCH(FileFormat, format);
        QFETCH(QString, name);
        const DataHome home;
        Shell shell;
        HistoryDialog* view = openSortedHistory(shell);
        QVERIFY(view);
        // Two clicks sort by change, smallest first.
        clickHeader(*view, "change");
        clickHeader(*view, "change");
        const QString path = home.path(name);
        // The presenter replaces the real file dialog with a fixed path and format.
        FileDialogComponent::setPresenter([&](QWidget*) { return SaveChoice{path, format}; });
        // Collects any message box. None is expected when the export succeeds.
        MessageRecorder messages;

        QTest::mouseClick(view->按钮_导出表格, Qt::LeftButton);

        QCOMPARE(messages.texts, QStringList());
        // Sorted by change, smallest first: 12 (-30), 13, 15 (the formula's title), 11, 14.
        constexpr std::size_t kFormulaRow = 3;
        // The expected rows come from the view itself, as shown, in its current sort.
        Records expected = rowsOf(*view);
        QCOMPARE(expected[kFormulaRow - 1][0], std::string("15"));
        // Headed as the view heads its columns, hidden ones too.
        std::vector<std::string> titles;
        for (int column = 0; column < int(kHistoryKeys.size()); ++column) {
            titles.push_back(
                view->超级列表框_历史->model()->headerData(column, Qt::Horizontal).toString().toStdString());
        }
        QCOMPARE(titles.front(), std::string("宝贝ID"));
        expected.insert(expected.begin(), titles);
        if (format == FileFormat::Csv) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray bytes = file.readAll();
            // The CSV starts with the UTF-8 byte order mark, which is skipped before parsing.
            QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
            Records lines = readCsv(bytes.mid(3).toStdString());
            QCOMPARE(lines.size(), expected.size());
            // The formula title is written behind an apostrophe, so a spreadsheet shows it as
            // text. The apostrophe is removed before the whole file is compared.
            QCOMPARE(lines[kFormulaRow][1], std::string("'=HYPERLINK(\"http://evil\")"));
            lines[kFormulaRow][1].erase(0, 1);
            QCOMPARE(lines, expected);
            return;
        }
        const auto sheet = readFirstSheet(path.toStdString());
        QCOMPARE(sheet.size(), expected.size());
        for (std::size_t row = 0; row < sheet.size(); ++row) {
            // A workbook holds no cell for an empty one, so a row may end early (no price recorded).
            QVERIFY(sheet[row].size() <= expected[row].size());
            for (std::size_t at = 0; at < expected[row].size(); ++at) {
                // A missing trailing cell is compared as an empty string.
                const std::string text = at < sheet[row].size() ? sheet[row][at].text : std::string();
                QCOMPARE(text, expected[row][at]);
            }
        }
        // The formula title is stored as text, not as a number or formula.
        QVERIFY2(!sheet[kFormulaRow][1].number, "the formula's title is a string");
        // Row 1 is item 12. Its change, -30, in column 5 and column 6 must be stored as numbers.
        QVERIFY2(sheet[1][5].number && sheet[1][6].number, "the fall and the runs are numbers");
    }

    void chartSavesAsPngOrSvg_data() {
        QTest::addColumn<ChartFormat>("format");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("start");
        // Each format is recognised by the first bytes of the file: the PNG signature, or an XML
        // declaration.
        QTest::newRow("PNG") << ChartFormat::Png << "trend.png" << QByteArray("\x89PNG\r\n\x1a\n");
        QTest::newRow("SVG") << ChartFormat::Svg << "trend.svg" << QByteArray("<?xml");
    }

    void chartSavesAsPngOrSvg() {
        QFETCH(ChartFormat, format);
        QFETCH(QString, name);
        QFETCH(QByteArray, start);
        const DataHome home;
        Shell shell;
        HistoryDialog* view = openSortedHistory(shell);
        QVERIFY(view);
        const QString path = home.path(name);
        // Replaces the chart's file dialog with a fixed path and format.
        FileDialogComponent::setChartPresenter([&](QWidget*) { return ChartChoice{path, format}; });
        MessageRecorder messages;

        QTest::mouseClick(view->按钮_保存图表, Qt::LeftButton);

        QCOMPARE(messages.texts, QStringList());
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QVERIFY(bytes.startsWith(start));
        if (format == ChartFormat::Png) {
            // The saved PNG has the size of the picture the view shows.
            QCOMPARE(QImage::fromData(bytes).size(), view->图片框_图表->picture().size());
            // The view's chart speaks the view's language: the same items in velmora-cli's English words
            // draw another picture.
            HistoryFilter sorted;
            sorted.keyword = "sorted";
            auto read = readItemHistory(*openDefaultStore(), sorted);
            QVERIFY(read.has_value());
            const auto english =
                drawHistoryChart(biggestMovers(read.value(), kChartedItems), ChartFormat::Png);
            QVERIFY(english.has_value());
            QVERIFY(bytes != QByteArray::fromStdString(*english));
        } else {
            // The SVG must be complete through its closing tag.
            QVERIFY(bytes.contains("</svg>"));
        }
    }

    void fileDialogsOfTheViewArePaintedUnderTheirOwnTitles_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("name");
        // Each row gives the button's object name, the dialog title expected, and the start of the
        // suggested file name: the keyword, then a fixed part.
        QTest::newRow("导出表格") << "按钮_导出表格"
                                  << "导出历史表格"
                                  << "sorted-历史-";
        QTest::newRow("保存图表") << "按钮_保存图表"
                                  << "保存图表"
                                  << "sorted-图表-";
    }

    void fileDialogsOfTheViewArePaintedUnderTheirOwnTitles() {
        QFETCH(QString, button);
        QFETCH(QString, title);
        QFETCH(QString, name);
        const DataHome home;
        Shell shell;
        HistoryDialog* view = openSortedHistory(shell);
        QVERIFY(view);
        QString shownTitle;
        QString suggested;
        QImage picture;
        // Looks at the dialog as the screen shows it, once it is up, then cancels it.
        QTimer looker;
        // The modal dialog blocks inside mouseClick. The timer still fires there because the
        // dialog runs its own event loop.
        looker.setInterval(20);
        connect(&looker, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            // Returns and tries again on the next tick until a modal QFileDialog is up and
            // exposed.
            if (dialog == nullptr || !QTest::qWaitForWindowExposed(dialog)) {
                return;
            }
            // Stopped before waiting, so the handler cannot run again while qWait serves events.
            looker.stop();
            // Painting follows the exposure; the screen is looked at once the events are served.
            QTest::qWait(200);
            shownTitle = dialog->windowTitle();
            // Reads the file name field of the widget-based QFileDialog by its object name.
            suggested = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
            picture = dialog->screen()->grabWindow(dialog->winId()).toImage();
            // Rejecting the dialog ends the modal loop and lets mouseClick return.
            dialog->reject();
        });
        looker.start();

        QTest::mouseClick(view->findChild<QPushButton*>(button), Qt::LeftButton);

        QCOMPARE(shownTitle, title);
        QVERIFY2(suggested.startsWith(name), qPrintable(suggested));
        QVERIFY(!picture.isNull());
        // A dialog left unpainted shows one colour (black where the window system fills it).
        QSet<QRgb> colours;
        // Samples every fourth pixel in both directions. More than 8 distinct colours is taken to
        // mean the dialog was painted.
        for (int y = 0; y < picture.height(); y += 4) {
            for (int x = 0; x < picture.width(); x += 4) {
                colours.insert(picture.pixel(x, y));
            }
        }
        QVERIFY2(colours.size() > 8, qPrintable(QString::number(colours.size())));
    }

    void chartChoiceFollowsTheNameThenTheFilter_data() {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<ChartFormat>("format");
        // The file name's extension decides first, in any case. Only an unknown extension, such as
        // .jpg, falls back to the filter.
        QTest::newRow("PNG by name") << "a.png" << FileDialogComponent::kSvgFilter << ChartFormat::Png;
        QTest::newRow("SVG by name, any case")
            << "a.SVG" << FileDialogComponent::kPngFilter << ChartFormat::Svg;
        QTest::newRow("another name: the filter")
            << "a.jpg" << FileDialogComponent::kSvgFilter << ChartFormat::Svg;
    }

    void chartChoiceFollowsTheNameThenTheFilter() {
        QFETCH(QString, fileName);
        QFETCH(QString, filter);
        QFETCH(ChartFormat, format);
        QCOMPARE(FileDialogComponent::chartChoiceFor(fileName, filter).format, format);
    }

private:
    market::MarketServer server_;
};

// Returns a new test object, owned by the caller.
std::unique_ptr<QObject> makeHistoryViewTest() {
    return std::make_unique<HistoryViewTest>();
}

} // namespace velmora::test

#include "HistoryViewTest.moc"
