/*
 * Runs a headless browser helper: a web engine view on the off-screen platform with a fresh
 * profile, driven by PageDriver. HelperService reads newline-ended JSON requests from standard
 * input and writes one JSON answer a line to standard output, each answer carrying its request's
 * id. Read and html requests go to the driver and are answered from its callbacks. Cookie requests
 * set each cookie in the store and are answered once every cookie is reported added, or after a
 * ten-second bound. The end of input quits the event loop.
 */
#include "app/browserHelper.h"

#include "app/BrowserPage.h"
#include "app/CookieBridge.h"
#include "app/PageDriver.h"
#include "app/browserEngine.h"
#include "collectors/pageReadingJson.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QSocketNotifier>
#include <QTimer>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <cstdio>
#include <memory>

#include <unistd.h>

namespace velmora {

namespace {

// How long the helper waits for the engine to say it holds the cookies it was given.
constexpr std::chrono::seconds kCookiesBound{10};
// The page's size: a window's, so a page lays out and renders its cards as it does for a person.
constexpr QSize kPageSize{1280, 1600};

Text bytesOf(const QJsonValue& value) {
    // A missing or non-string value gives empty bytes.
    const QByteArray bytes = value.toString().toUtf8();
    return Text(bytes.constData(), std::size_t(bytes.size()));
}

Cookie cookieOf(const QJsonObject& object) {
    Cookie cookie;
    cookie.domain = bytesOf(object.value(QStringLiteral("domain")));
    cookie.includeSubdomains = object.value(QStringLiteral("includeSubdomains")).toBool();
    cookie.path = bytesOf(object.value(QStringLiteral("path")));
    cookie.secure = object.value(QStringLiteral("secure")).toBool();
    cookie.httpOnly = object.value(QStringLiteral("httpOnly")).toBool();
    // A fractional expiry is truncated, and a missing one gives 0.
    cookie.expires = qint64(object.value(QStringLiteral("expires")).toDouble());
    cookie.name = bytesOf(object.value(QStringLiteral("name")));
    cookie.value = bytesOf(object.value(QStringLiteral("value")));
    return cookie;
}

/// Takes the requests on standard input and answers them on standard output.
class HelperService : public QObject {
public:
    HelperService(PageDriver& driver, QWebEngineCookieStore& cookies)
        : driver_(driver), cookies_(cookies), input_(STDIN_FILENO, QSocketNotifier::Read) {
        connect(&input_, &QSocketNotifier::activated, this, [this] { readInput(); });
        connect(&cookies_, &QWebEngineCookieStore::cookieAdded, this, [this](const QNetworkCookie& cookie) {
            // An arrived cookie is matched by name and value alone; its domain and path are not
            // compared.
            awaitedCookies_.removeIf([&](const QNetworkCookie& awaited) {
                return awaited.name() == cookie.name() && awaited.value() == cookie.value();
            });
            if (awaitedCookies_.isEmpty()) {
                cookiesSet();
            }
        });
        // Single shot: the bound answers a cookies request at most once.
        cookiesBound_.setSingleShot(true);
        connect(&cookiesBound_, &QTimer::timeout, this, [this] { cookiesSet(); });
    }

private:
    void readInput() {
        char chunk[65536];
        // One read per notification, at most 64 KiB, so a long line may arrive over several reads.
        const ssize_t got = ::read(STDIN_FILENO, chunk, sizeof chunk);
        // Zero means the end of input and negative means an error; the notifier is disabled so
        // that it stops firing, and the loop quits.
        if (got <= 0) {
            input_.setEnabled(false);
            QCoreApplication::quit();
            return;
        }
        buffer_.append(chunk, got);
        // Only complete lines are handled, and an unfinished tail stays in buffer_: after reading
        // {"id":1}\n{"i, the first line is handled and {"i is kept.
        for (qsizetype end = buffer_.indexOf('\n'); end >= 0; end = buffer_.indexOf('\n')) {
            const QByteArray line = buffer_.left(end);
            buffer_.remove(0, end + 1);
            // A line that is not JSON gives an empty object, which matches no request key, so
            // nothing is answered.
            handle(QJsonDocument::fromJson(line).object());
        }
    }

