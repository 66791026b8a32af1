/*
 * Shows a program-wide modal message box or a question box, unless a replacement set through
 * setPresenter or setAsker is held, in which case each call goes to that replacement instead. The
 * replacements live in function-local statics and are checked anew on every call, so clearing one
 * brings the real box back.
 */
#include "app/MessageBox.h"

#include <QMessageBox>
#include <QPushButton>

#include <algorithm>
#include <utility>
#include <vector>

namespace velmora {

const QString MessageBox::kCaption = QStringLiteral("信息");

namespace {

// Empty until setPresenter gives it a callable; show tests it on every call.
MessageBox::Presenter& presenter() {
    static MessageBox::Presenter current;
    return current;
}

MessageBox::Asker& asker() {
    static MessageBox::Asker current;
    return current;
}

} // namespace

void MessageBox::show(const QString& caption, const QString& text) {
    if (presenter()) {
        presenter()(caption, text);
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Ok);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

QString MessageBox::ask(const QString& caption, const QString& text, const QStringList& answers) {
    if (asker()) {
        return asker()(caption, text, answers);
    }
    QMessageBox box(QMessageBox::Question, caption, text);
    box.setWindowModality(Qt::ApplicationModal);
    std::vector<QPushButton*> buttons;
    for (const QString& answer : answers) {
        buttons.push_back(box.addButton(answer, QMessageBox::ActionRole));
    }
    // With no answers there are no buttons, so neither a default nor an escape button is set.
    if (!buttons.empty()) {
        box.setDefaultButton(buttons.front());
        box.setEscapeButton(buttons.back());
    }
    box.exec();
    // The style may have given a button's caption a shortcut mark: the answer is told by the button.
    const auto clicked = std::find(buttons.begin(), buttons.end(), box.clickedButton());
    // If no answer button was clicked, the last answer is returned; with no answers, value(-1)
    // gives an empty string.
    return clicked != buttons.end() ? answers[clicked - buttons.begin()] : answers.value(answers.size() - 1);
}

void MessageBox::setPresenter(Presenter replacement) {
    presenter() = std::move(replacement);
}

void MessageBox::setAsker(Asker replacement) {
    asker() = std::move(replacement);
}

} // namespace velmora
