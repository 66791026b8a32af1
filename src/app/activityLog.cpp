/*
 * Writes a message to the activity log as one stamped line ended by "\r\n".
 */
#include "app/activityLog.h"

#include "app/ControlOperations.h"
#include "collectors/logLine.h"

namespace velmora {

void logMessage(ControlOperations& operations, const Text& message) {
    operations.appendLog(logLine(message) + "\r\n");
}

} // namespace velmora
