/*
 * Builds a dialog filled by one read-only text box, which the constructor sets up once and SetText
 * refills as a whole.
 */
#include "gui/TextViewer.h"

#include <QKeySequence>
#include <QPlainTextEdit>
#include <QShortcut>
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
    // Must follow setReadOnly, which resets these flags to mouse selection alone; without this
    // line the keyboard could not select text.
    textBox_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    textBox_->setLineWrapMode(QPlainTextEdit::NoWrap);
    textBox_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    textBox_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(textBox_);
    resize(407, 278);
    // Escape closes it as a dialog; Ctrl+W as the other windows of the desktop.
    new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_W), this, this, &QDialog::reject);
}

// Besides replacing the text, setPlainText moves the cursor back to the start and drops the
// selection and the undo history.
void TextViewer::SetText(const QString& text) { textBox_->setPlainText(text); }

}  // namespace skn
