/*
 * Tests the editor window for a package entry's text, from key presses down to the bytes that its
 * save function receives. Each test builds a Bench, which decodes the given bytes, opens an editor
 * on them and records what is saved and asked. Tests that press shortcuts or read the shown title
 * call ShowActive first; others call the editor directly. Inside the editor a line break is "\n",
 * while saved bytes use the break of the opened text, so expected values differ between the two.
 */
#include <gtest/gtest.h>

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
#include "tests/gui/QtValues.h"
#include "tests/support/FakePrompt.h"

namespace {

using skn::ByteBuffer;

// Copies by iterators, so zero bytes inside the string are kept.
ByteBuffer Bytes(const std::string& s) { return ByteBuffer(s.begin(), s.end()); }

// Builds an entry whose size agrees with its data and decodes it as the editor expects.
skn::EditableText Opened(const std::string& data) {
    skn::SkinEntry entry;
    entry.name = "skin.ini";
    entry.data = Bytes(data);
    entry.size = static_cast<std::int32_t>(entry.data.size());
    return skn::OpenTextForEditing(entry);
}

// The length is given because a plain literal would end at the first zero byte: 8 for "[Skin]" and
// its break, 8 for "Name=A" and its break, and 2 zeros make 18. The zeros let the tests see that
// bytes after the text survive a save.
const std::string kInserted = std::string("[Skin]\r\nName=A\r\n\0\0", 18);

// An editor over a scripted prompt whose save function records what it was given.
struct Bench {
    // The save function holds a pointer to this Bench, so a Bench must stay where it was built. It
    // records the bytes before it answers, so a refused save is counted in saved too.
    explicit Bench(const std::string& data, std::string name = "skin.ini")
        : editor(nullptr, std::move(name), Opened(data), prompt, [this](ByteBuffer bytes) {
              saved.push_back(bytes);
              return refusal.value_or(skn::Status());
          }) {}

    // Shows the editor as the active window so that its shortcuts act.
    bool ShowActive() {
        // The order matters: a window can be activated once it is exposed, and shortcuts reach it
        // once it is active. False means that a wait ran out, which callers turn into a failed
        // ASSERT_.
        editor.show();
        if (!QTest::qWaitForWindowExposed(&editor)) return false;
        editor.activateWindow();
        QApplication::setActiveWindow(&editor);
        return QTest::qWaitForWindowActive(&editor);
    }

    // Reads what the window system is given, after Qt has dealt with "[*]". The handle is null
    // until the window has been shown, so ShowActive must come first.
    QString ShownTitle() const { return editor.windowHandle()->title(); }

