#pragma once

#include "AppFixture.h"
#include "app/Program.h"
#include "collectors/Endpoints.h"
#include "market/MarketServer.h"

#include <QAbstractItemModel>
#include <QString>

#include <memory>
#include <string>

class QWebEngineCookieStore;
class QWebEnginePage;
class QWebEngineView;

namespace velmora::test {

/// How long a test waits for a whole run against the simulator or for the browser engine.
inline constexpr int kRunPatienceMs = 60000;

/// The cookie store of the window's browser pane.
QWebEngineCookieStore& paneCookies(const MainWindow& window);

/// The link cell of an item address: "http:" before an address without a scheme.
std::string linkCell(const std::string& address);

/// True when the process's cookie store holds a cookie of that name (and value, when given).
bool storeHolds(const std::string& name, const std::string& value = {});

/// The program talking to the simulator; its pane has a profile of its own, and the store's cookies
/// start empty.
class SimulatedProgram {
public:
    explicit SimulatedProgram(const market::MarketServer& server);
    ~SimulatedProgram();
    SimulatedProgram(const SimulatedProgram&) = delete;
    SimulatedProgram& operator=(const SimulatedProgram&) = delete;

    /// Types the keyword and the page limit and clicks 采集.
    void start(const QString& keyword, const QString& pages = QStringLiteral("10")) const;

    QString log() const;
    QAbstractItemModel& table() const;
    QString cell(int row, int column) const;

    const Endpoints endpoints;
    Program program;
    MainWindow* const window;
};

/// Runs a script in the pane until it reports true: the page it needs may still be loading.
class PaneScript {
public:
    PaneScript(QWebEnginePage& page, QString script) : page_(page), script_(std::move(script)) {}

    /// Starts one more try when none is under way; true once a try reported true.
    bool succeeded();

private:
    struct State {
        bool pending = false;
        bool done = false;
    };
    QWebEnginePage& page_;
    QString script_;
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

/// Fills the simulator's sign-in form as a user would and sends it, once the pane shows the form at an
/// address holding `at`: the page before may still be there.
QString signInScript(const QString& at);

/// Drags the slider of the check page the pane shows to its right end with the mouse, as a person
/// does: press on the handle, move in steps, release. Reading where the handle is is the only script.
bool dragSliderInPane(QWebEngineView& pane);

/// Where the element `selector` finds sits in the pane's page, once the page shows it: its middle,
/// in the page's pixels; none when it never shows.
std::optional<QPoint> elementInPane(QWebEngineView& pane, const QString& selector);

} // namespace velmora::test
