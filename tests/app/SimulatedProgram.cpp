#include "SimulatedProgram.h"

#include "http/CookieStore.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <algorithm>

namespace velmora::test {

namespace {

/// Empties the process's cookie store, before a program's bridge starts following it.
Endpoints withCookiesCleared(Endpoints endpoints) {
    CookieStore::shared().clear();
    return endpoints;
}

/// Runs `script` in the pane until it answers a text that is not empty (the page it reads may still be
/// loading); that text, or "" when it never comes.
QString askPane(QWebEngineView& pane, const QString& script) {
    // Shared with the script's answer, which may come after a timed-out wait.
    const auto answer = std::make_shared<QString>();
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
            return !answer->isEmpty();
        },
        kRunPatienceMs);
    return answered ? *answer : QString();
}

// The slider's handle and the right end of its track, in the page's pixels: "x,y,endX", or "" while the
// check page is not there.
const QString kSliderScript = QStringLiteral(
    "(function() { var h = document.getElementById('nc_1_n1z'), t = document.getElementById('nc_1_n1t');"
    " if (!h || !t || document.readyState !== 'complete') return '';"
    " var a = h.getBoundingClientRect(), b = t.getBoundingClientRect();"
    " return [a.left + a.width / 2, a.top + a.height / 2, b.right - a.width / 2].join(','); })()");

QWidget* paneInput(QWebEngineView& pane) {
    return pane.focusProxy() != nullptr ? pane.focusProxy() : &pane;
}

} // namespace

QWebEngineCookieStore& paneCookies(const MainWindow& window) {
    return *window.超文本浏览框1->page()->profile()->cookieStore();
}

std::string linkCell(const std::string& address) {
    return address.starts_with("http") ? address : "http:" + address;
}

bool storeHolds(const std::string& name, const std::string& value) {
    const std::vector<Cookie> cookies = CookieStore::shared().list();
    return std::any_of(cookies.begin(), cookies.end(), [&](const Cookie& cookie) {
        return cookie.name == name && (value.empty() || cookie.value == value);
    });
}

SimulatedProgram::SimulatedProgram(const market::MarketServer& server)
    : endpoints(withCookiesCleared(Endpoints::simulator(server.domain()))), program(endpoints),
      window(&program.window()) {
    window->showCentred();
}

SimulatedProgram::~SimulatedProgram() {
    program.shutdown(kPatience);
    CookieStore::shared().clear();
}

void SimulatedProgram::start(const QString& keyword, const QString& pages) const {
    window->findChild<QLineEdit*>(QStringLiteral("编辑框_关键字"))->setText(keyword);
    window->findChild<QLineEdit*>(QStringLiteral("编辑框1页数"))->setText(pages);
    QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("按钮_开始_结束")), Qt::LeftButton);
}

QString SimulatedProgram::log() const {
    return window->编辑框2shop->toPlainText();
}

QAbstractItemModel& SimulatedProgram::table() const {
    return *window->超级列表框2shop->model();
}

QString SimulatedProgram::cell(int row, int column) const {
    return table().index(row, column).data().toString();
}

bool PaneScript::succeeded() {
    if (!state_->pending && !state_->done) {
        state_->pending = true;
        page_.runJavaScript(script_, [state = state_](const QVariant& result) {
            state->pending = false;
            state->done = result.toBool();
        });
    }
    return state_->done;
}

QString signInScript(const QString& at) {
    return QStringLiteral(
               "(function() { if (location.href.indexOf('%1') < 0) return false;"
               " var name = document.getElementsByName('TPL_username')[0];"
               " if (!name) return false; name.value = 'tester'; name.form.submit(); return true; })()")
        .arg(at);
}

bool dragSliderInPane(QWebEngineView& pane) {
    const QString where = askPane(pane, kSliderScript);
    if (where.isEmpty()) {
        return false;
    }
    const QStringList parts = where.split(QLatin1Char(','));
    const QPoint from(qRound(parts[0].toDouble()), qRound(parts[1].toDouble()));
    const int to = qRound(parts[2].toDouble()) + 5;
    QWidget* input = paneInput(pane);
    QTest::mouseMove(input, from);
    QTest::mousePress(input, Qt::LeftButton, {}, from);
    for (int x = from.x(); x < to; x += 20) {
        QTest::mouseMove(input, QPoint(x, from.y()));
        QTest::qWait(10);
    }
    QTest::mouseMove(input, QPoint(to, from.y()));
    QTest::mouseRelease(input, Qt::LeftButton, {}, QPoint(to, from.y()));
    return true;
}

std::optional<QPoint> elementInPane(QWebEngineView& pane, const QString& selector) {
    const QString where =
        askPane(pane, QStringLiteral("(function() { var e = document.querySelector('%1');"
                                     " if (!e || document.readyState !== 'complete') return '';"
                                     " var r = e.getBoundingClientRect(); return [r.left + r.width / 2, "
                                     "r.top + r.height / 2].join(','); })()")
                          .arg(selector));
    if (where.isEmpty()) {
        return std::nullopt;
    }
    const QStringList parts = where.split(QLatin1Char(','));
    return QPoint(qRound(parts[0].toDouble()), qRound(parts[1].toDouble()));
}

} // namespace velmora::test
