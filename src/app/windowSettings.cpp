#include "app/windowSettings.h"

namespace velmora {

namespace {

const QString kRecordRunsKey = QStringLiteral("history/recordRuns");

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

} // namespace velmora
