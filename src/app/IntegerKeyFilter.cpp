#include "app/IntegerKeyFilter.h"

#include <QKeyEvent>
#include <QLineEdit>

#include <algorithm>

namespace velmora {

namespace {

bool isTaken(QChar character) {
    return character == u'-' || (character >= u'0' && character <= u'9');
}

bool isRefusedKey(QChar typed) {
    return typed.unicode() >= 32 && !isTaken(typed);
}

/// Takes out of an edit what the user could not have typed, keeping the caret after what it followed.
void dropRefused(QLineEdit& box, const QString& edited) {
    if (std::all_of(edited.begin(), edited.end(), isTaken)) {
        return;
    }
    QString kept;
    int caret = 0;
    for (qsizetype at = 0; at < edited.size(); ++at) {
        if (isTaken(edited[at])) {
            kept += edited[at];
            caret += at < box.cursorPosition() ? 1 : 0;
        }
    }
    box.setText(kept);
    box.setCursorPosition(caret);
}

} // namespace

void IntegerKeyFilter::guard(QLineEdit& box) {
    box.installEventFilter(this);
    // Input methods would bring in characters that no key press announces.
    box.setAttribute(Qt::WA_InputMethodEnabled, false);
    // Pasting (keys, context menu) and dropping change the text without a key of each character;
    // textEdited reports every change the user made, and none the program made.
    connect(&box, &QLineEdit::textEdited, this, [&box](const QString& edited) { dropRefused(box, edited); });
}

bool IntegerKeyFilter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // A key held with Ctrl or Meta is a shortcut (Ctrl+V pastes), never a typed character, even
        // where the event carries the letter as its text.
        const bool shortcut = (key->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) != 0;
        const QString typed = key->text();
        if (!shortcut && std::any_of(typed.begin(), typed.end(), isRefusedKey)) {
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace velmora
