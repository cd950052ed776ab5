/*
 * Shows one text in a dialog for editing and hands the edited bytes to a callback that stores
 * them. The text box's document holds the working text and the modified flag, while text_ holds
 * the form last loaded or saved, which encoding starts from. The title, the save and the question
 * on closing all depend on that flag, so Save clears it only after the bytes are stored. The find
 * and line bars share the space below the text, and the event filter handles their Enter and
 * Escape keys.
 */
#include "gui/TextEditor.h"

#include <QAction>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QStatusBar>
#include <QTextBlock>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "gui/WindowTitle.h"

namespace skn {

// The prompt is used for as long as the dialog can save or close, so it must outlive it. Members
// are initialized in the order of their declaration, and the bars must come before the fields and
// labels that take them as parents.
TextEditor::TextEditor(QWidget* owner, std::string name, EditableText text, Prompt& prompt,
                       SaveEditedText save)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint),
      name_(std::move(name)),
      text_(std::move(text)),
      prompt_(prompt),
      save_(std::move(save)),
      menuBar_(new QMenuBar(this)),
      textBox_(new QPlainTextEdit(this)),
      findBar_(new QWidget(this)),
      findField_(new QLineEdit(findBar_)),
      findResult_(new QLabel(findBar_)),
      lineBar_(new QWidget(this)),
      lineField_(new QLineEdit(lineBar_)),
      position_(new QLabel(this)),
      encoding_(new QLabel(this)),
      lineBreak_(new QLabel(this)) {
    setObjectName("frmTextEdit");
    if (owner != nullptr) setWindowIcon(owner->windowIcon());

    textBox_->setObjectName("txtEdit");
    textBox_->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    textBox_->setFont(font);
    textBox_->setPlainText(QString::fromStdString(text_.utf8));
    // The loaded text is the unmodified state. The signals are connected further down, so loading
    // triggers no update of the title or status.
    textBox_->document()->setModified(false);

    findBar_->setObjectName("findBar");
    findField_->setObjectName("txtFind");
    findResult_->setObjectName("lblFindResult");
    auto* findLabel = new QLabel(tr("&Find:"), findBar_);
    findLabel->setBuddy(findField_);
    auto* findLayout = new QHBoxLayout(findBar_);
    findLayout->setContentsMargins(4, 2, 4, 2);
    findLayout->addWidget(findLabel);
    findLayout->addWidget(findField_, 1);
    findLayout->addWidget(findResult_);
    findBar_->hide();
    // Without the filter, Escape in the field would go on to the dialog and start closing the
    // whole editor.
    findField_->installEventFilter(this);

    lineBar_->setObjectName("lineBar");
    lineField_->setObjectName("txtLine");
    // The upper bound, 1073741824, fits an int. Numbers beyond the last line are allowed here
    // because GoToLine clamps them.
    lineField_->setValidator(new QIntValidator(1, 1 << 30, lineField_));
    auto* lineLabel = new QLabel(tr("Go to &line:"), lineBar_);
    lineLabel->setBuddy(lineField_);
    auto* lineLayout = new QHBoxLayout(lineBar_);
    lineLayout->setContentsMargins(4, 2, 4, 2);
    lineLayout->addWidget(lineLabel);
    lineLayout->addWidget(lineField_, 1);
    lineBar_->hide();
    lineField_->installEventFilter(this);

    position_->setObjectName("lblPosition");
    encoding_->setObjectName("lblEncoding");
    lineBreak_->setObjectName("lblLineBreak");
    for (QLabel* label : {position_, encoding_, lineBreak_}) label->setContentsMargins(4, 0, 4, 0);
    auto* status = new QStatusBar(this);
    status->setObjectName("statusBar");
    status->setSizeGripEnabled(false);
    status->addWidget(position_, 1);
    status->addPermanentWidget(encoding_);
    status->addPermanentWidget(lineBreak_);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // A QDialog has no menu bar area of its own; the layout reserves the space above the text box.
    layout->setMenuBar(menuBar_);
    layout->addWidget(textBox_, 1);
    layout->addWidget(findBar_);
    layout->addWidget(lineBar_);
    layout->addWidget(status);
    resize(640, 480);

    CreateMenus();
    // Backward search has no menu item, so its key needs a shortcut object of its own.
    new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3), this, [this] { FindPrevious(); });
    // Fires only when the flag flips, which includes undoing back to the saved state, so the star
    // in the title also goes away then.
    connect(textBox_->document(), &QTextDocument::modificationChanged, this,
            [this] { UpdateTitle(); });
    connect(textBox_, &QPlainTextEdit::cursorPositionChanged, this, [this] { UpdateStatus(); });
    // A "Not found" belongs to the old search text and is dropped as soon as that changes.
    connect(findField_, &QLineEdit::textChanged, findResult_, &QLabel::clear);

    // The first title and status are set by hand, since the text was loaded before the connections
    // existed.
    UpdateTitle();
    UpdateStatus();
    textBox_->setFocus();
}

