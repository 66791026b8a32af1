/*
 * Keeps the window's few settings in one INI file in the user's scope. A new QSettings is opened
 * for every read or write, so no object is held across calls or threads. Each setting has a key, a
 * getter with its default and a setter.
 */
#include "app/windowSettings.h"

namespace velmora {

namespace {

const QString kRecordRunsKey = QStringLiteral("history/recordRuns");
const QString kWindowSizeKey = QStringLiteral("window/size");
const QString kSaveFolderKey = QStringLiteral("save/folder");

} // namespace

QSettings windowSettings() {
    // Beside the program's other folders ($XDG_DATA_HOME/velmora, $XDG_STATE_HOME/velmora), and
    // independent of the application's name, which also places the browser engine's files.
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("velmora"),
                     QStringLiteral("velmora"));
}

bool recordsRuns() {
    return windowSettings().value(kRecordRunsKey, true).toBool();
}

void setRecordsRuns(bool on) {
    windowSettings().setValue(kRecordRunsKey, on);
}

std::optional<QSize> chosenWindowSize() {
    const QSize size = windowSettings().value(kWindowSizeKey).toSize();
    // An absent or unreadable value converts to an invalid QSize, and a stored size such as 0 x
    // 300 is empty. Both read as no chosen size.
    return size.isValid() && !size.isEmpty() ? std::optional(size) : std::nullopt;
}

void setChosenWindowSize(std::optional<QSize> size) {
    if (size) {
        windowSettings().setValue(kWindowSizeKey, *size);
    } else {
        windowSettings().remove(kWindowSizeKey);
    }
}

QString lastSaveFolder() {
    return windowSettings().value(kSaveFolderKey).toString();
}

void setLastSaveFolder(const QString& folder) {
    windowSettings().setValue(kSaveFolderKey, folder);
}

} // namespace velmora
