#pragma once

#include <QDialog>
#include <functional>
#include <string>

#include "core/Package.h"
#include "core/Status.h"
#include "document/TextEdit.h"
#include "editor/Prompt.h"

class QAction;
class QLabel;
class QLineEdit;
class QMenuBar;
class QPlainTextEdit;

namespace skn {

// Stores the new data of the entry being edited (the editor never touches the package); a
// failure is shown and the editor stays changed.
using SaveEditedText = std::function<Status(ByteBuffer data)>;

// The text editor for one entry, "frmTextEdit": a menu bar, an editable, unwrapped text box
// "txtEdit" in a fixed-width font, a find bar "findBar" (field "txtFind", result
// "lblFindResult") that Ctrl+F opens, a line bar "lineBar" (field "txtLine") that Ctrl+G opens,
// and a status line with the cursor's line and column ("lblPosition"), the encoding that saving
// writes ("lblEncoding") and the line break of new lines ("lblLineBreak"). Its caption is the
// entry's name, followed by "*" while the text has unsaved changes. The File menu saves to the
// package (Ctrl+S) and closes (Ctrl+W); the Edit menu holds the editing commands with their
// usual keys, Find (Ctrl+F), Find Next (F3) and Go to Line (Ctrl+G). Closing (close box, Ctrl+W
// or Escape) with unsaved changes asks whether to save them.
class TextEditor : public QDialog {
    Q_OBJECT

  public:
    // A hidden editor of `text`, captioned `name` (UTF-8, shown exactly as it stands), with
    // owner's icon, 640 x 480 client pixels, cursor on line 1. owner may be null. Messages go
    // through prompt, which must outlive the editor; save must be callable.
    TextEditor(QWidget* owner, std::string name, EditableText text, Prompt& prompt,
               SaveEditedText save);

    // Puts the cursor at the start of the 1-based line, clamped to the first and the last
    // line, and scrolls it into view.
    void GoToLine(int line);

    // Saves the changes: encodes the text (EncodeEditedText) and hands the data to save.
    // True when saved, or when there was nothing to save. False when encoding or save
    // failed; the message is shown and the text and its "*" stay.
    bool Save();

    // Shows the find bar and puts the focus in its field, its text selected.
    void ShowFindBar();
    // Shows the line bar, holding the cursor's line number, with the focus in its field; Enter
    // there goes to the line typed (GoToLine) and hides the bar, Escape only hides it.
    void ShowLineBar();

    // Selects the next (or previous) occurrence of the find field's text, ignoring letter
    // case, from the cursor, wrapping at the end (start) of the text. False, and "Not found"
    // in the find bar, when it occurs nowhere or the field is empty.
    bool FindNext();
    bool FindPrevious();

    // The editor's text in UTF-8, lines joined by "\n", exactly as typed.
    std::string text() const;
    bool modified() const;
    QPlainTextEdit* textBox() const { return textBox_; }
    QLineEdit* findField() const { return findField_; }
    QLineEdit* lineField() const { return lineField_; }
    QMenuBar* menuBar() const { return menuBar_; }

  public slots:
    // Closes unless the text has unsaved changes and the user answers Cancel, or answers Yes
    // and saving fails.
    void reject() override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void CreateMenus();
    void UpdateEditMenu();
    void UpdateStatus();
    bool Find(bool backward);
    void UpdateTitle();
    bool MaybeSave();
    void ShowSaveFailure(const Status& status);

    std::string name_;
    EditableText text_;
    Prompt& prompt_;
    SaveEditedText save_;
    QMenuBar* menuBar_;
    QPlainTextEdit* textBox_;
    QWidget* findBar_;
    QLineEdit* findField_;
    QLabel* findResult_;
    QWidget* lineBar_;
    QLineEdit* lineField_;
    QLabel* position_;
    QLabel* encoding_;
    QLabel* lineBreak_;
    QAction* undoAction_ = nullptr;
    QAction* redoAction_ = nullptr;
    QAction* cutAction_ = nullptr;
    QAction* copyAction_ = nullptr;
    QAction* pasteAction_ = nullptr;
};

}  // namespace skn