// Builds both menus through one helper that returns the new action. Only the actions whose enabled
// state changes are kept in members, for UpdateEditMenu.
void TextEditor::CreateMenus() {
    const auto add = [this](QMenu* menu, const char* name, const QString& caption,
                            const QList<QKeySequence>& keys, auto run) {
        QAction* action = menu->addAction(caption);
        action->setObjectName(name);
        action->setShortcuts(keys);
        // The text box takes its own editing keys first; the menu's keys act everywhere else
        // in the window, the find and line fields included.
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this, run);
        return action;
    };
    QMenu* file = menuBar_->addMenu(tr("&File"));
    file->setObjectName("mnuTextFile");
    add(file, "mnuSaveToPackage", tr("&Save to Package"), {QKeySequence(Qt::CTRL | Qt::Key_S)},
        [this] { Save(); });
    file->addSeparator();
    // close() sends a close event, which QDialog answers by calling reject(), so this path also
    // asks about unsaved changes.
    add(file, "mnuTextClose", tr("&Close"), {QKeySequence(Qt::CTRL | Qt::Key_W)},
        [this] { close(); });

    QMenu* edit = menuBar_->addMenu(tr("&Edit"));
    edit->setObjectName("mnuTextEdit");
    undoAction_ = add(edit, "mnuTextUndo", tr("&Undo"),
                      QKeySequence::keyBindings(QKeySequence::Undo), [this] { textBox_->undo(); });
    redoAction_ =
        add(edit, "mnuTextRedo", tr("&Redo"),
            {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)},
            [this] { textBox_->redo(); });
    edit->addSeparator();
    cutAction_ = add(edit, "mnuTextCut", tr("Cu&t"), QKeySequence::keyBindings(QKeySequence::Cut),
                     [this] { textBox_->cut(); });
    copyAction_ = add(edit, "mnuTextCopy", tr("&Copy"),
                      QKeySequence::keyBindings(QKeySequence::Copy), [this] { textBox_->copy(); });
    pasteAction_ =
        add(edit, "mnuTextPaste", tr("&Paste"), QKeySequence::keyBindings(QKeySequence::Paste),
            [this] { textBox_->paste(); });
    add(edit, "mnuTextSelectAll", tr("Select &All"),
        QKeySequence::keyBindings(QKeySequence::SelectAll), [this] { textBox_->selectAll(); });
    edit->addSeparator();
    add(edit, "mnuFind", tr("&Find..."), {QKeySequence(Qt::CTRL | Qt::Key_F)},
        [this] { ShowFindBar(); });
    add(edit, "mnuFindNext", tr("Find &Next"), {QKeySequence(Qt::Key_F3)}, [this] { FindNext(); });
    add(edit, "mnuGoToLine", tr("&Go to Line..."), {QKeySequence(Qt::CTRL | Qt::Key_G)},
        [this] { ShowLineBar(); });
    // No signal connected here reports a change of the clipboard, so the state of Paste is read
    // afresh whenever the menu opens.
    connect(edit, &QMenu::aboutToShow, this, [this] { UpdateEditMenu(); });
    connect(textBox_, &QPlainTextEdit::undoAvailable, this, [this] { UpdateEditMenu(); });
    connect(textBox_, &QPlainTextEdit::redoAvailable, this, [this] { UpdateEditMenu(); });
    connect(textBox_, &QPlainTextEdit::copyAvailable, this, [this] { UpdateEditMenu(); });
    // Sets the first state. It must follow the creation of all five actions, because
    // UpdateEditMenu dereferences each of them.
    UpdateEditMenu();
}

void TextEditor::UpdateEditMenu() {
    const QTextDocument* document = textBox_->document();
    undoAction_->setEnabled(document->isUndoAvailable());
    redoAction_->setEnabled(document->isRedoAvailable());
    const bool selected = textBox_->textCursor().hasSelection();
    cutAction_->setEnabled(selected);
    copyAction_->setEnabled(selected);
    pasteAction_->setEnabled(textBox_->canPaste());
}

