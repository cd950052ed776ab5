#pragma once

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QStringList>
#include <deque>
#include <functional>

#include "gui/QtSystemDialogs.h"

namespace skn::test {

// A dialog runner that plays a script: each dialog that the code under test runs is shown,
// handed to the next step, which must close it, and its result returned, all without a nested
// event loop, so that no step races the dialog's own events. A dialog of another type than
// its step expects, one beyond the script, and one that a step leaves open are rejected and
// noted in problems(), so that a wrong path fails at once instead of waiting for ever.
class DialogScript {
  public:
    // Adds a step for the next dialog, which must be a W.
    template <class W>
    DialogScript& Then(std::function<void(W&)> act) {
        steps_.push_back([this, act](QDialog& dialog) {
            auto* widget = qobject_cast<W*>(&dialog);
            if (widget == nullptr) {
                problems_ << QStringLiteral("expected a %1, got a %2")
                                 .arg(QString::fromLatin1(W::staticMetaObject.className()),
                                      QString::fromLatin1(dialog.metaObject()->className()));
                return;
            }
            act(*widget);
        });
        return *this;
    }

    // The runner to give to QtPrompt or QtSystemDialogs; it refers to this script.
    DialogRunner Runner() {
        return [this](QDialog& dialog) {
            // Shown, so that its window, title and buttons are those that a user gets.
            dialog.show();
            if (steps_.empty()) {
                problems_ << QStringLiteral("unexpected %1 \"%2\"")
                                 .arg(QString::fromLatin1(dialog.metaObject()->className()),
                                      dialog.windowTitle());
            } else {
                auto step = std::move(steps_.front());
                steps_.pop_front();
                step(dialog);
            }
            if (dialog.isVisible()) {
                problems_ << QStringLiteral("%1 \"%2\" was left open")
                                 .arg(QString::fromLatin1(dialog.metaObject()->className()),
                                      dialog.windowTitle());
                dialog.reject();
            }
            return dialog.result();
        };
    }

    // What went against the script, and the steps that no dialog reached.
    QStringList problems() const {
        QStringList all = problems_;
        if (!steps_.empty()) all << QStringLiteral("%1 step(s) not reached").arg(steps_.size());
        return all;
    }

  private:
    std::deque<std::function<void(QDialog&)>> steps_;
    QStringList problems_;
};

// Puts `name` into the dialog's name box. The dialog ignores selectFile() while the name box
// has the keyboard focus, which it takes once its window is active.
inline void SelectFile(QFileDialog& dialog, const QString& name) {
    if (QWidget* focus = dialog.focusWidget()) focus->clearFocus();
    dialog.selectFile(name);
}

// Presses the dialog's accepting button, as a user would; QFileDialog hides accept().
inline void Accept(QFileDialog& dialog) { static_cast<QDialog&>(dialog).accept(); }

}  // namespace skn::test
