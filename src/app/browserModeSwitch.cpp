/*
 * Builds the browser-mode tick box at a fixed place, with its object name, caption and tooltip,
 * parented to the window.
 */
#include "app/browserModeSwitch.h"

#include <QCheckBox>

namespace velmora {

QCheckBox* browserModeSwitch(QWidget* window) {
    auto* control = new QCheckBox(window);
    control->setObjectName(QStringLiteral("选择框_浏览器采集"));
    control->setGeometry(8, 570, 100, 20);
    control->setText(QStringLiteral("浏览器采集"));
    control->setToolTip(QStringLiteral("在右侧浏览器中打开搜索页，用您自己的登录状态读取页面上显示的商品"));
    return control;
}

} // namespace velmora
