#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace velmora {

/// The program's message box: a caption, a text and one OK button, modal for the whole program and
/// with no owner window; or a question with a button for each answer. Tests put a presenter and an
/// asker in their place so that nothing waits for a click.
class MessageBox {
public:
    /// The caption of every box the program shows.
    static const QString kCaption;

    using Presenter = std::function<void(const QString& caption, const QString& text)>;
    /// Asks a question; returns the answer chosen.
    using Asker =
        std::function<QString(const QString& caption, const QString& text, const QStringList& answers)>;

    /// Shows the box and returns when it is closed; UI thread only.
    static void show(const QString& caption, const QString& text);

    /// Asks a question with a button for each of `answers`, the first the default one and the last the
    /// one that Esc or the close box gives; returns the answer chosen. UI thread only.
    static QString ask(const QString& caption, const QString& text, const QStringList& answers);

    /// Replaces the box by `presenter`; an empty presenter brings the real box back.
    static void setPresenter(Presenter presenter);

    /// Replaces the question's box by `asker`; an empty asker brings the real box back.
    static void setAsker(Asker asker);
};

} // namespace velmora
