/*
 * Carries each window operation to the UI thread through the bridge, together with the run's
 * token. Each method wraps its work in a lambda over WindowControls and hands it to call. Results
 * come back through locals captured by reference, which holds only because a call returns after
 * the operation has run. A dropped call leaves those locals at their first values, which is why
 * each starts as empty, false or 0.
 */
#include "app/ControlOperations.h"

#include "app/MessageBox.h"
#include "app/qtText.h"

#include <utility>

namespace velmora {

ControlOperations::ControlOperations(std::shared_ptr<WindowBridge> bridge,
                                     std::shared_ptr<const CancelToken> token)
    : bridge_(std::move(bridge)), token_(std::move(token)) {}

void ControlOperations::call(const std::function<void(WindowControls&)>& operation) {
    bridge_->call(operation, token_);
}

Text ControlOperations::readText(RunInput input) {
    // Stays empty when the call is dropped, which is the "" answer.
    QString text;
    call([&](WindowControls& window) { text = window.inputText(input); });
    return toText(text);
}

bool ControlOperations::isTicked(RunSwitch box) {
    // A dropped call leaves false here.
    bool ticked = false;
    call([&](WindowControls& window) { ticked = window.isTicked(box); });
    return ticked;
}

void ControlOperations::setEnabled(RunInput input, bool enabled) {
    call([input, enabled](WindowControls& window) { window.setInputEnabled(input, enabled); });
}

void ControlOperations::setEnabled(RunSwitch box, bool enabled) {
    call([box, enabled](WindowControls& window) { window.setSwitchEnabled(box, enabled); });
}

Text ControlOperations::readCaption(WindowButton button) {
    QString caption;
    call([&](WindowControls& window) { caption = window.caption(button); });
    return toText(caption);
}

void ControlOperations::setCaption(WindowButton button, const Text& caption) {
    // Converted on the calling thread, so the UI-thread lambda only reads a ready QString.
    const QString converted = toQString(caption);
    call([&](WindowControls& window) { window.setCaption(button, converted); });
}

Text ControlOperations::readLog() {
    QString text;
    call([&](WindowControls& window) { text = window.logText(); });
    // The log holds lines ended by "\n", and each becomes "\r\n": "a\nb" reads back as "a\r\nb".
    return toText(text.replace(u'\n', QStringLiteral("\r\n")));
}

void ControlOperations::appendLog(const Text& text) {
    const QString converted = toQString(text);
    call([&](WindowControls& window) { window.appendLog(converted); });
}

void ControlOperations::showMessage(const Text& text) {
    const QString converted = toQString(text);
    // The box is shown inside the UI-thread call, so the caller waits until it is closed; the
    // window itself is not used.
    call([&](WindowControls&) { MessageBox::show(MessageBox::kCaption, converted); });
}

void ControlOperations::clearRows() {
    call([](WindowControls& window) { window.clearRows(); });
}

int ControlOperations::rowCount() {
    // A dropped call reports 0 rows.
    int rows = 0;
    call([&](WindowControls& window) { rows = window.rowCount(); });
    return rows;
}

int ControlOperations::appendRow(const Text& number) {
    const QString converted = toQString(number);
    // A dropped call reports row 0.
    int row = 0;
    call([&](WindowControls& window) { row = window.appendRow(converted); });
    return row;
}

void ControlOperations::setCell(int row, int column, const Text& text) {
    const QString converted = toQString(text);
    call([&](WindowControls& window) { window.setCell(row, column, converted); });
}

void ControlOperations::setStatusText(const Text& text) {
    const QString converted = toQString(text);
    call([&](WindowControls& window) { window.setStatusText(converted); });
}

void ControlOperations::setBrowserAddress(const Text& address) {
    const QString converted = toQString(address);
    call([&](WindowControls& window) { window.setBrowserAddress(converted); });
}

void ControlOperations::setWindowWidth(int width) {
    // The width is captured by value, like the other calls that pass only plain values.
    call([width](WindowControls& window) { window.setWindowWidth(width); });
}

} // namespace velmora
