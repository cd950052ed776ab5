/*
 * Drives skn::TextEditor by keys, menu actions and direct calls, and checks the bytes it hands to
 * its save function, the messages it puts and the title it shows. Bench opens a byte string as a
 * package entry, gives the editor a scripted prompt and records the saves. Tests that use
 * shortcuts or read the title call ShowActive first. Qt Test runs the private slots and feeds a
 * slot from the one of the same name ending in _data.
 */
#include <QApplication>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>
#include <QWindow>
#include <optional>
#include <string>
#include <vector>

#include "document/TextEdit.h"
#include "gui/TextEditor.h"
#include "tests/support/FakePrompt.h"

// Lets QTest::addColumn and QFETCH carry these types. The macro specialises a Qt template, so it
// has to stay outside the unnamed namespace below.
Q_DECLARE_METATYPE(std::string)
Q_DECLARE_METATYPE(skn::MessageAnswer)

namespace {

using skn::ByteBuffer;

ByteBuffer Bytes(const std::string& s) { return ByteBuffer(s.begin(), s.end()); }

// Gives the entry a size that covers the whole data, closing zero bytes included. The entry is
// always called skin.ini; the title and the closing question show the name given to Bench instead.
skn::EditableText Opened(const std::string& data) {
    skn::SkinEntry entry;
    entry.name = "skin.ini";
    entry.data = Bytes(data);
    entry.size = static_cast<std::int32_t>(entry.data.size());
    return skn::OpenTextForEditing(entry);
}

// The length is given because a plain conversion to std::string would stop at the first zero byte:
// 8 bytes for each line with its CR LF, then 2 zeros, makes 18. A save must write the zeros back
// behind the edited text.
const std::string kInserted = std::string("[Skin]\r\nName=A\r\n\0\0", 18);

// An editor over a scripted prompt whose save function records what it was given.
struct Bench {
    explicit Bench(const std::string& data, std::string name = "skin.ini")
        : editor(nullptr, std::move(name), Opened(data), prompt, [this](ByteBuffer bytes) {
              // Recorded before the refusal is looked at, so a failed store is counted in saved
              // too. Without a refusal a default Status goes back, which the editor takes as
              // success.
              saved.push_back(bytes);
              return refusal.value_or(skn::Status());
          }) {}

    // Shows the editor as the active window so that its shortcuts act.
    bool ShowActive() {
        // The window has to be exposed before it can become active, and shortcuts go by the active
        // window. False means that one of the waits ran out.
        editor.show();
        if (!QTest::qWaitForWindowExposed(&editor)) return false;
        editor.activateWindow();
        QApplication::setActiveWindow(&editor);
        return QTest::qWaitForWindowActive(&editor);
    }

    // Reads the native window's title, in which Qt has already replaced the [*] placeholder;
    // QWidget::windowTitle() would return it raw. The handle is null until the editor has been
    // shown.
    QString ShownTitle() const { return editor.windowHandle()->title(); }

    skn::test::FakePrompt prompt;
    std::vector<ByteBuffer> saved;
    std::optional<skn::Status> refusal;
    // Has to stay last: members are built in the order declared, so prompt, saved and refusal
    // exist before the editor that uses them, and outlive it.
    skn::TextEditor editor;
};

}  // namespace

class TextEditorTest : public QObject {
    Q_OBJECT

  private slots:
    // Looks at the editor before it is shown. The find bar is therefore tested with isHidden(),
    // which reports an explicit hide; isVisible() would be false for any child of an unshown
    // window.
    void layout() {
        Bench bench("a=1\r\n");
        skn::TextEditor& editor = bench.editor;
        QCOMPARE(editor.objectName(), QString("frmTextEdit"));
        QPlainTextEdit* box = editor.textBox();
        QCOMPARE(box->objectName(), QString("txtEdit"));
        QVERIFY(!box->isReadOnly());
        QCOMPARE(box->lineWrapMode(), QPlainTextEdit::NoWrap);
        QVERIFY(box->font().fixedPitch());
        QCOMPARE(box->font().styleHint(), QFont::Monospace);
        QCOMPARE(box->toPlainText(), QString("a=1\n"));
        QVERIFY(!editor.modified());
        QVERIFY(editor.findChild<QWidget*>("findBar")->isHidden());
        QCOMPARE(box->textCursor().position(), 0);
    }