void TextEditor::UpdateStatus() {
    const QTextCursor cursor = textBox_->textCursor();
    // Qt counts blocks and positions from 0, so the very start shows as "Ln 1, Col 1". Columns
    // count UTF-16 units: a character outside the basic plane moves the column by 2.
    position_->setText(
        tr("Ln %1, Col %2").arg(cursor.blockNumber() + 1).arg(cursor.positionInBlock() + 1));
    encoding_->setText(text_.encoding == TextEncoding::Utf8 ? tr("UTF-8") : tr("GBK"));
    switch (text_.lineBreak) {
        case LineBreak::CrLf:
        case LineBreak::None:
            lineBreak_->setText(tr("CR LF"));
            break;
        case LineBreak::Lf:
            lineBreak_->setText(tr("LF"));
            break;
        case LineBreak::Cr:
            lineBreak_->setText(tr("CR"));
            break;
    }
}

void TextEditor::GoToLine(int line) {
    const int count = textBox_->document()->blockCount();
    const int index = std::clamp(line, 1, count) - 1;
    textBox_->setTextCursor(QTextCursor(textBox_->document()->findBlockByNumber(index)));
    textBox_->centerCursor();
}

// Returns true when nothing is left unsaved, which includes having had nothing to save. A failure
// in encoding or storing is shown to the user and leaves text_ and the modified flag alone, so the
// edits still count as unsaved and closing asks again.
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
    // The stored bytes become the new starting point for the next save. Clearing the flag
    // afterwards also removes the star, through modificationChanged.
    text_ = OpenSavedText(text_, data.value());
    textBox_->document()->setModified(false);
    return true;
}

void TextEditor::ShowFindBar() {
    lineBar_->hide();
    findBar_->show();
    findField_->setFocus();
    findField_->selectAll();
}

void TextEditor::ShowLineBar() {
    findBar_->hide();
    // Offers the current line, selected, so that typing replaces it.
    lineField_->setText(QString::number(textBox_->textCursor().blockNumber() + 1));
    lineBar_->show();
    lineField_->setFocus();
    lineField_->selectAll();
}

bool TextEditor::FindNext() { return Find(false); }

bool TextEditor::FindPrevious() { return Find(true); }

// Searches from the cursor and, failing that, once more from the far end. In "cat dog cat" with
// the cursor at the end, a forward search for "cat" fails, restarts at the top and selects the
// first one. A hit becomes the selection, and the next search goes on from its edge. An empty
// needle skips the search and counts as not found.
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
        // The second attempt moved the cursor to an end of the text; a failed search must leave
        // the user's position and selection as they were.
        textBox_->setTextCursor(before);
    }
    findResult_->setText(tr("Not found"));
    return false;
}

// Joins the blocks with "\n" whatever line break the status bar shows: blocks "a", "" and "b" give
// "a\n\nb". The break goes before each block but the first, so none is added at the end.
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

// Escape and closing the window both arrive here. Returning without calling the base leaves the
// dialog visible, and QDialog then ignores the close event.
void TextEditor::reject() {
    if (!MaybeSave()) return;
    QDialog::reject();
}

// Returning true consumes the key, so neither the field nor the dialog sees it. Other events go on
// to the base class.
bool TextEditor::eventFilter(QObject* watched, QEvent* event) {
    if (watched == findField_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape) {
            findBar_->hide();
            textBox_->setFocus();
            return true;
        }
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Enter searches forward and Shift+Enter backward, while the focus stays in the field
            // for the next search.
            Find(key->modifiers().testFlag(Qt::ShiftModifier));
            return true;
        }
    }
    if (watched == lineField_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape) {
            lineBar_->hide();
            textBox_->setFocus();
            return true;
        }
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            bool number = false;
            const int line = lineField_->text().toInt(&number);
            if (number) GoToLine(line);
            lineBar_->hide();
            textBox_->setFocus();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TextEditor::UpdateTitle() {
    setWindowTitle(LiteralWindowTitle(name_ + (modified() ? "*" : "")));
}

// Answers whether the dialog may close. Choosing to save allows it only if the save succeeds, so a
// failed one keeps the editor and its text open.
bool TextEditor::MaybeSave() {
    if (!modified()) return true;
    switch (prompt_.AskSaveTextChanges(name_)) {
        case SaveChoice::Save:
            return Save();
        case SaveChoice::Discard:
            return true;
        case SaveChoice::Cancel:
            break;
    }
    return false;
}

void TextEditor::ShowSaveFailure(const Status& status) {
    prompt_.ShowMessage(
        tr("The text \"%1\" cannot be saved: %2.")
            .arg(QString::fromStdString(name_), QString::fromStdString(status.message()))
            .toStdString(),
        MessageIcon::Exclamation, MessageButtons::Ok);
}

}  // namespace skn
