/*
 * Shows text in a window where the user can select and copy it but not change it. The constructor
 * builds one text box that fills the client area, SetText replaces what the box holds, and the key
 * handler decides which keys reach the dialog's own handling.
 */
#include "gui/TextViewer.h"

#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace skn {

TextViewer::TextViewer(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint),
      textBox_(new QPlainTextEdit(this)) {
    setObjectName("frmTextEditor");
    setWindowTitle(tr("Text Viewer"));
    if (owner != nullptr) setWindowIcon(owner->windowIcon());

    textBox_->setObjectName("txtEdit");
    textBox_->setReadOnly(true);
    // Must come after setReadOnly, which sets the interaction flags itself and would take the
    // keyboard selection away again.
    textBox_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    textBox_->setLineWrapMode(QPlainTextEdit::NoWrap);
    textBox_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    textBox_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(textBox_);
    resize(407, 278);
}

void TextViewer::SetText(const QString& text) { textBox_->setPlainText(text); }

void TextViewer::keyPressEvent(QKeyEvent* event) {
    // The text viewer closes only by its close box; a dialog would otherwise take Escape.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

}  // namespace skn