    skn::test::FakePrompt prompt;
    std::vector<ByteBuffer> saved;
    // Set by a test to make storing fail; while it is empty the save function returns a default
    // Status, which the editor takes as success.
    std::optional<skn::Status> refusal;
    // Declared last so that it is built after the prompt, saved and refusal that it uses, and
    // destroyed before them.
    skn::TextEditor editor;
};

// The window is never shown, so the find bar is checked with isHidden(), which reports the
// widget's own flag; isVisible() would be false whatever that flag said.
TEST(TextEditor, Layout) {
    Bench bench("a=1\r\n");
    skn::TextEditor& editor = bench.editor;
    EXPECT_EQ(editor.objectName(), QString("frmTextEdit"));
    QPlainTextEdit* box = editor.textBox();
    EXPECT_EQ(box->objectName(), QString("txtEdit"));
    EXPECT_FALSE(box->isReadOnly());
    EXPECT_EQ(box->lineWrapMode(), QPlainTextEdit::NoWrap);
    EXPECT_TRUE(box->font().fixedPitch());
    EXPECT_EQ(box->font().styleHint(), QFont::Monospace);
    // The CR LF of the data appears as a single "\n" in the text box.
    EXPECT_EQ(box->toPlainText(), QString("a=1\n"));
    EXPECT_FALSE(editor.modified());
    QWidget* findBar = editor.findChild<QWidget*>("findBar");
    ASSERT_NE(findBar, nullptr);
    EXPECT_TRUE(findBar->isHidden());
    EXPECT_EQ(box->textCursor().position(), 0);
}

struct TitleCase {
    const char* name;
    // The entry's name, which is also the whole title of an unmodified editor.
    std::string entry;
};

// Puts the case's name into GoogleTest's messages instead of the struct's raw bytes.
void PrintTo(const TitleCase& c, std::ostream* os) { *os << c.name; }

class Title : public ::testing::TestWithParam<TitleCase> {};

// Follows one title through a change and back: "odd[" becomes "odd[*" after a typed letter and
// "odd[" again after undo. The shown title is compared, so a name containing "[*]" must come
// through Qt's placeholder handling unchanged.
TEST_P(Title, MarksChanges) {
    const std::string& name = GetParam().entry;
    Bench bench(kInserted, name);
    ASSERT_TRUE(bench.ShowActive());
    const QString plain = QString::fromStdString(name);
    EXPECT_EQ(bench.ShownTitle(), plain);
    QTest::keyClicks(bench.editor.textBox(), "x");
    EXPECT_TRUE(bench.editor.modified());
    EXPECT_EQ(bench.ShownTitle(), plain + "*");
    // Undoing back to the opened text clears the mark.
    bench.editor.textBox()->undo();
    EXPECT_EQ(bench.ShownTitle(), plain);
}

INSTANTIATE_TEST_SUITE_P(Names, Title,
                         ::testing::Values(TitleCase{"Plain", "skin.ini"},
                                           TitleCase{"PlaceholderInTheName", "a[*].ini"},
                                           TitleCase{"EndsInAnOpenBracket", "odd["}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TextEditor, CtrlSSavesTheBytesAndClearsTheMark) {
    Bench bench(kInserted);
    ASSERT_TRUE(bench.ShowActive());
    QPlainTextEdit* box = bench.editor.textBox();
    bench.editor.GoToLine(2);
    QTest::keyClick(box, Qt::Key_End);
    QTest::keyClicks(box, "BC");
    QTest::keyClick(box, Qt::Key_Return);
    QTest::keyClicks(box, "Size=2");
    QTest::keyClick(box, Qt::Key_S, Qt::ControlModifier);
    ASSERT_EQ(bench.saved.size(), std::size_t{1});
    // 8 bytes for the first line, 10 for "Name=ABC" and 8 for "Size=2", breaks included, and the 2
    // zeros make 28.
    EXPECT_EQ(bench.saved[0], Bytes(std::string("[Skin]\r\nName=ABC\r\nSize=2\r\n\0\0", 28)));
    EXPECT_FALSE(bench.editor.modified());
    EXPECT_EQ(bench.ShownTitle(), QString("skin.ini"));
    EXPECT_TRUE(bench.prompt.messages.empty());

    // The next save builds on the saved text.
    QTest::keyClick(box, Qt::Key_Backspace);
    // Backspace took away the 2 behind "Size=", so one byte fewer is expected: 27. The zeros must
    // not have been lost or doubled by the first save.
    QTest::keyClick(box, Qt::Key_S, Qt::ControlModifier);
    ASSERT_EQ(bench.saved.size(), std::size_t{2});
    EXPECT_EQ(bench.saved[1], Bytes(std::string("[Skin]\r\nName=ABC\r\nSize=\r\n\0\0", 27)));

    // Nothing changed, nothing to save.
    QTest::keyClick(box, Qt::Key_S, Qt::ControlModifier);
    // Still two: an unmodified text doesn't reach the save function.
    EXPECT_EQ(bench.saved.size(), std::size_t{2});
}

// The literals are split after \xA0 because a following b would be read as a further hex digit of
// the escape. QPlainTextEdit's toPlainText() turns a no-break space into an ordinary one, so the
// test compares the editor's own text() and the saved bytes instead.
TEST(TextEditor, KeptCharactersSurviveTheWidget) {
    // A no-break space and a tab come back as they were, not as spaces.
    const std::string data =
        "a\xC2\xA0"
        "b\tc=\xE4\xBD\xA0\n";
    Bench bench(data);
    QPlainTextEdit* box = bench.editor.textBox();
    EXPECT_EQ(bench.editor.text(), std::string("a\xC2\xA0"
                                               "b\tc=\xE4\xBD\xA0\n"));
    box->moveCursor(QTextCursor::End);
    box->insertPlainText("d");
    ASSERT_TRUE(bench.editor.Save());
    ASSERT_EQ(bench.saved.size(), std::size_t{1});
    // The text came with LF, so the saved bytes hold no CR; the added letter is the one
    // difference.
    EXPECT_EQ(bench.saved.at(0), Bytes(data + "d"));
}

// Plain ASCII text is opened as GBK (see the StatusBar cases), and the euro sign inserted here
// can't be stored in it. Saving must then stop before the save function is called and leave the
// text, the mark and the window as they were.
TEST(TextEditor, RefusedCharacterKeepsTheText) {
    Bench bench("a=1\r\nb=2\r\n");
    ASSERT_TRUE(bench.ShowActive());
    QPlainTextEdit* box = bench.editor.textBox();
    bench.editor.GoToLine(2);
    box->insertPlainText(QString::fromUtf8("\xE2\x82\xAC"));
    // Kept for comparison after the failed save, which must not drop or replace the character.
    const QString typed = box->toPlainText();
    QTest::keyClick(box, Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(bench.saved.empty());
    ASSERT_EQ(bench.prompt.messages.size(), std::size_t{1});
    const std::string& text = bench.prompt.messages[0].text;
    EXPECT_NE(text.find("\"skin.ini\""), std::string::npos) << text;
    // Lines are counted from 1 in the message, as in GoToLine(2), which placed the character.
    EXPECT_NE(text.find("line 2"), std::string::npos) << text;
    EXPECT_NE(text.find("\"\xE2\x82\xAC\" (U+20AC)"), std::string::npos) << text;
    EXPECT_TRUE(bench.prompt.messages[0].icon == skn::MessageIcon::Exclamation);
    EXPECT_TRUE(bench.editor.isVisible());
    EXPECT_TRUE(bench.editor.modified());
    EXPECT_EQ(box->toPlainText(), typed);
    EXPECT_EQ(bench.ShownTitle(), QString("skin.ini*"));
}

// Here the text can be encoded but the store refuses it: the save function is called once, the
// Status is shown as "skin.ini: too large", and the text stays modified because nothing was
// stored.
TEST(TextEditor, FailedStoreKeepsTheChanges) {
    Bench bench("a");
    bench.refusal = skn::Status(skn::ErrorCode::FormatLimit, "skin.ini", "too large");
    bench.editor.textBox()->insertPlainText("b");
    EXPECT_FALSE(bench.editor.Save());
    EXPECT_EQ(bench.saved.size(), std::size_t{1});
    ASSERT_EQ(bench.prompt.messages.size(), std::size_t{1});
    EXPECT_NE(bench.prompt.messages[0].text.find("skin.ini: too large"), std::string::npos);
    EXPECT_TRUE(bench.editor.modified());
}

struct ClosingCase {
    const char* name;
    skn::MessageAnswer answer;
    // Makes the save function return an error, so that answering Yes doesn't lead to a stored
    // text.
    bool refuseStore;
    bool closed;
    // Counts calls of the save function, including a refused one.
    int saves;
};

void PrintTo(const ClosingCase& c, std::ostream* os) { *os << c.name; }

class ClosingWithChanges : public ::testing::TestWithParam<ClosingCase> {};

// The letter goes in front of the first line, so "k=v" becomes "nk=v". close() then asks, and the
// scripted answer decides whether the text is saved and the window goes. A window that stays open
// must still hold the changed text and its mark.
TEST_P(ClosingWithChanges, Asks) {
    const ClosingCase& c = GetParam();
    Bench bench("k=v\r\n", "x[*].ini");
    if (c.refuseStore) bench.refusal = skn::Status(skn::ErrorCode::WriteFailed, "no room");
    ASSERT_TRUE(bench.ShowActive());
    QTest::keyClicks(bench.editor.textBox(), "n");
    bench.prompt.answers = {c.answer};
    bench.editor.close();
    // Asks for at least one message and not exactly one, because a refused save reports its error
    // after the question.
    ASSERT_FALSE(bench.prompt.messages.empty());
    const skn::test::FakePrompt::Message& question = bench.prompt.messages[0];
    // The name is shown in the question with its "[*]" as it stands and without the star of the
    // title.
    EXPECT_EQ(question.text, std::string("Do you want to save the changes to x[*].ini?"));
    EXPECT_TRUE(question.buttons == skn::MessageButtons::YesNoCancel);
    EXPECT_EQ(bench.editor.isVisible(), !c.closed);
    // An ASSERT_, since saved[0] is read below when a save was expected.
    ASSERT_EQ(static_cast<int>(bench.saved.size()), c.saves);
    if (c.saves > 0) {
        EXPECT_EQ(bench.saved[0], Bytes("nk=v\r\n"));
    }
    if (!c.closed) {
        EXPECT_EQ(bench.editor.text(), std::string("nk=v\n"));
        EXPECT_TRUE(bench.editor.modified());
    }
}

// The last case tells a save that was tried from one that worked: Yes calls the save function
// once, the store refuses, and the window stays open so that the changes aren't lost.
INSTANTIATE_TEST_SUITE_P(
    Answers, ClosingWithChanges,
    ::testing::Values(ClosingCase{"YesSaves", skn::MessageAnswer::Yes, false, true, 1},
                      ClosingCase{"NoDiscards", skn::MessageAnswer::No, false, true, 0},
                      ClosingCase{"CancelKeepsItOpen", skn::MessageAnswer::Cancel, false, false, 0},
                      ClosingCase{"YesButSavingFails", skn::MessageAnswer::Yes, true, false, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// With Cancel as the answer the window must stay, which shows that Escape in the text box goes
// through the question and doesn't hide the window directly.
TEST(TextEditor, EscapeClosesThroughTheSameQuestion) {
    Bench bench("k=v");
    ASSERT_TRUE(bench.ShowActive());
    QTest::keyClicks(bench.editor.textBox(), "n");
    bench.prompt.answers = {skn::MessageAnswer::Cancel};
    QTest::keyClick(bench.editor.textBox(), Qt::Key_Escape);
    EXPECT_EQ(bench.prompt.messages.size(), std::size_t{1});
    EXPECT_TRUE(bench.editor.isVisible());
}

// With no change there is nothing to ask or save, so no answer is scripted and both records must
// stay empty.
TEST(TextEditor, ClosingUnchangedDoesNotAsk) {
    Bench bench(kInserted);
    ASSERT_TRUE(bench.ShowActive());
    bench.editor.close();
    EXPECT_FALSE(bench.editor.isVisible());
    EXPECT_TRUE(bench.prompt.messages.empty());
    EXPECT_TRUE(bench.saved.empty());
}

// Starting at the top, Return finds "needle" in block 1 and F3 finds "NEEDLE" in block 2, so case
// is ignored. Return then wraps round to block 1, and Shift+F3 goes backwards from there, wrapping
// to block 2. Blocks count from 0.
TEST(TextEditor, CtrlFFindsAndWraps) {
    Bench bench("one\r\nneedle two\r\nthree NEEDLE\r\n");
    ASSERT_TRUE(bench.ShowActive());
    QPlainTextEdit* box = bench.editor.textBox();
    QTest::keyClick(box, Qt::Key_F, Qt::ControlModifier);
    QLineEdit* field = bench.editor.findField();
    EXPECT_TRUE(field->isVisible());
    EXPECT_TRUE(field->hasFocus());
    QTest::keyClicks(field, "needle");
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(box->textCursor().selectedText(), QString("needle"));
    EXPECT_EQ(box->textCursor().blockNumber(), 1);
    // The keys are sent to the search field, which must keep working as the place to search from
    // while the selection moves in the text box.
    QTest::keyClick(field, Qt::Key_F3);
    EXPECT_EQ(box->textCursor().selectedText(), QString("NEEDLE"));
    EXPECT_EQ(box->textCursor().blockNumber(), 2);
    // Past the last occurrence the search wraps to the first.
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(box->textCursor().blockNumber(), 1);
    QTest::keyClick(field, Qt::Key_F3, Qt::ShiftModifier);
    EXPECT_EQ(box->textCursor().blockNumber(), 2);
    auto* result = bench.editor.findChild<QLabel*>("lblFindResult");
    ASSERT_NE(result, nullptr);
    // A search that wrapped still found something, so no result text is shown.
    EXPECT_TRUE(result->text().isEmpty());

    field->setText("absent");
    const int before = box->textCursor().position();
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(result->text(), QString("Not found"));
    // A failed search leaves the cursor at the occurrence found before.
    EXPECT_EQ(box->textCursor().position(), before);

    // Escape closes the find bar, not the editor.
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_FALSE(field->isVisible());
    EXPECT_TRUE(bench.editor.isVisible());
    EXPECT_FALSE(bench.editor.modified());
}

// Collects the captions of the menu bar and of the items below, in order. Separators are left out;
// an item without a shortcut would end in a space, as the blank is added regardless.
TEST(TextEditor, MenusHoldTheCommandsWithTheirKeys) {
    Bench bench("a=1\r\n");
    QStringList menus;
    QStringList items;
    for (QAction* menuAction : bench.editor.menuBar()->actions()) {
        menus << menuAction->text();
        // Each action on the menu bar must carry a menu, since it is used without a check.
        for (QAction* item : menuAction->menu()->actions()) {
            if (item->isSeparator()) continue;
            items << item->text() + " " + item->shortcut().toString(QKeySequence::PortableText);
        }
    }
    EXPECT_EQ(menus, (QStringList{"&File", "&Edit"}));
    EXPECT_EQ(items, (QStringList{"&Save to Package Ctrl+S", "&Close Ctrl+W", "&Undo Ctrl+Z",
                                  "&Redo Ctrl+Shift+Z", "Cu&t Ctrl+X", "&Copy Ctrl+C",
                                  "&Paste Ctrl+V", "Select &All Ctrl+A", "&Find... Ctrl+F",
                                  "Find &Next F3", "&Go to Line... Ctrl+G"}));
}

// Walks through the states that the Edit menu depends on. Undo needs a change, redo an undone
// change, copy and cut a selection: typing "x" turns Undo on, undoing it turns Redo on, and
// selecting the text turns Copy and Cut on.
TEST(TextEditor, EditMenuFollowsTheText) {
    Bench bench("abc\r\n");
    ASSERT_TRUE(bench.ShowActive());
    QMenu* edit = bench.editor.findChild<QMenu*>("mnuTextEdit");
    ASSERT_NE(edit, nullptr);
    const auto enabled = [&](const char* name) {
        // The items are read after aboutToShow, sent by hand because the menu isn't opened.
        emit edit->aboutToShow();
        return bench.editor.findChild<QAction*>(name)->isEnabled();
    };
    EXPECT_FALSE(enabled("mnuTextUndo"));
    EXPECT_FALSE(enabled("mnuTextCopy"));
    QTest::keyClicks(bench.editor.textBox(), "x");
    EXPECT_TRUE(enabled("mnuTextUndo"));
    EXPECT_FALSE(enabled("mnuTextRedo"));
    bench.editor.findChild<QAction*>("mnuTextUndo")->trigger();
    EXPECT_EQ(bench.editor.text(), std::string("abc\n"));
    EXPECT_TRUE(enabled("mnuTextRedo"));
    bench.editor.findChild<QAction*>("mnuTextSelectAll")->trigger();
    EXPECT_TRUE(enabled("mnuTextCopy"));
    EXPECT_TRUE(enabled("mnuTextCut"));
}

// One session by keyboard: Go to Line through the menu, the same by Ctrl+G but given up, a search
// by F3, and closing by Ctrl+W. Each part starts from the cursor that the last one left. The waits
// are for the menu and the line field, which may need some turns of the event loop to show or take
// focus.
TEST(TextEditor, MenusByRealKeys) {
    Bench bench("a\r\nbb\r\nccc\r\n");
    ASSERT_TRUE(bench.ShowActive());
    QPlainTextEdit* box = bench.editor.textBox();
    // Alt+E opens the Edit menu; G is Go to Line's access key.
    QTest::keyClick(box, Qt::Key_E, Qt::AltModifier);
    QMenu* edit = bench.editor.findChild<QMenu*>("mnuTextEdit");
    ASSERT_NE(edit, nullptr);
    SKN_EXPECT_TRUE_SOON(edit->isVisible());
    // Sent to the menu, not the text box, because the open menu takes the access key.
    QTest::keyClick(edit, Qt::Key_G);
    SKN_EXPECT_TRUE_SOON(bench.editor.lineField()->isVisible());
    SKN_EXPECT_TRUE_SOON(bench.editor.lineField()->hasFocus());
    QTest::keyClicks(bench.editor.lineField(), "3");
    QTest::keyClick(bench.editor.lineField(), Qt::Key_Return);
    EXPECT_FALSE(bench.editor.lineField()->isVisible());
    EXPECT_EQ(box->textCursor().blockNumber(), 2);
    auto* position = bench.editor.findChild<QLabel*>("lblPosition");
    ASSERT_NE(position, nullptr);
    EXPECT_EQ(position->text(), QString("Ln 3, Col 1"));
    QTest::keyClick(box, Qt::Key_End);
    // The column counts from 1 as well: behind the three letters of "ccc" it is 4.
    EXPECT_EQ(position->text(), QString("Ln 3, Col 4"));

    // Ctrl+G and Escape leave the cursor where it was.
    QTest::keyClick(box, Qt::Key_G, Qt::ControlModifier);
    SKN_EXPECT_TRUE_SOON(bench.editor.lineField()->hasFocus());
    // The field opens with the current line in it.
    EXPECT_EQ(bench.editor.lineField()->text(), QString("3"));
    QTest::keyClicks(bench.editor.lineField(), "1");
    QTest::keyClick(bench.editor.lineField(), Qt::Key_Escape);
    EXPECT_EQ(position->text(), QString("Ln 3, Col 4"));

    // F3 from the menu's key, then Ctrl+W closes an unchanged text without a question.
    QTest::keyClick(box, Qt::Key_F, Qt::ControlModifier);
    QTest::keyClicks(bench.editor.findField(), "bb");
    // Ctrl+Home sends the cursor to the start of the text, so that the next occurrence of "bb"
    // lies ahead of it.
    QTest::keyClick(box, Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClick(box, Qt::Key_F3);
    EXPECT_EQ(box->textCursor().selectedText(), QString("bb"));
    QTest::keyClick(box, Qt::Key_W, Qt::ControlModifier);
    EXPECT_FALSE(bench.editor.isVisible());
    EXPECT_TRUE(bench.prompt.messages.empty());
}

// Ctrl+W must lead to the same question as closing the window; Cancel leaves the editor open.
TEST(TextEditor, CtrlWWithChangesAsksFirst) {
    Bench bench("a\r\n");
    ASSERT_TRUE(bench.ShowActive());
    QTest::keyClicks(bench.editor.textBox(), "n");
    bench.prompt.answers = {skn::MessageAnswer::Cancel};
    QTest::keyClick(bench.editor.textBox(), Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ(bench.prompt.messages.size(), std::size_t{1});
    EXPECT_TRUE(bench.editor.isVisible());
}

struct StatusCase {
    const char* name;
    std::string data;
    QString encoding;
    QString lineBreak;
};

void PrintTo(const StatusCase& c, std::ostream* os) { *os << c.name; }

class StatusBar : public ::testing::TestWithParam<StatusCase> {};

// The labels must be filled as soon as the editor is built, since the window is never shown and no
// key is pressed.
TEST_P(StatusBar, NamesTheEncodingAndTheLineBreak) {
    const StatusCase& c = GetParam();
    Bench bench(c.data);
    auto* encoding = bench.editor.findChild<QLabel*>("lblEncoding");
    auto* lineBreak = bench.editor.findChild<QLabel*>("lblLineBreak");
    auto* position = bench.editor.findChild<QLabel*>("lblPosition");
    ASSERT_TRUE(encoding != nullptr && lineBreak != nullptr && position != nullptr);
    EXPECT_EQ(encoding->text(), c.encoding);
    EXPECT_EQ(lineBreak->text(), c.lineBreak);
    EXPECT_EQ(position->text(), QString("Ln 1, Col 1"));
}

// ASCII bytes alone count as GBK. C3 A9 is a valid pair in GBK too, but as valid UTF-8 it is taken
// for UTF-8. B0 can't begin a UTF-8 character, so B0 A1 falls back to GBK. A text without a line
// break gets CR LF.
INSTANTIATE_TEST_SUITE_P(
    Texts, StatusBar,
    ::testing::Values(StatusCase{"AsciiWithCrLf", "a\r\nb\r\n", "GBK", "CR LF"},
                      StatusCase{"Utf8WithLf", "\xC3\xA9\nb\n", "UTF-8", "LF"},
                      StatusCase{"CodePageWithCr", "\xB0\xA1\rb\r", "GBK", "CR"},
                      StatusCase{"OneLine", "a", "GBK", "CR LF"}),
    [](const auto& info) { return std::string(info.param.name); });

struct GoToLineCase {
    const char* name;
    // The line as a user counts it, from 1; block is the expected QTextBlock number, from 0.
    int line;
    int block;
};

void PrintTo(const GoToLineCase& c, std::ostream* os) { *os << c.name; }

class GoToLine : public ::testing::TestWithParam<GoToLineCase> {};

// The cursor is first put at the end, block 3 behind "dddd", so that landing at the start of a
// line shows that it was moved, even for the last line.
TEST_P(GoToLine, MovesTheCursor) {
    const GoToLineCase& c = GetParam();
    Bench bench("a\r\nbb\r\nccc\r\ndddd");
    bench.editor.textBox()->moveCursor(QTextCursor::End);
    bench.editor.GoToLine(c.line);
    const QTextCursor cursor = bench.editor.textBox()->textCursor();
    EXPECT_EQ(cursor.blockNumber(), c.block);
    EXPECT_EQ(cursor.positionInBlock(), 0);
    EXPECT_FALSE(cursor.hasSelection());
}

// Numbers outside the four lines are brought to the nearest one: 99 gives block 3, while 0 and -5
// give block 0.
INSTANTIATE_TEST_SUITE_P(Lines, GoToLine,
                         ::testing::Values(GoToLineCase{"First", 1, 0}, GoToLineCase{"Third", 3, 2},
                                           GoToLineCase{"Last", 4, 3},
                                           GoToLineCase{"PastTheEnd", 99, 3},
                                           GoToLineCase{"Zero", 0, 0},
                                           GoToLineCase{"Negative", -5, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TextEditor, GoToLineScrollsIntoView) {
    std::string data;
    for (int i = 1; i <= 400; ++i) data += "line " + std::to_string(i) + "\r\n";
    Bench bench(data);
    ASSERT_TRUE(bench.ShowActive());
    bench.editor.GoToLine(300);
    QPlainTextEdit* box = bench.editor.textBox();
    EXPECT_TRUE(box->viewport()->rect().contains(box->cursorRect().center()));
    EXPECT_EQ(box->textCursor().block().text(), QString("line 300"));
}

}  // namespace
