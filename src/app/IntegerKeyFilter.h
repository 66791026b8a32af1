#pragma once

#include <QObject>

class QLineEdit;

namespace velmora {

/// Lets an edit box take only digits and "-" from the user. Typed keys of other characters are
/// refused, control keys (Backspace, arrows, Ctrl shortcuts) pass; text pasted or dropped into the
/// box keeps only its digits and "-". Text the program sets is left as it is.
class IntegerKeyFilter : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    /// Holds `box` to the rule for as long as both exist.
    void guard(QLineEdit& box);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace velmora
