#include "app/helperProcess.h"

#include "app/BrowserPage.h"
#include "app/CookieBridge.h"
#include "app/PageDriver.h"
#include "app/browserEngine.h"
#include "collectors/helperProtocol.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QSocketNotifier>
#include <QTimer>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string_view>
#include <utility>
#include <variant>

#include <unistd.h>

namespace velmora {

namespace {

// How long the helper waits for the engine to say it holds the cookies it was given.
constexpr std::chrono::seconds kCookiesBound{10};
// The page's size: a window's, so a page lays out and renders its cards as it does for a person.
constexpr QSize kPageSize{1280, 1600};

/// Takes the requests on standard input and answers them on standard output.
class HelperService : public QObject {
public:
    HelperService(PageDriver& driver, QWebEngineCookieStore& cookies)
        : driver_(driver), cookies_(cookies), input_(STDIN_FILENO, QSocketNotifier::Read) {
        connect(&input_, &QSocketNotifier::activated, this, [this] { readInput(); });
        connect(&cookies_, &QWebEngineCookieStore::cookieAdded, this, [this](const QNetworkCookie& cookie) {
            awaitedCookies_.removeIf([&](const QNetworkCookie& awaited) {
                return awaited.name() == cookie.name() && awaited.value() == cookie.value();
            });
            if (awaitedCookies_.isEmpty()) {
                cookiesSet();
            }
        });
        cookiesBound_.setSingleShot(true);
        connect(&cookiesBound_, &QTimer::timeout, this, [this] { cookiesSet(); });
    }

private:
    void readInput() {
        char chunk[65536];
        const ssize_t got = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (got <= 0) {
            input_.setEnabled(false);
            QCoreApplication::quit();
            return;
        }
        buffer_.append(chunk, got);
        for (qsizetype end = buffer_.indexOf('\n'); end >= 0; end = buffer_.indexOf('\n')) {
            const auto request = parseHelperRequest(std::string_view(buffer_.constData(), std::size_t(end)));
            buffer_.remove(0, end + 1);
            // A line that is no request is left unanswered: no request of the client's is waiting for it.
            if (request) {
                handle(*request);
            }
        }
    }

    void handle(const HelperRequest& request) {
        const std::int64_t id = request.id;
        if (const auto* read = std::get_if<ReadPage>(&request.body)) {
            driver_.read(QString::fromStdString(read->address), QString::fromStdString(read->readerJson),
                         [id](PageReading reading) {
                             answer({id, std::move(reading)});
                         });
        } else if (std::holds_alternative<AbandonRead>(request.body)) {
            driver_.abandon();
        } else if (std::holds_alternative<AskHtml>(request.body)) {
            driver_.html([id](const QString& html) { answer({id, PageHtml{html.toStdString()}}); });
        } else if (const auto* set = std::get_if<SetCookies>(&request.body)) {
            cookiesId_ = id;
            for (const Cookie& cookie : set->cookies) {
                const QNetworkCookie shown = toNetworkCookie(cookie);
                awaitedCookies_.append(shown);
                cookies_.setCookie(shown, cookieOrigin(cookie));
            }
            if (awaitedCookies_.isEmpty()) {
                cookiesSet();
            } else {
                cookiesBound_.start(std::chrono::milliseconds(kCookiesBound));
            }
        }
    }

    void cookiesSet() {
        cookiesBound_.stop();
        awaitedCookies_.clear();
        if (cookiesId_ >= 0) {
            answer({std::exchange(cookiesId_, -1), CookiesSet{}});
        }
    }

    static void answer(const HelperAnswer& message) {
        const std::string line = helperAnswerLine(message);
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fflush(stdout);
    }

    PageDriver& driver_;
    QWebEngineCookieStore& cookies_;
    QSocketNotifier input_;
    QByteArray buffer_;
    QList<QNetworkCookie> awaitedCookies_;
    QTimer cookiesBound_;
    std::int64_t cookiesId_ = -1;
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
    auto* page = new BrowserPage(&profile, &view);
    view.setPage(page);
    view.resize(kPageSize);
    view.show();
    PageDriver driver(*page);
    HelperService service(driver, *profile.cookieStore());
    return QApplication::exec();
}

} // namespace velmora
