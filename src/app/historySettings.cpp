#include "app/historySettings.h"

#include <QSettings>

namespace velmora {

namespace {

const QString kRecordRunsKey = QStringLiteral("history/recordRuns");

/// The window's settings file; opened where it is needed, since QSettings objects are not shared
/// between threads and a run reads the setting on its worker thread.
QSettings settings() {
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("velmora"),
                     QStringLiteral("velmora"));
}

} // namespace

bool recordsRuns() {
    return settings().value(kRecordRunsKey, true).toBool();
}

void setRecordsRuns(bool on) {
    settings().setValue(kRecordRunsKey, on);
}

} // namespace velmora
