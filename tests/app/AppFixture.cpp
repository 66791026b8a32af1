/*
 * Test helpers for the app tests, used around a real Program in a single process.
 * TemporaryDataHome must be live before ownBrowserFolder is called. Shell and SimulatedProgram
 * each build a Program with its own browser folder and expose controls found by object name.
 * Screen, screenOf and screenChange take snapshots of what a run could alter. MessageRecorder and
 * DialogAnswer replace the dialogs while they live, Flag, runOnWorker and waitForWaitingCaller
 * coordinate a worker thread with the UI thread, and SilentServer offers a port that never
 * replies.
 */
#include "AppFixture.h"
#include "http/CookieStore.h"
#include "market/MarketServer.h"

#include <QAbstractItemModel>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <algorithm>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora::test {

namespace {

// Path of the live TemporaryDataHome's folder, or empty when none lives; ownBrowserFolder refuses
// to hand out folders while it is empty.
QString liveDataHome;
// Counts folders handed out over the whole process, so no two programs share a profile even across
// data homes.
int browserFoldersGiven = 0;

} // namespace

bool engineHoldsFilesIn(const QString& folder) {
    // The descriptors name the files by their real paths.
    const QString real = QDir(folder).canonicalPath();
    // canonicalPath is empty for a folder that does not exist, so the absolute path stands in. The
    // trailing slash keeps ".../browser-1/" from matching files of ".../browser-10".
    const QString prefix = (real.isEmpty() ? QDir(folder).absolutePath() : real) + QLatin1Char('/');
    const QDir descriptors(QStringLiteral("/proc/self/fd"));
    const QStringList entries = descriptors.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    return std::any_of(entries.begin(), entries.end(), [&](const QString& entry) {
        // Each entry is a symbolic link to the opened file. Entries that are not files, such as
        // sockets, have targets outside the prefix and do not match.
        return QFileInfo(descriptors.filePath(entry)).symLinkTarget().startsWith(prefix);
    });
}

TemporaryDataHome::TemporaryDataHome()
    : saved_(qgetenv("XDG_DATA_HOME")), wasSet_(qEnvironmentVariableIsSet("XDG_DATA_HOME")),
      folder_(std::make_unique<QTemporaryDir>()) {
    // The second condition enforces one live instance at a time: a second constructor call dies
    // instead of silently moving XDG_DATA_HOME.
    if (!folder_->isValid() || !liveDataHome.isEmpty()) {
        qFatal("the tests need a temporary data folder of their own");
    }
    liveDataHome = folder_->path();
    // Set after liveDataHome so that anything reading XDG_DATA_HOME from here on lands inside the
    // temporary folder.
    qputenv("XDG_DATA_HOME", QFile::encodeName(liveDataHome));
}

// Restores the earlier value, or removes the variable if there was none. folder_ is destroyed
// after this body, and QTemporaryDir then deletes the folder.
TemporaryDataHome::~TemporaryDataHome() {
    if (wasSet_) {
        qputenv("XDG_DATA_HOME", saved_);
    } else {
        qunsetenv("XDG_DATA_HOME");
    }
    liveDataHome.clear();
}

QString ownBrowserFolder() {
    if (liveDataHome.isEmpty()) {
        qFatal("a browser folder of a test belongs in a TemporaryDataHome");
    }
    // The folder is only named here, not created. The first call gives "<home>/velmora/browser-1",
    // the next "browser-2".
    return liveDataHome + QStringLiteral("/velmora/browser-%1").arg(++browserFoldersGiven);
}

unsigned modeOf(const QString& path) {
    struct stat status {};
    // Masks off the file-type bits and keeps permissions plus setuid, setgid and sticky. A private
    // folder gives 0700. A failed stat gives 0, so a missing path reads as no permissions.
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 07777U : 0U;
}

bool waitForEngineToLetGo(const QString& folder, std::chrono::milliseconds bound) {
    // qWaitFor serves events between checks, letting the engine finish closing its files. It
    // returns true at once if nothing is held.
    return QTest::qWaitFor([&] { return !engineHoldsFilesIn(folder); }, static_cast<int>(bound.count()));
}

// Members initialise in declaration order, so browserFolder exists before program takes it, and
// window and runControl are read from the finished program.
Shell::Shell(WorkerEntries entries)
    : browserFolder(ownBrowserFolder()),
      program(browserFolder, QStringLiteral("about:blank"), std::move(entries)), window(&program.window()),
      runControl(&program.runControl()), settings(program.settings()) {
    window->showCentred();
}

