#pragma once

#include "app/FileDialogComponent.h"
#include "app/MainWindow.h"
#include "app/MessageBox.h"
#include "app/Program.h"
#include "app/RunControl.h"
#include "app/WindowBridge.h"
#include "app/WorkerEntries.h"
#include "collectors/Endpoints.h"
#include "collectors/RunSettings.h"
#include "text/Text.h"
#include "text/codePages.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

class QAbstractItemModel;
class QPushButton;
class QWebEngineView;
class QWidget;

namespace velmora::market {
class MarketServer;
}

namespace velmora::test {

/// The code page 936 form of a text written in the (UTF-8) source.
inline Text gbk(std::string_view utf8) {
    return utf8ToAnsi(utf8);
}

/// The offscreen platform's screens in the tests: the first (primary) 1920 x 1080, the second beside it
/// 1280 x 720, narrower than the window widened for its pane.
inline constexpr char kTestScreens[] =
    R"({"screens": [{"name": "1-wide", "x": 0, "y": 0, "width": 1920, "height": 1080},
                    {"name": "2-narrow", "x": 1920, "y": 0, "width": 1280, "height": 720}]})";

/// How long a test waits for something that happens at once when the code is right.
inline constexpr std::chrono::seconds kPatience{10};

/// Points XDG_DATA_HOME at a temporary folder for its lifetime, so that nothing the tests start
/// writes into the user's data, and takes the folder away with it. One lives at a time; make it
/// before the QApplication, so that it goes after the browser engine has closed its files there.
class TemporaryDataHome {
public:
    TemporaryDataHome();
    ~TemporaryDataHome();
    TemporaryDataHome(const TemporaryDataHome&) = delete;
    TemporaryDataHome& operator=(const TemporaryDataHome&) = delete;

private:
    QByteArray saved_;
    bool wasSet_ = false;
    std::unique_ptr<QTemporaryDir> folder_;
};

/// A browser folder no program has used yet, inside the live TemporaryDataHome.
QString ownBrowserFolder();

/// The permission bits of a file or folder (0 when it does not exist), as ls shows them in octal.
unsigned modeOf(const QString& path);

/// True when the browser engine, whose network service runs in this process, holds a file of `folder`
/// open: its cookie database, say, while the profile there lives.
bool engineHoldsFilesIn(const QString& folder);

/// True once the browser engine of this process holds no file of `folder` open, waiting at most
/// `bound` while serving events: a profile that went has then written all it had to its files.
bool waitForEngineToLetGo(const QString& folder, std::chrono::milliseconds bound = kPatience);

/// The program as it wires itself, with the browser pane on a blank page (nothing leaves the
/// machine), a browser folder of its own and the given worker entries.
class Shell {
public:
    explicit Shell(WorkerEntries entries = {});
    Shell(const Shell&) = delete;
    Shell& operator=(const Shell&) = delete;

    /// The control with that object name, found the way a user's tool would find it.
    template <class Control> Control* find(const QString& name) const {
        return window->findChild<Control*>(name);
    }

    /// Clicks the start/stop button with the mouse.
    void pressStartStop() const;
    /// The start/stop button's caption.
    QString caption() const;
    /// The log box's text.
    QString logText() const;

    const QString browserFolder;
    Program program;
    MainWindow* const window;
    RunControl* const runControl;
    const std::shared_ptr<RunSettings> settings;
};

/// How long a test waits for a whole run against the simulator or for the browser engine.
inline constexpr int kRunPatienceMs = 60000;

/// True when the process's cookie store holds a cookie of that name (and value, when one is given).
bool storeHolds(const std::string& name, const std::string& value = {});

/// The program talking to the simulator, with its browser profile in `browserFolder` (by default one
/// of its own); the store's cookies start empty, and end with it.
class SimulatedProgram {
public:
    explicit SimulatedProgram(const market::MarketServer& server,
                              const QString& browserFolder = ownBrowserFolder());
    ~SimulatedProgram();
    SimulatedProgram(const SimulatedProgram&) = delete;
    SimulatedProgram& operator=(const SimulatedProgram&) = delete;

    /// Fills in the keyword and the page limit and clicks 采集 with the mouse.
    void start(const QString& keyword, const QString& pages = QStringLiteral("10")) const;

    QString log() const;
    QAbstractItemModel& table() const;
    QString cell(int row, int column) const;

    const Endpoints endpoints;
    Program program;
    MainWindow* const window;
};

/// The text a script run in the browser pane gives once it gives one (the page it reads may still be
/// loading); "" when none came within the patience of a run.
QString askPane(QWebEngineView& pane, const QString& script);

/// The widget of the browser pane that takes the mouse and the keys.
QWidget& paneInput(QWebEngineView& pane);

/// What a run could change in the window: what it shows, and how many of a worker's calls it carried out.
struct Screen {
    int rows = 0;
    QStringList cells; ///< row by row
    QString status;
    QString log;
    int width = 0;
    long servedCalls = 0; ///< a worker's calls carried out, the browser pane's address among them
    bool operator==(const Screen&) const = default;
};

/// The window's screen now.
Screen screenOf(const MainWindow& window);

/// The first part in which `after` differs from `before`, "" when none does.
QString screenChange(const Screen& before, const Screen& after);

/// Takes the place of the message box for its lifetime and records what would have been shown and
/// asked; a question gets `answer`.
class MessageRecorder {
public:
    MessageRecorder();
    ~MessageRecorder();
    MessageRecorder(const MessageRecorder&) = delete;
    MessageRecorder& operator=(const MessageRecorder&) = delete;

    QStringList captions;
    QStringList texts;
    /// The answers each question offered, in the order asked.
    QList<QStringList> questions;
    /// The answer every question gets; none set: its last answer, as Esc gives it.
    QString answer;
};

/// Takes the place of the file dialog for its lifetime, answering every question with `answer`.
class DialogAnswer {
public:
    explicit DialogAnswer(std::optional<SaveChoice> answer) {
        FileDialogComponent::setPresenter([this, answer](QWidget*) {
            ++questions;
            return answer;
        });
    }
    ~DialogAnswer() { FileDialogComponent::setPresenter({}); }
    DialogAnswer(const DialogAnswer&) = delete;
    DialogAnswer& operator=(const DialogAnswer&) = delete;

    int questions = 0;
};

/// A one-way flag between threads; waiting on it runs no event loop.
class Flag {
public:
    void raise();
    bool isRaised() const;
    /// True once raised, waiting at most `bound`.
    bool waitRaised(std::chrono::milliseconds bound = kPatience) const;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    bool raised_ = false;
};

/// True once a caller on another thread waits for a call through `bridge`, waiting at most `bound`
/// without running the event loop (so the call stays queued).
bool waitForWaitingCaller(const WindowBridge& bridge, std::chrono::milliseconds bound = kPatience);

/// Runs `body` on a new thread while this (UI) thread keeps serving the window; returns when it is done.
void runOnWorker(const std::function<void()>& body);

/// A loopback TCP port that takes connections and never answers them.
class SilentServer {
public:
    SilentServer();
    ~SilentServer();
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;

    /// The listening port on 127.0.0.1.
    int port() const { return port_; }

    /// True once a client has connected, waiting at most `bound`.
    bool waitForConnection(std::chrono::milliseconds bound = kPatience) const;

private:
    int socket_ = -1;
    int port_ = 0;
};

} // namespace velmora::test