    void handle(const QJsonObject& request) {
        // The id arrives as a JSON number and is truncated to an integer; a missing id gives 0.
        const qint64 id = qint64(request.value(QStringLiteral("id")).toDouble());
        if (request.contains(QStringLiteral("read"))) {
            // The reader object is passed on to the driver as compact JSON text.
            const QByteArray reader = QJsonDocument(request.value(QStringLiteral("reader")).toObject())
                                          .toJson(QJsonDocument::Compact);
            driver_.read(
                request.value(QStringLiteral("read")).toString(), QString::fromUtf8(reader),
                [this, id](PageReading reading) { answer(id, "\"reading\":" + pageReadingJson(reading)); });
        } else if (request.contains(QStringLiteral("abandon"))) {
            driver_.abandon();
        } else if (request.contains(QStringLiteral("html"))) {
            driver_.html([this, id](const QString& html) {
                const QByteArray text =
                    QJsonDocument(QJsonObject{{QStringLiteral("html"), html}}).toJson(QJsonDocument::Compact);
                // The outer braces are cut off so that the pair can be spliced into the answer:
                // {"html":"<p>"} becomes "html":"<p>".
                answer(id, text.mid(1, text.size() - 2).toStdString());
            });
        } else if (request.contains(QStringLiteral("cookies"))) {
            // cookiesSet answers whichever id is stored here when it runs.
            cookiesId_ = id;
            for (const QJsonValue& value : request.value(QStringLiteral("cookies")).toArray()) {
                const Cookie cookie = cookieOf(value.toObject());
                const QNetworkCookie shown = toNetworkCookie(cookie);
                awaitedCookies_.append(shown);
                cookies_.setCookie(shown, cookieOrigin(cookie));
            }
            // An empty cookie list is answered at once.
            if (awaitedCookies_.isEmpty()) {
                cookiesSet();
            } else {
                // If the engine never reports every cookie, the timeout still answers.
                cookiesBound_.start(std::chrono::milliseconds(kCookiesBound));
            }
        }
    }

    // Reached when the last awaited cookie arrives, on timeout, or on an empty list. Resetting
    // cookiesId_ to -1 makes the answer go out once, so a later call sends nothing.
    void cookiesSet() {
        cookiesBound_.stop();
        awaitedCookies_.clear();
        if (cookiesId_ >= 0) {
            answer(std::exchange(cookiesId_, -1), "\"cookies\":\"set\"");
        }
    }

    static void answer(qint64 id, const std::string& body) {
        // Every answer is one line, flushed at once so that the reader does not wait on stdout's
        // buffer.
        const std::string line = "{\"id\":" + std::to_string(id) + "," + body + "}\n";
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fflush(stdout);
    }

    PageDriver& driver_;
    QWebEngineCookieStore& cookies_;
    QSocketNotifier input_;
    QByteArray buffer_;
    QList<QNetworkCookie> awaitedCookies_;
    QTimer cookiesBound_;
    qint64 cookiesId_ = -1;
};

} // namespace

int runBrowserHelper(int argc, char* argv[]) {
    // Nothing of the helper is shown: its page is drawn off screen.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    prepareBrowserEngine();
    QApplication application(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));

    // Off the record: a run starts from the cookies it is given, never from an earlier run's.
    QWebEngineProfile profile;
    QWebEngineView view;
    // The page is parented to the view, and the view is declared after the profile, so the page is
    // deleted before its profile.
    auto* page = new BrowserPage(&profile, &view);
    view.setPage(page);
    view.resize(kPageSize);
    // The view is shown so that the page lays out and renders at kPageSize, even though it is off
    // screen.
    view.show();
    PageDriver driver(*page);
    HelperService service(driver, *profile.cookieStore());
    // Runs until readInput quits at the end of input.
    return QApplication::exec();
}

} // namespace velmora