void Shell::pressStartStop() const {
    // The button is looked up by object name on each call, so it follows whatever widget the
    // window holds now.
    QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("按钮_开始_结束")), Qt::LeftButton);
}

QString Shell::caption() const {
    return window->findChild<QPushButton*>(QStringLiteral("按钮_开始_结束"))->text();
}

QString Shell::logText() const {
    return window->findChild<QPlainTextEdit*>(QStringLiteral("编辑框2shop"))->toPlainText();
}

bool storeHolds(const std::string& name, const std::string& value) {
    const std::vector<Cookie> cookies = CookieStore::shared().list();
    return std::any_of(cookies.begin(), cookies.end(), [&](const Cookie& cookie) {
        // An empty value means any value: storeHolds("s") matches a cookie named "s" with any
        // value.
        return cookie.name == name && (value.empty() || cookie.value == value);
    });
}

namespace {

/// Empties the process's cookie store, before a program's bridge starts following it.
Endpoints withCookiesCleared(Endpoints endpoints) {
    // Runs inside the member initialiser of endpoints, which comes before program, so the store is
    // empty before the Program starts.
    CookieStore::shared().clear();
    return endpoints;
}

} // namespace

SimulatedProgram::SimulatedProgram(const market::MarketServer& server, const QString& browserFolder)
    : endpoints(withCookiesCleared(Endpoints::simulator(server.domain()))), program(browserFolder, endpoints),
      window(&program.window()) {
    window->showCentred();
}

SimulatedProgram::~SimulatedProgram() {
    // Shuts the program down first, allowing up to kPatience (10 s), and only then empties the
    // store. Cookies the program writes while stopping are removed too.
    program.shutdown(kPatience);
    CookieStore::shared().clear();
}

// Sets both fields before the click, so the run reads this keyword and page limit and not whatever
// the fields held.
void SimulatedProgram::start(const QString& keyword, const QString& pages) const {
    window->findChild<QLineEdit*>(QStringLiteral("编辑框_关键字"))->setText(keyword);
    window->findChild<QLineEdit*>(QStringLiteral("编辑框1页数"))->setText(pages);
    QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("按钮_开始_结束")), Qt::LeftButton);
}

QString SimulatedProgram::log() const {
    return window->findChild<QPlainTextEdit*>(QStringLiteral("编辑框2shop"))->toPlainText();
}

QAbstractItemModel& SimulatedProgram::table() const {
    // Returns the model by reference. The model belongs to the view and lives as long as the
    // window does.
    return *window->findChild<QTableView*>(QStringLiteral("超级列表框2shop"))->model();
}

QString SimulatedProgram::cell(int row, int column) const {
    return table().index(row, column).data().toString();
}

QString askPane(QWebEngineView& pane, const QString& script) {
    // Shared with the script's answer, which may come after a timed-out wait.
    const auto answer = std::make_shared<QString>();
    // asking stays true while a script is in flight, so each poll of qWaitFor starts at most one
    // runJavaScript. An empty result clears it and the script runs again on the next poll.
    const auto asking = std::make_shared<bool>(false);
    const bool answered = QTest::qWaitFor(
        [&] {
            if (answer->isEmpty() && !*asking) {
                *asking = true;
                pane.page()->runJavaScript(script, [answer, asking](const QVariant& result) {
                    *answer = result.toString();
                    *asking = false;
                });
            }
            // An empty string counts as no answer yet, so a script that legitimately returns ""
            // keeps being re-run until kRunPatienceMs runs out.
            return !answer->isEmpty();
        },
        kRunPatienceMs);
    return answered ? *answer : QString();
}

QWidget& paneInput(QWebEngineView& pane) {
    // When the view has a focus proxy, that widget receives input. Otherwise the view itself does.
    return pane.focusProxy() != nullptr ? *pane.focusProxy() : pane;
}

Screen screenOf(const MainWindow& window) {
    Screen screen;
    const QAbstractItemModel& table =
        *window.findChild<QTableView*>(QStringLiteral("超级列表框2shop"))->model();
    // rows comes from the window's own count, and cells from the model. A change in either one
    // shows up in screenChange.
    screen.rows = window.rowCount();
    for (int row = 0; row < table.rowCount(); ++row) {
        for (int column = 0; column < table.columnCount(); ++column) {
            // Cells are flattened row by row: 2 rows of 3 columns give 6 strings, with row 1
            // starting at index 3.
            screen.cells << table.index(row, column).data().toString();
        }
    }
    screen.status = window.findChild<QLabel*>(QStringLiteral("标签"))->text();
    screen.log = window.findChild<QPlainTextEdit*>(QStringLiteral("编辑框2shop"))->toPlainText();
    screen.width = window.frameGeometry().width();
    screen.servedCalls = window.bridge()->servedCalls();
    return screen;
}

