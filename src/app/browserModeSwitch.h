#pragma once

class QCheckBox;
class QWidget;

namespace velmora {

/// The switch of browser mode, 浏览器采集, in the strip under the log: ticked, a keyword run reads the
/// search in the browser pane instead of fetching its pages.
QCheckBox* browserModeSwitch(QWidget* window);

} // namespace velmora
