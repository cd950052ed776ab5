#include "gui/TextEditor.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QTextBlock>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "gui/WindowTitle.h"

namespace skn {

TextEditor::TextEditor(QWidget* owner, std::string name, EditableText text, Prompt& prompt,
                       SaveEditedText save)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint),
      name_(std::move(name)),
      text_(std::move(text)),
      prompt_(prompt),
      save_(std::move(save)),
      textBox_(new QPlainTextEdit(this)),
      findBar_(new QWidget(this)),
      findField_(new QLineEdit(findBar_)),
      findResult_(new QLabel(findBar_)) {
    setObjectName("frmTextEdit");
    if (owner != nullptr) setWindowIcon(owner->windowIcon());

    textBox_->setObjectName("txtEdit");
    textBox_->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    textBox_->setFont(font);
    textBox_->setPlainText(QString::fromStdString(text_.utf8));
    textBox_->document()->setModified(false);

    findBar_->setObjectName("findBar");
    findField_->setObjectName("txtFind");
    findResult_->setObjectName("lblFindResult");
    auto* findLabel = new QLabel("&Find:", findBar_);
    findLabel->setBuddy(findField_);
    auto* findLayout = new QHBoxLayout(findBar_);
    findLayout->setContentsMargins(4, 2, 4, 2);
    findLayout->addWidget(findLabel);
    findLayout->addWidget(findField_, 1);
    findLayout->addWidget(findResult_);
    findBar_->hide();
    findField_->installEventFilter(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(textBox_, 1);
    layout->addWidget(findBar_);
    resize(640, 480);

    new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), this, [this] { ShowFindBar(); });
    new QShortcut(QKeySequence(Qt::Key_F3), this, [this] { FindNext(); });
    new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3), this, [this] { FindPrevious(); });
    new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_S), this, [this] { Save(); });
    connect(textBox_->document(), &QTextDocument::modificationChanged, this,
            [this] { UpdateTitle(); });
    connect(findField_, &QLineEdit::textChanged, findResult_, &QLabel::clear);

    UpdateTitle();
    textBox_->setFocus();
}

void TextEditor::GoToLine(int line) {
    const int count = textBox_->document()->blockCount();
    const int index = std::clamp(line, 1, count) - 1;
    textBox_->setTextCursor(QTextCursor(textBox_->document()->findBlockByNumber(index)));
    textBox_->centerCursor();
}

bool TextEditor::Save() {
    if (!modified()) return true;
    Result<ByteBuffer> data = EncodeEditedText(text_, text());
    if (!data) {
        ShowSaveFailure(data.status());
        return false;
    }
    if (const Status stored = save_(data.value()); !stored) {
        ShowSaveFailure(stored);
        return false;
    }
    text_ = OpenSavedText(text_, data.value());
    textBox_->document()->setModified(false);
    return true;
}

void TextEditor::ShowFindBar() {
    findBar_->show();
    findField_->setFocus();
    findField_->selectAll();
}

bool TextEditor::FindNext() { return Find(false); }

bool TextEditor::FindPrevious() { return Find(true); }

bool TextEditor::Find(bool backward) {
    const QString needle = findField_->text();
    const QTextDocument::FindFlags flags =
        backward ? QTextDocument::FindBackward : QTextDocument::FindFlags();
    if (!needle.isEmpty()) {
        if (textBox_->find(needle, flags)) {
            findResult_->clear();
            return true;
        }
        const QTextCursor before = textBox_->textCursor();
        QTextCursor from = before;
        from.movePosition(backward ? QTextCursor::End : QTextCursor::Start);
        textBox_->setTextCursor(from);
        if (textBox_->find(needle, flags)) {
            findResult_->clear();
            return true;
        }
        textBox_->setTextCursor(before);
    }
    findResult_->setText("Not found");
    return false;
}

std::string TextEditor::text() const {
    // toPlainText would turn no-break spaces into spaces; the blocks hold the text as typed.
    QString joined;
    for (QTextBlock block = textBox_->document()->begin(); block.isValid(); block = block.next()) {
        if (block != textBox_->document()->begin()) joined += QLatin1Char('\n');
        joined += block.text();
    }
    return joined.toStdString();
}

bool TextEditor::modified() const { return textBox_->document()->isModified(); }

void TextEditor::reject() {
    if (!MaybeSave()) return;
    QDialog::reject();
}

bool TextEditor::eventFilter(QObject* watched, QEvent* event) {
    if (watched == findField_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape) {
            findBar_->hide();
            textBox_->setFocus();
            return true;
        }
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            Find(key->modifiers().testFlag(Qt::ShiftModifier));
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TextEditor::UpdateTitle() {
    setWindowTitle(LiteralWindowTitle(name_ + (modified() ? "*" : "")));
}

bool TextEditor::MaybeSave() {
    if (!modified()) return true;
    const MessageAnswer answer =
        prompt_.ShowMessage("Do you want to save the changes to " + name_ + "?",
                            MessageIcon::Exclamation, MessageButtons::YesNoCancel);
    if (answer == MessageAnswer::Cancel) return false;
    if (answer == MessageAnswer::Yes) return Save();
    return true;
}

void TextEditor::ShowSaveFailure(const Status& status) {
    prompt_.ShowMessage("The text \"" + name_ + "\" cannot be saved: " + status.message() + ".",
                        MessageIcon::Exclamation, MessageButtons::Ok);
}

}  // namespace skn