// Only the first difference is reported, in the order rows, cells, status, log, width, calls. A
// change in rows hides a change in the log.
QString screenChange(const Screen& before, const Screen& after) {
    if (before.rows != after.rows) {
        return QStringLiteral("rows %1 became %2").arg(before.rows).arg(after.rows);
    }
    if (before.cells != after.cells) {
        return QStringLiteral("a cell changed");
    }
    if (before.status != after.status) {
        return QStringLiteral("status \"%1\" became \"%2\"").arg(before.status, after.status);
    }
    if (before.log != after.log) {
        // Shows only the text added after the old length: "a\n" becoming "a\nb\n" reports "b\n".
        return QStringLiteral("the log grew: \"%1\"").arg(after.log.mid(before.log.size()));
    }
    if (before.width != after.width) {
        return QStringLiteral("width %1 became %2").arg(before.width).arg(after.width);
    }
    if (before.servedCalls != after.servedCalls) {
        // Reports the difference in calls: 5 before and 7 after gives "2 more calls".
        return QStringLiteral("the window carried out %1 more calls")
            .arg(after.servedCalls - before.servedCalls);
    }
    return {};
}

MessageRecorder::MessageRecorder() {
    // Both hooks capture this, and the destructor clears them, so no message box reaches a
    // destroyed recorder.
    MessageBox::setPresenter([this](const QString& caption, const QString& text) {
        captions << caption;
        texts << text;
    });
    MessageBox::setAsker([this](const QString& caption, const QString& text, const QStringList& answers) {
        captions << caption;
        texts << text;
        questions << answers;
        // With no answer set, the last offered answer is returned: {"Yes", "No"} gives "No".
        // QList::value returns an empty string when the list is empty.
        return answer.isEmpty() ? answers.value(answers.size() - 1) : answer;
    });
}

MessageRecorder::~MessageRecorder() {
    MessageBox::setPresenter({});
    MessageBox::setAsker({});
}

void Flag::raise() {
    {
        std::lock_guard lock(mutex_);
        raised_ = true;
    }
    // Notifies after the lock is released, so woken waiters do not block on the mutex again. The
    // flag never goes back to false.
    changed_.notify_all();
}

bool Flag::isRaised() const {
    std::lock_guard lock(mutex_);
    return raised_;
}

bool Flag::waitRaised(std::chrono::milliseconds bound) const {
    std::unique_lock lock(mutex_);
    // The predicate returns at once if the flag is already raised, and it also handles spurious
    // wakeups.
    return changed_.wait_for(lock, bound, [this] { return raised_; });
}

bool waitForWaitingCaller(const WindowBridge& bridge, std::chrono::milliseconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    // Polls every millisecond without serving events, so a call queued to the UI thread stays
    // pending while the count is read. The count is checked before the deadline, so a caller that
    // arrives in time is still seen on the last pass.
    while (bridge.waitingCallers() == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// body runs on the new thread, and the UI thread keeps serving events meanwhile. Blocking calls
// the body makes into the window can therefore complete.
void runOnWorker(const std::function<void()>& body) {
    Flag done;
    std::thread worker([&] {
        body();
        done.raise();
    });
    while (!done.isRaised()) {
        // Each pass serves events for at most 10 ms, then checks the flag again. join only happens
        // once the body has finished.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    worker.join();
}

// If any step fails, port_ stays 0.
SilentServer::SilentServer() : socket_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The kernel completes the handshakes into the backlog; nothing here ever reads or answers.
    if (::bind(socket_, reinterpret_cast<sockaddr*>(&address), length) == 0 && ::listen(socket_, 16) == 0 &&
        ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        // The zero port from the value-initialised address let the kernel choose a free port.
        // getsockname reads back which one it chose.
        port_ = ntohs(address.sin_port);
    }
}

bool SilentServer::waitForConnection(std::chrono::milliseconds bound) const {
    // A connection waiting in the backlog makes the listening socket readable.
    pollfd listening{socket_, POLLIN, 0};
    // poll returns 1 when a connection is pending, 0 on timeout and -1 on error, and only 1 counts
    // as a connection.
    return ::poll(&listening, 1, static_cast<int>(bound.count())) == 1;
}

SilentServer::~SilentServer() {
    if (socket_ >= 0) {
        ::close(socket_);
    }
}

} // namespace velmora::test
