#include "app/PageDriver.h"

#include "collectors/classifyAnswer.h"
#include "collectors/pageReadingJson.h"
#include "http/CancelToken.h"

#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWebChannel>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

#include <optional>
#include <utility>

namespace velmora {

namespace {

// How far the page's clock may lag behind the program's when it dates a navigation the program began.
constexpr std::chrono::milliseconds kClockSlack{20};

} // namespace

/// The page reader's way back to the driver, through the page's web channel in the reader's world:
/// what a document's reader is to do, and its report.
class ReaderHost : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    /// The read under way, as JSON ({"ticket":N,"map":{…}}); "" when none is, and the reader stays idle.
    QString setup;
    /// When the read's navigation began, in milliseconds since the epoch.
    qint64 loadedAt = 0;

    /// What the reader of a document whose navigation began at `timeOrigin` (ms since the epoch) is to
    /// do. A document that was there before the read's navigation began (a page still loading when the
    /// read came) is not the read's, and stays idle.
    Q_INVOKABLE QString begin(double timeOrigin) const {
        return timeOrigin >= double(loadedAt - kClockSlack.count()) ? setup : QString();
    }
    /// The reader's one report on its document.
    Q_INVOKABLE void report(const QString& json) { emit reported(json); }

signals:
    void reported(const QString& json);
};

