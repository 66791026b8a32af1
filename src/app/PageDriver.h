#pragma once

#include "collectors/BrowserPane.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <mutex>

class QWebChannel;
class QWebEnginePage;
class QWebEngineLoadingInfo;

namespace velmora {

class ReaderHost;
class PageDriver;

/// How other threads reach a driver: the driver forgets itself here as it goes, so a call can never
/// reach a driver that is gone.
struct DriverLink {
    std::mutex mutex;
    PageDriver* driver = nullptr;
    /// Where a driver that is not there yet is started: `start`, called on `home`'s thread, makes it
    /// (the engine starts when the pane is first needed) and returns it, or none.
    QObject* home = nullptr;
    std::function<PageDriver*()> start;
};

/// Drives one browser page for browser mode: loads an address, lets the page run its own scripts and
/// hands over what the page reader (pageReader.js, in an isolated world of every page the page shows)
/// reports once the page has settled, a load failure, or kPageLimit passing. The page object is reused
/// for every read. UI thread only.
class PageDriver : public QObject {
    Q_OBJECT
public:
    using ReadDone = std::function<void(PageReading)>;

    /// Installs the reader in `page`, which must outlive the driver; other threads reach the driver
    /// through `link`.
    explicit PageDriver(QWebEnginePage& page,
                        std::shared_ptr<DriverLink> link = std::make_shared<DriverLink>(),
                        QObject* parent = nullptr);
    ~PageDriver() override;

    /// Loads `address` and calls `done` once with what the page came to; a read still under way is
    /// given up (its `done` gets a Stopped reading).
    void read(const QString& address, const QString& readerJson, ReadDone done);

    /// Gives up the read under way, if any: its `done` gets a Stopped reading, and whatever the page
    /// still reports is dropped.
    void abandon();

    /// Calls `done` with the HTML of the page shown now (its DOM as it stands).
    void html(std::function<void(QString)> done);

    /// How other threads reach this driver.
    const std::shared_ptr<DriverLink>& link() const { return link_; }

signals:
    /// A read has begun: the page now loads the pages a run asks for.
    void readStarted();

private:
    void reported(const QString& json);
    void loadingChanged(const QWebEngineLoadingInfo& info);
    /// Loads the read's address afresh, under a new time limit.
    void load();
    /// The page's render process ended while a read was under way.
    void crashed();
    void finish(PageReading reading);

    QWebEnginePage& page_;
    ReaderHost* const host_;
    QWebChannel* const channel_;
    QTimer limit_;
    int ticket_ = 0;
    bool loading_ = false; ///< a navigation of the page is under way
    ReadDone done_;
    QString address_;
    bool reloaded_ = false; ///< the read's page crashed once and was loaded again
    const std::shared_ptr<DriverLink> link_;
};

/// The pane as a worker thread's collector uses it: each call is carried to the driver on its thread
/// and waited for on the calling thread's cancel token, so a stop ends it at once.
class PaneReader : public BrowserPane {
public:
    /// Reads through the driver `link` leads to, which lives on another thread; once it is gone every
    /// read fails.
    explicit PaneReader(std::shared_ptr<DriverLink> link);

    PageReading read(const std::string& address, const std::string& readerJson) override;
    std::string pageHtml() override;

private:
    /// Runs `call` with the driver on its thread; false when the driver is gone.
    bool post(std::function<void(PageDriver&)> call);

    std::shared_ptr<DriverLink> link_;
};

} // namespace velmora
