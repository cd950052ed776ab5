/*
 * Shows read-only text in a dialog whose single child, an unwrapped plain text box, fills it at
 * any size. The constructor builds everything; SetText then replaces the whole content on each
 * call, and key presses that the text box leaves unhandled reach the dialog's own handler.
 */
#include "frmTextEditor.h"

#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace skn {

frmTextEditor::frmTextEditor(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint),
      txtEdit_(new QPlainTextEdit(this)) {
    setObjectName("frmTextEditor");
    setWindowTitle("Text Viewer");
    if (owner != nullptr) setWindowIcon(owner->windowIcon());

    txtEdit_->setObjectName("txtEdit");
    txtEdit_->setReadOnly(true);
    // Must follow setReadOnly, which sets these flags itself and would drop selection by keyboard.
    txtEdit_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    txtEdit_->setLineWrapMode(QPlainTextEdit::NoWrap);
    txtEdit_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtEdit_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(txtEdit_);
    resize(407, 278);
}

// Markup in the text shows literally instead of being rendered.
void frmTextEditor::SetText(const QString& text) { txtEdit_->setPlainText(text); }

void frmTextEditor::keyPressEvent(QKeyEvent* event) {
    // The text viewer closes only by its close box; a dialog would otherwise take Escape.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

}  // namespace skn