namespace {

QString resourceText(const QString& name) {
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

/// A failed load, with the cause as a log line names it.
PageReading loadFailure(const QWebEngineLoadingInfo& info) {
    switch (info.errorDomain()) {
    case QWebEngineLoadingInfo::HttpStatusCodeDomain: {
        PageReading reading = endedAs(PageState::Failed, statusReason(info.errorCode()));
        reading.status = info.errorCode();
        return reading;
    }
    case QWebEngineLoadingInfo::NoErrorDomain:
    case QWebEngineLoadingInfo::InternalErrorDomain:
    case QWebEngineLoadingInfo::ConnectionErrorDomain:
    case QWebEngineLoadingInfo::CertificateErrorDomain:
    case QWebEngineLoadingInfo::HttpErrorDomain:
    case QWebEngineLoadingInfo::FtpErrorDomain:
    case QWebEngineLoadingInfo::DnsErrorDomain:
        break;
    }
    return endedAs(PageState::Failed, "连接失败");
}

} // namespace

PageDriver::PageDriver(QWebEnginePage& page, std::shared_ptr<DriverLink> link, QObject* parent)
    : QObject(parent), page_(page), host_(new ReaderHost(this)), channel_(new QWebChannel(this)),
      link_(std::move(link)) {
    {
        std::lock_guard lock(link_->mutex);
        link_->driver = this;
    }
    channel_->registerObject(QStringLiteral("velmoraReader"), host_);
    // The reader's world is not the page's: the page's scripts cannot see the reader nor its channel.
    page_.setWebChannel(channel_, QWebEngineScript::ApplicationWorld);
    QWebEngineScript reader;
    reader.setName(QStringLiteral("velmora-page-reader"));
    reader.setSourceCode(resourceText(QStringLiteral(":/qtwebchannel/qwebchannel.js")) +
                         resourceText(QStringLiteral(":/velmora/pageReader.js")));
    reader.setInjectionPoint(QWebEngineScript::DocumentReady);
    reader.setWorldId(QWebEngineScript::ApplicationWorld);
    reader.setRunsOnSubFrames(false);
    page_.scripts().insert(reader);

    limit_.setSingleShot(true);
    connect(&limit_, &QTimer::timeout, this, [this] { finish(endedAs(PageState::Failed, "超时")); });
    connect(host_, &ReaderHost::reported, this, &PageDriver::reported);
    connect(&page_, &QWebEnginePage::loadingChanged, this, &PageDriver::loadingChanged);
    connect(&page_, &QWebEnginePage::renderProcessTerminated, this, &PageDriver::crashed);
}

PageDriver::~PageDriver() {
    {
        std::lock_guard lock(link_->mutex);
        link_->driver = nullptr;
    }
    abandon();
    for (const QWebEngineScript& script : page_.scripts().find(QStringLiteral("velmora-page-reader"))) {
        page_.scripts().remove(script);
    }
    page_.setWebChannel(nullptr, QWebEngineScript::ApplicationWorld);
}

void PageDriver::read(const QString& address, const QString& readerJson, ReadDone done) {
    abandon();
    ++ticket_;
    done_ = std::move(done);
    host_->setup = QStringLiteral("{\"ticket\":%1,\"map\":%2}").arg(ticket_).arg(readerJson);
    // A navigation still under way (the pane's first page, say) could commit after this one began and
    // take its place: it is stopped first. A page that has loaded keeps fetching its pictures until
    // the next one takes its place.
    if (loading_) {
        page_.triggerAction(QWebEnginePage::Stop);
    }
    address_ = address;
    reloaded_ = false;
    emit readStarted();
    load();
}

void PageDriver::load() {
    host_->loadedAt = QDateTime::currentMSecsSinceEpoch();
    limit_.start(std::chrono::milliseconds(kPageLimit));
    page_.load(QUrl(address_));
}

void PageDriver::crashed() {
    if (!done_) {
        return;
    }
    // The engine starts a new render process for the next load: a page that crashed once is given
    // one more chance, a second crash means the pane cannot read it.
    if (!reloaded_) {
        reloaded_ = true;
        load();
        return;
    }
    finish(endedAs(PageState::Lost, "浏览器页面崩溃"));
}

void PageDriver::abandon() {
    if (done_) {
        page_.triggerAction(QWebEnginePage::Stop);
        finish(endedAs(PageState::Stopped));
    }
}

void PageDriver::html(std::function<void(QString)> done) {
    page_.toHtml([done = std::move(done)](const QString& html) { done(html); });
}

void PageDriver::reported(const QString& json) {
    // A report of a read given up, or of a document loaded after the read ended, is dropped.
    if (!done_ ||
        QJsonDocument::fromJson(json.toUtf8()).object().value(QStringLiteral("ticket")).toInt() != ticket_) {
        return;
    }
    std::optional<PageReading> reading = pageReadingFromJson(json.toStdString());
    finish(reading ? std::move(*reading)
                   : endedAs(PageState::MapError, "the page reader's report is unreadable"));
}

void PageDriver::loadingChanged(const QWebEngineLoadingInfo& info) {
    loading_ = info.status() == QWebEngineLoadingInfo::LoadStartedStatus;
    if (done_ && info.status() == QWebEngineLoadingInfo::LoadFailedStatus) {
        finish(loadFailure(info));
    }
}

void PageDriver::finish(PageReading reading) {
    limit_.stop();
    host_->setup.clear();
    if (reading.address.empty()) {
        reading.address = page_.url().toString().toStdString();
    }
    if (ReadDone done = std::exchange(done_, nullptr)) {
        done(std::move(reading));
    }
}

PaneReader::PaneReader(std::shared_ptr<DriverLink> link) : link_(std::move(link)) {}

bool PaneReader::post(std::function<void(PageDriver&)> call) {
    std::lock_guard lock(link_->mutex);
    if (PageDriver* driver = link_->driver) {
        return QMetaObject::invokeMethod(
            driver, [driver, call = std::move(call)] { call(*driver); }, Qt::QueuedConnection);
    }
    if (link_->home == nullptr) {
        return false;
    }
    // The starter is looked up again on the home's thread: the program may have gone meanwhile.
    return QMetaObject::invokeMethod(
        link_->home,
        [link = link_, call = std::move(call)] {
            std::function<PageDriver*()> start;
            {
                std::lock_guard lock(link->mutex);
                start = link->start;
            }
            if (PageDriver* driver = start ? start() : nullptr) {
                call(*driver);
            }
        },
        Qt::QueuedConnection);
}

namespace {

/// What a call carried to the driver brings back to the thread that waits for it.
template <typename Value> struct Awaited {
    std::mutex mutex;
    bool started = false; ///< the driver took the call up
    std::optional<Value> value;
};

} // namespace

PageReading PaneReader::read(const std::string& address, const std::string& readerJson) {
    std::shared_ptr<CancelToken> token = currentCancelToken();
    if (!token) {
        token = std::make_shared<CancelToken>();
    }
    const auto result = std::make_shared<Awaited<PageReading>>();
    const bool posted = post([address, readerJson, token, result](PageDriver& driver) {
        // A stop may come before the driver gets to it: a stopped run loads nothing more.
        if (token->isCancelled()) {
            return;
        }
        {
            std::lock_guard lock(result->mutex);
            result->started = true;
        }
        driver.read(QString::fromStdString(address), QString::fromStdString(readerJson),
                    [token, result](PageReading reading) {
                        {
                            std::lock_guard lock(result->mutex);
                            result->value = std::move(reading);
                        }
                        token->wake();
                    });
    });
    if (!posted) {
        return endedAs(PageState::Stopped);
    }
    // The driver ends every read by kPageLimit; the wait's own bound only guards against a driver
    // that went away meanwhile.
    const auto deadline = std::chrono::steady_clock::now() + 2 * kPageLimit;
    const bool stopped = token->waitUntil(deadline, [&] {
        std::lock_guard lock(result->mutex);
        return result->value.has_value();
    });
    std::lock_guard lock(result->mutex);
    if (stopped || !result->value) {
        // Only this read is given up: a later one has ended it already.
        post([result](PageDriver& driver) {
            std::unique_lock lock(result->mutex);
            if (result->started && !result->value) {
                lock.unlock();
                driver.abandon();
            }
        });
        return endedAs(stopped ? PageState::Stopped : PageState::Failed, stopped ? "" : "超时");
    }
    return std::move(*result->value);
}

std::string PaneReader::pageHtml() {
    std::shared_ptr<CancelToken> token = currentCancelToken();
    if (!token) {
        token = std::make_shared<CancelToken>();
    }
    const auto result = std::make_shared<Awaited<std::string>>();
    const bool posted = post([token, result](PageDriver& driver) {
        driver.html([token, result](const QString& html) {
            {
                std::lock_guard lock(result->mutex);
                result->value = html.toStdString();
            }
            token->wake();
        });
    });
    if (!posted || token->waitUntil(std::chrono::steady_clock::now() + kPageLimit, [&] {
            std::lock_guard lock(result->mutex);
            return result->value.has_value();
        })) {
        return {};
    }
    std::lock_guard lock(result->mutex);
    return result->value.value_or("");
}

} // namespace velmora

#include "PageDriver.moc"
