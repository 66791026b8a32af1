#include "app/paneProfile.h"

#include "collectors/userDirectories.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QWebEngineProfile>

namespace velmora {

namespace {

// The folder holds the sign-in: nobody but its owner may read it.
constexpr QFile::Permissions kOwnerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

} // namespace

QString defaultBrowserFolder() {
    // Without HOME the folder lies under the root folder, where Qt's home path has always put it.
    const auto directory = velmoraDirectory("XDG_DATA_HOME", ".local/share");
    return (directory ? QFile::decodeName(directory->c_str())
                      : QDir::rootPath() + QStringLiteral("/.local/share/velmora")) +
           QStringLiteral("/browser");
}

std::unique_ptr<QWebEngineProfile> makePaneProfile(const QString& folder) {
    QDir().mkpath(QFileInfo(folder).absolutePath());
    // Created with the mode it keeps, so it is never open to others even for a moment; one made
    // before, by hand or by an older program, is closed too.
    if (!QDir().mkdir(folder, kOwnerOnly)) {
        QFile::setPermissions(folder, kOwnerOnly);
    }
    auto profile = std::make_unique<QWebEngineProfile>(QStringLiteral("browser"));
    profile->setPersistentStoragePath(folder);
    // The pane shows a few pages a day; a cache on disk would only keep copies of them. Whatever the
    // engine caches all the same stays in the folder too.
    profile->setCachePath(folder + QStringLiteral("/cache"));
    profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    profile->setPersistentCookiesPolicy(QWebEngineProfile::AllowPersistentCookies);
    return profile;
}

} // namespace velmora
