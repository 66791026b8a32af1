/*
 * Declares factories that each return a new Qt Test object for one subject of the program, owned
 * by the caller through unique_ptr; the declarations hold no state and need no order of calls.
 */
#pragma once

#include <QObject>

#include <memory>

namespace velmora::test {

// The Qt Test classes of this program, one per subject.
std::unique_ptr<QObject> makeMainWindowTest();
std::unique_ptr<QObject> makeControlOperationsTest();
std::unique_ptr<QObject> makeRunControlTest();
std::unique_ptr<QObject> makeActivityLogTest();
std::unique_ptr<QObject> makeShellPartsTest();
std::unique_ptr<QObject> makeSaveActionTest();
std::unique_ptr<QObject> makeResultTableTest();
std::unique_ptr<QObject> makeCollectionRunTest();
std::unique_ptr<QObject> makeStopDrillTest();
std::unique_ptr<QObject> makePaneProfileTest();
std::unique_ptr<QObject> makeHistoryViewTest();
std::unique_ptr<QObject> makeBrowserRunTest();

} // namespace velmora::test