    // Qt takes "[*]" in a window title as the place for the changed mark, so a name containing it,
    // or ending in a bracket just before it, could come out altered. Expected is the name as it
    // stands plus the mark: "a[*].ini" becomes "a[*].ini*".
    void titleMarksChanges_data() {
        QTest::addColumn<std::string>("name");
        QTest::newRow("plain") << std::string("skin.ini");
        QTest::newRow("placeholder in the name") << std::string("a[*].ini");
        QTest::newRow("ends in an open bracket") << std::string("odd[");
    }

    void titleMarksChanges() {
        QFETCH(std::string, name);
        Bench bench(kInserted, name);
        QVERIFY(bench.ShowActive());
        const QString plain = QString::fromStdString(name);
        QCOMPARE(bench.ShownTitle(), plain);
        QTest::keyClicks(bench.editor.textBox(), "x");
        QVERIFY(bench.editor.modified());
        QCOMPARE(bench.ShownTitle(), plain + "*");
        // Undoing back to the opened text clears the mark.
        bench.editor.textBox()->undo();
        QCOMPARE(bench.ShownTitle(), plain);
    }

    void ctrlSSavesTheBytesAndClearsTheMark() {
        Bench bench(kInserted);
        QVERIFY(bench.ShowActive());
        QPlainTextEdit* box = bench.editor.textBox();
        bench.editor.GoToLine(2);
        QTest::keyClick(box, Qt::Key_End);
        QTest::keyClicks(box, "BC");
        QTest::keyClick(box, Qt::Key_Return);
        QTest::keyClicks(box, "Size=2");
        QTest::keyClick(box, Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(bench.saved.size(), std::size_t{1});
        QCOMPARE(bench.saved[0], Bytes(std::string("[Skin]\r\nName=ABC\r\nSize=2\r\n\0\0", 28)));
        QVERIFY(!bench.editor.modified());
        QCOMPARE(bench.ShownTitle(), QString("skin.ini"));
        QVERIFY(bench.prompt.messages.empty());

        // The next save builds on the saved text.
        QTest::keyClick(box, Qt::Key_Backspace);
        QTest::keyClick(box, Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(bench.saved.size(), std::size_t{2});
        // The save left the cursor behind "Size=2", so Backspace took the "2" away: one byte less
        // than before, 27.
        QCOMPARE(bench.saved[1], Bytes(std::string("[Skin]\r\nName=ABC\r\nSize=\r\n\0\0", 27)));

        // Nothing changed, nothing to save.
        QTest::keyClick(box, Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(bench.saved.size(), std::size_t{2});
    }

    void keptCharactersSurviveTheWidget() {
        // A no-break space and a tab come back as they were, not as spaces.
        const std::string data =
            "a\xC2\xA0"
            "b\tc=\xE4\xBD\xA0\n";
        Bench bench(data);
        QPlainTextEdit* box = bench.editor.textBox();
        // QPlainTextEdit::toPlainText() turns U+00A0 into a space, so this would fail if text()
        // returned that. The literal is split after \xA0 because the "b" behind it is a hex digit
        // and would be read as part of the escape.
        QCOMPARE(bench.editor.text(), std::string("a\xC2\xA0"
                                                  "b\tc=\xE4\xBD\xA0\n"));
        box->moveCursor(QTextCursor::End);
        box->insertPlainText("d");
        QVERIFY(bench.editor.Save());
        QCOMPARE(bench.saved.at(0), Bytes(data + "d"));
    }

    // Plain ASCII data opens under the code page (the status test expects "GBK" for it), and
    // saving refuses the euro sign there. The refusal comes before the save function is called, so
    // saved stays empty; the message must name the entry, the line and the character.
    void refusedCharacterKeepsTheText() {
        Bench bench("a=1\r\nb=2\r\n");
        QVERIFY(bench.ShowActive());
        QPlainTextEdit* box = bench.editor.textBox();
        bench.editor.GoToLine(2);
        box->insertPlainText(QString::fromUtf8("\xE2\x82\xAC"));
        const QString typed = box->toPlainText();
        QTest::keyClick(box, Qt::Key_S, Qt::ControlModifier);
        QVERIFY(bench.saved.empty());
        QCOMPARE(bench.prompt.messages.size(), std::size_t{1});
        const std::string& text = bench.prompt.messages[0].text;
        QVERIFY2(text.find("\"skin.ini\"") != std::string::npos, text.c_str());
        QVERIFY2(text.find("line 2") != std::string::npos, text.c_str());
        QVERIFY2(text.find("\"\xE2\x82\xAC\" (U+20AC)") != std::string::npos, text.c_str());
        QVERIFY(bench.prompt.messages[0].icon == skn::MessageIcon::Exclamation);
        QVERIFY(bench.editor.isVisible());
        QVERIFY(bench.editor.modified());
        QCOMPARE(box->toPlainText(), typed);
        QCOMPARE(bench.ShownTitle(), QString("skin.ini*"));
    }

    // Here the save function itself fails: the bytes reached it once, and the Status it returned
    // turns up in the message. The text must still count as modified, or closing would drop it
    // without a question.
    void failedStoreKeepsTheChanges() {
        Bench bench("a");
        bench.refusal = skn::Status(skn::ErrorCode::FormatLimit, "skin.ini", "too large");
        bench.editor.textBox()->insertPlainText("b");
        QVERIFY(!bench.editor.Save());
        QCOMPARE(bench.saved.size(), std::size_t{1});
        QCOMPARE(bench.prompt.messages.size(), std::size_t{1});
        QVERIFY(bench.prompt.messages[0].text.find("skin.ini: too large") != std::string::npos);
        QVERIFY(bench.editor.modified());
    }

    // The saves column counts calls of the save function, not successes. With a refused store, Yes
    // therefore gives 1 while the editor has to stay open with its text.
    void closingWithChangesAsks_data() {
        QTest::addColumn<skn::MessageAnswer>("answer");
        QTest::addColumn<bool>("refuseStore");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<int>("saves");
        QTest::newRow("Yes saves") << skn::MessageAnswer::Yes << false << true << 1;
        QTest::newRow("No discards") << skn::MessageAnswer::No << false << true << 0;
        QTest::newRow("Cancel keeps it open") << skn::MessageAnswer::Cancel << false << false << 0;
        QTest::newRow("Yes but saving fails") << skn::MessageAnswer::Yes << true << false << 1;
    }

    // The "n" goes in at the start, so "k=v" becomes "nk=v". The name contains Qt's title
    // placeholder to show that the question gives it unaltered.
    void closingWithChangesAsks() {
        QFETCH(skn::MessageAnswer, answer);
        QFETCH(bool, refuseStore);
        QFETCH(bool, closed);
        QFETCH(int, saves);
        Bench bench("k=v\r\n", "x[*].ini");
        if (refuseStore) bench.refusal = skn::Status(skn::ErrorCode::WriteFailed, "no room");
        QVERIFY(bench.ShowActive());
        QTest::keyClicks(bench.editor.textBox(), "n");
        bench.prompt.answers = {answer};
        bench.editor.close();
        // Looks at the first message alone, since a failed store puts one of its own after the
        // question.
        QVERIFY(!bench.prompt.messages.empty());
        const skn::test::FakePrompt::Message& question = bench.prompt.messages[0];
        QCOMPARE(question.text, std::string("Do you want to save the changes to x[*].ini?"));
        QVERIFY(question.buttons == skn::MessageButtons::YesNoCancel);
        QCOMPARE(bench.editor.isVisible(), !closed);
        QCOMPARE(static_cast<int>(bench.saved.size()), saves);
        if (saves > 0) QCOMPARE(bench.saved[0], Bytes("nk=v\r\n"));
        if (!closed) {
            QCOMPARE(bench.editor.text(), std::string("nk=v\n"));
            QVERIFY(bench.editor.modified());
        }
    }

    void escapeClosesThroughTheSameQuestion() {
        Bench bench("k=v");
        QVERIFY(bench.ShowActive());
        QTest::keyClicks(bench.editor.textBox(), "n");
        bench.prompt.answers = {skn::MessageAnswer::Cancel};
        QTest::keyClick(bench.editor.textBox(), Qt::Key_Escape);
        QCOMPARE(bench.prompt.messages.size(), std::size_t{1});
        QVERIFY(bench.editor.isVisible());
    }

    // Showing and activating the editor must not count as a change, or this close would ask.
    void closingUnchangedDoesNotAsk() {
        Bench bench(kInserted);
        QVERIFY(bench.ShowActive());
        bench.editor.close();
        QVERIFY(!bench.editor.isVisible());
        QVERIFY(bench.prompt.messages.empty());
        QVERIFY(bench.saved.empty());
    }

    // The search ignores case: "needle" matches in block 1 and "NEEDLE" in block 2, blocks being
    // counted from 0. Return and F3 go forwards, Shift+F3 backwards, so the cursor visits 1, 2,
    // wraps to 1, and goes back over the start to 2.
    void ctrlFFindsAndWraps() {
        Bench bench("one\r\nneedle two\r\nthree NEEDLE\r\n");
        QVERIFY(bench.ShowActive());
        QPlainTextEdit* box = bench.editor.textBox();
        QTest::keyClick(box, Qt::Key_F, Qt::ControlModifier);
        QLineEdit* field = bench.editor.findField();
        QVERIFY(field->isVisible());
        QVERIFY(field->hasFocus());
        QTest::keyClicks(field, "needle");
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(box->textCursor().selectedText(), QString("needle"));
        QCOMPARE(box->textCursor().blockNumber(), 1);
        QTest::keyClick(field, Qt::Key_F3);
        QCOMPARE(box->textCursor().selectedText(), QString("NEEDLE"));
        QCOMPARE(box->textCursor().blockNumber(), 2);
        // Past the last occurrence the search wraps to the first.
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(box->textCursor().blockNumber(), 1);
        QTest::keyClick(field, Qt::Key_F3, Qt::ShiftModifier);
        QCOMPARE(box->textCursor().blockNumber(), 2);
        auto* result = bench.editor.findChild<QLabel*>("lblFindResult");
        // A search that wrapped still counts as found, so the label stays empty.
        QVERIFY(result->text().isEmpty());

        field->setText("absent");
        const int before = box->textCursor().position();
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(result->text(), QString("Not found"));
        QCOMPARE(box->textCursor().position(), before);

        // Escape closes the find bar, not the editor.
        QTest::keyClick(field, Qt::Key_Escape);
        QVERIFY(!field->isVisible());
        QVERIFY(bench.editor.isVisible());
        QVERIFY(!bench.editor.modified());
    }

    // Joins each item's text and shortcut in menu order, so a moved, renamed or rebound command
    // shows up in the comparison. PortableText writes the key names independently of platform and
    // language.
    void menusHoldTheCommandsWithTheirKeys() {
        Bench bench("a=1\r\n");
        QStringList menus;
        QStringList items;
        for (QAction* menuAction : bench.editor.menuBar()->actions()) {
            menus << menuAction->text();
            for (QAction* item : menuAction->menu()->actions()) {
                if (item->isSeparator()) continue;
                items << item->text() + " " + item->shortcut().toString(QKeySequence::PortableText);
            }
        }
        QCOMPARE(menus, (QStringList{"&File", "&Edit"}));
        QCOMPARE(items, (QStringList{"&Save to Package Ctrl+S", "&Close Ctrl+W", "&Undo Ctrl+Z",
                                     "&Redo Ctrl+Shift+Z", "Cu&t Ctrl+X", "&Copy Ctrl+C",
                                     "&Paste Ctrl+V", "Select &All Ctrl+A", "&Find... Ctrl+F",
                                     "Find &Next F3", "&Go to Line... Ctrl+G"}));
    }

    void editMenuFollowsTheText() {
        Bench bench("abc\r\n");
        QVERIFY(bench.ShowActive());
        QMenu* edit = bench.editor.findChild<QMenu*>("mnuTextEdit");
        // Emits aboutToShow by hand, as opening the menu would, so that handlers connected to it
        // run without a popup before the action's state is read.
        const auto enabled = [&](const char* name) {
            emit edit->aboutToShow();
            return bench.editor.findChild<QAction*>(name)->isEnabled();
        };
        QVERIFY(!enabled("mnuTextUndo"));
        QVERIFY(!enabled("mnuTextCopy"));
        QTest::keyClicks(bench.editor.textBox(), "x");
        QVERIFY(enabled("mnuTextUndo"));
        QVERIFY(!enabled("mnuTextRedo"));
        bench.editor.findChild<QAction*>("mnuTextUndo")->trigger();
        QCOMPARE(bench.editor.text(), std::string("abc\n"));
        QVERIFY(enabled("mnuTextRedo"));
        bench.editor.findChild<QAction*>("mnuTextSelectAll")->trigger();
        QVERIFY(enabled("mnuTextCopy"));
        QVERIFY(enabled("mnuTextCut"));
    }

    // Later steps build on the cursor and fields left by earlier ones. Lines and columns are shown
    // counted from 1, so "3" leads to block 2, and End behind the three letters of "ccc" is column
    // 4.
    void menusByRealKeys() {
        Bench bench("a\r\nbb\r\nccc\r\n");
        QVERIFY(bench.ShowActive());
        QPlainTextEdit* box = bench.editor.textBox();
        // Alt+E opens the Edit menu; G is Go to Line's access key.
        QTest::keyClick(box, Qt::Key_E, Qt::AltModifier);
        QMenu* edit = bench.editor.findChild<QMenu*>("mnuTextEdit");
        // The menu and the line field may appear only after further events, so QTRY_VERIFY keeps
        // the event loop running until they do or its time runs out.
        QTRY_VERIFY(edit->isVisible());
        QTest::keyClick(edit, Qt::Key_G);
        QTRY_VERIFY(bench.editor.lineField()->isVisible());
        QTRY_VERIFY(bench.editor.lineField()->hasFocus());
        QTest::keyClicks(bench.editor.lineField(), "3");
        QTest::keyClick(bench.editor.lineField(), Qt::Key_Return);
        QVERIFY(!bench.editor.lineField()->isVisible());
        QCOMPARE(box->textCursor().blockNumber(), 2);
        auto* position = bench.editor.findChild<QLabel*>("lblPosition");
        QCOMPARE(position->text(), QString("Ln 3, Col 1"));
        QTest::keyClick(box, Qt::Key_End);
        QCOMPARE(position->text(), QString("Ln 3, Col 4"));

        // Ctrl+G and Escape leave the cursor where it was.
        QTest::keyClick(box, Qt::Key_G, Qt::ControlModifier);
        QTRY_VERIFY(bench.editor.lineField()->hasFocus());
        QCOMPARE(bench.editor.lineField()->text(), QString("3"));
        QTest::keyClicks(bench.editor.lineField(), "1");
        QTest::keyClick(bench.editor.lineField(), Qt::Key_Escape);
        QCOMPARE(position->text(), QString("Ln 3, Col 4"));

        // F3 from the menu's key, then Ctrl+W closes an unchanged text without a question.
        QTest::keyClick(box, Qt::Key_F, Qt::ControlModifier);
        QTest::keyClicks(bench.editor.findField(), "bb");
        // Puts the cursor ahead of "bb", so that F3, sent to the text box this time, finds it
        // going forwards.
        QTest::keyClick(box, Qt::Key_Home, Qt::ControlModifier);
        QTest::keyClick(box, Qt::Key_F3);
        QCOMPARE(box->textCursor().selectedText(), QString("bb"));
        QTest::keyClick(box, Qt::Key_W, Qt::ControlModifier);
        QVERIFY(!bench.editor.isVisible());
        QVERIFY(bench.prompt.messages.empty());
    }

    void ctrlWWithChangesAsksFirst() {
        Bench bench("a\r\n");
        QVERIFY(bench.ShowActive());
        QTest::keyClicks(bench.editor.textBox(), "n");
        bench.prompt.answers = {skn::MessageAnswer::Cancel};
        QTest::keyClick(bench.editor.textBox(), Qt::Key_W, Qt::ControlModifier);
        QCOMPARE(bench.prompt.messages.size(), std::size_t{1});
        QVERIFY(bench.editor.isVisible());
    }

    // C3 A9 is valid UTF-8 but also a GBK pair, so UTF-8 takes precedence. B0 cannot start a UTF-8
    // character, which leaves the code page. Plain ASCII fits both and is shown as "GBK"; a text
    // without a line break is given CR LF.
    void statusNamesTheEncodingAndTheLineBreak_data() {
        QTest::addColumn<std::string>("data");
        QTest::addColumn<QString>("encoding");
        QTest::addColumn<QString>("lineBreak");
        QTest::newRow("ASCII with CR LF") << std::string("a\r\nb\r\n") << "GBK"
                                          << "CR LF";
        QTest::newRow("UTF-8 with LF") << std::string("\xC3\xA9\nb\n") << "UTF-8"
                                       << "LF";
        QTest::newRow("code page with CR") << std::string("\xB0\xA1\rb\r") << "GBK"
                                           << "CR";
        QTest::newRow("one line") << std::string("a") << "GBK"
                                  << "CR LF";
    }

    void statusNamesTheEncodingAndTheLineBreak() {
        QFETCH(std::string, data);
        QFETCH(QString, encoding);
        QFETCH(QString, lineBreak);
        Bench bench(data);
        QCOMPARE(bench.editor.findChild<QLabel*>("lblEncoding")->text(), encoding);
        QCOMPARE(bench.editor.findChild<QLabel*>("lblLineBreak")->text(), lineBreak);
        QCOMPARE(bench.editor.findChild<QLabel*>("lblPosition")->text(), QString("Ln 1, Col 1"));
    }

    // GoToLine counts from 1 and holds the number within the text: of four lines, 99 gives the
    // last, block 3, while 0 and -5 give block 0.
    void goToLineMovesTheCursor_data() {
        QTest::addColumn<int>("line");
        QTest::addColumn<int>("block");
        QTest::newRow("first") << 1 << 0;
        QTest::newRow("third") << 3 << 2;
        QTest::newRow("last") << 4 << 3;
        QTest::newRow("past the end") << 99 << 3;
        QTest::newRow("zero") << 0 << 0;
        QTest::newRow("negative") << -5 << 0;
    }

    void goToLineMovesTheCursor() {
        QFETCH(int, line);
        QFETCH(int, block);
        Bench bench("a\r\nbb\r\nccc\r\ndddd");
        // Starts behind "dddd", so that the rows expecting block 0 and the check for column 0 need
        // a real move.
        bench.editor.textBox()->moveCursor(QTextCursor::End);
        bench.editor.GoToLine(line);
        const QTextCursor cursor = bench.editor.textBox()->textCursor();
        QCOMPARE(cursor.blockNumber(), block);
        QCOMPARE(cursor.positionInBlock(), 0);
        QVERIFY(!cursor.hasSelection());
    }

    void goToLineScrollsIntoView() {
        std::string data;
        for (int i = 1; i <= 400; ++i) data += "line " + std::to_string(i) + "\r\n";
        Bench bench(data);
        QVERIFY(bench.ShowActive());
        bench.editor.GoToLine(300);
        QPlainTextEdit* box = bench.editor.textBox();
        QVERIFY(box->viewport()->rect().contains(box->cursorRect().center()));
        QCOMPARE(box->textCursor().block().text(), QString("line 300"));
    }
};

// Supplies main() with a QApplication for the widgets. The .moc include after it is needed because
// a class with Q_OBJECT is defined in this source file, not in a header.
QTEST_MAIN(TextEditorTest)
#include "TextEditorTest.moc"
