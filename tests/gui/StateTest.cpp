/*
 * Drives the main window through its menu actions and checks what they lead to: the document's
 * state, path and modified count, the list's rows, the caption and the enabled items. A scripted
 * prompt stands in for file dialogs and message boxes: a test puts paths or answers into it before
 * triggering the command that takes them, then reads the dialogs and messages it recorded. A
 * command that finds no path waiting behaves as if its dialog was cancelled. The records pile up
 * during a test, so the two Expect helpers suit tests with a single dialog or question.
 */
#include <unistd.h>

#include <QMenuBar>
#include <QWindow>

#include "core/FileSystem.h"
#include "core/PackageIo.h"
#include "tests/gui/WindowFixture.h"

namespace skn::test {
namespace {

// Order counts here: ExpectFileDialog compares the whole list and wants index 0 selected, so the
// skin filter has to stay first.
const std::vector<FileFilter> kSkinFilter = {{"Quillfire2 Skin Files (*.skn)", {"*.skn"}},
                                             {"All Files (*.*)", {"*.*"}}};

using State = WindowFixture;

// The one file dialog that a command showed, started in the given folder with the first
// filter selected.
void ExpectFileDialog(const FakePrompt& prompt, FakePrompt::DialogKind kind,
                      const std::string& title, const std::vector<FileFilter>& filters) {
    // Guards the [0] below. A failed ASSERT_ leaves this helper alone, not the test that called
    // it, so the caller's later checks still run.
    ASSERT_EQ(prompt.dialogs.size(), 1u);
    EXPECT_EQ(prompt.dialogs[0].kind, kind);
    EXPECT_EQ(prompt.dialogs[0].title, title);
    EXPECT_EQ(prompt.dialogs[0].filters, filters);
    // CurrentFolder() is read now, not when the dialog opened, so a test must not change the
    // working directory between the command and this call.
    EXPECT_EQ(prompt.dialogs[0].initialFolder, CurrentFolder());
    EXPECT_EQ(prompt.dialogs[0].selectedFilter, 0u);
}

// The window is shown first because isVisible() is false for every child of a window that isn't
// shown; only then does a false answer say that the list itself is hidden.
TEST_F(State, StartUpIsNoDocumentWithHiddenListAndPlainCaption) {
    ShowActive();
    EXPECT_EQ(window->objectName().toStdString(), "frmMain");
    EXPECT_EQ(window->document().state(), DocumentState::NoDocument);
    EXPECT_EQ(window->document().modified(), 0);
    EXPECT_EQ(window->document().path(), "");
    EXPECT_EQ(Caption(), kTitle);
    EXPECT_FALSE(List()->isVisible());
    EXPECT_EQ(List()->model()->rowCount(), 0);
    EXPECT_FALSE(window->windowIcon().isNull());
    EXPECT_EQ(window->width(), 504);
    // The menu bar lies inside the window's height and its own height depends on style and font,
    // so it is taken off to leave the 362 pixels below it.
    EXPECT_EQ(window->height() - window->menuBar()->height(), 362);
}

// New comes first because the list stays hidden while there is no document.
TEST_F(State, ListCoversTheClientAreaAtEverySize) {
    ShowActive();
    Action("mnuNew")->trigger();
    for (const QSize size : {QSize(504, 400), QSize(900, 700), QSize(120, 80)}) {
        window->resize(size);
        QCoreApplication::processEvents();
        // The window's rectangle with its top edge moved down by the menu bar: with a bar of 20
        // pixels, 504x400 gives a list at (0, 20) of 504x380. The bar is measured again for each
        // size, as a narrow window can wrap it onto more rows.
        const QRect client = window->rect().adjusted(0, window->menuBar()->height(), 0, 0);
        EXPECT_EQ(List()->geometry(), client) << size.width() << "x" << size.height();
    }
}

// The question before a modified document is dropped: its text, icon and buttons.
void ExpectSaveQuestion(const FakePrompt& prompt, const std::string& name) {
    // Counts the messages of the whole test, so the question must be the one message shown so far.
    ASSERT_EQ(prompt.messages.size(), 1u);
    EXPECT_EQ(prompt.messages[0].text,
              "The content in " + name + " has changed.\nDo you want to save the changes?");
    EXPECT_EQ(prompt.messages[0].icon, MessageIcon::Exclamation);
    EXPECT_EQ(prompt.messages[0].buttons, MessageButtons::YesNoCancel);
}

// NewWith leaves a modified document with one entry, so the second New has to ask before dropping
// it. The answer No lets it go without a save, and the checks make sure that nothing of it remains
// in the list or the package.
TEST_F(State, NewShowsAnEmptyUntitledDocument) {
    NewWith({"a.txt"});
    prompt.answers = {MessageAnswer::No};
    Action("mnuNew")->trigger();
    EXPECT_EQ(window->document().state(), DocumentState::NewDocument);
    EXPECT_EQ(window->document().modified(), 0);
    EXPECT_EQ(window->document().path(), "");
    // isVisibleTo asks whether the list would show if the window did, so the test needs no shown
    // window.
    EXPECT_TRUE(List()->isVisibleTo(window.get()));
    EXPECT_TRUE(Items().empty());
    EXPECT_TRUE(window->document().package().entries.empty());
    EXPECT_EQ(window->document().package().id, kDefaultPackageId);
    EXPECT_EQ(Caption(), "Untitled - " + kTitle);
    ExpectSaveQuestion(prompt, "Untitled");
}

// The document left by NewWith is modified, so Open needs both a path and an answer: No drops the
// old entries, and the path names the package that replaces them.
TEST_F(State, OpenLoadsTheChosenFileAndListsItsEntries) {
    NewWith({"x.txt"});
    const std::string path = WritePackage("default.skn", {"a.ini", "b.txt", "c.b15"});
    prompt.openResults = {path};
    prompt.answers = {MessageAnswer::No};
    Action("mnuOpen")->trigger();

    ExpectFileDialog(prompt, FakePrompt::DialogKind::Open, "Open", kSkinFilter);

    EXPECT_EQ(window->document().state(), DocumentState::OpenedDocument);
    EXPECT_EQ(window->document().path(), path);
    EXPECT_EQ(window->document().modified(), 0);
    EXPECT_TRUE(List()->isVisibleTo(window.get()));
    EXPECT_EQ(Items(), (std::vector<std::string>{"a.ini", "b.txt", "c.b15"}));
    // Items() was just checked against the file's order; comparing it with EntryNames() ties the
    // list's rows to the document's entries, in the same order.
    EXPECT_EQ(EntryNames(), Items());
    EXPECT_EQ(Caption(), "default.skn - " + kTitle);
    // The prompt carries a title of its own, which has to follow the caption at each change of
    // document.
    EXPECT_EQ(prompt.title(), Caption());
    ExpectSaveQuestion(prompt, "Untitled");
}

// An untitled document has no path to write to, so Save goes through the Save As dialog.
// Afterwards the document counts as opened from the chosen path, unmodified, with its entries
// untouched.
TEST_F(State, SaveOfNewDocumentAsksForPathAndOpensIt) {
    NewWith({"a.txt"});
    const std::string path = dir.File("a.skn");
    prompt.saveResults = {path};
    Action("mnuSave")->trigger();

    ExpectFileDialog(prompt, FakePrompt::DialogKind::Save, "Save As", kSkinFilter);
    EXPECT_EQ(window->document().state(), DocumentState::OpenedDocument);
    EXPECT_EQ(window->document().path(), path);
    EXPECT_EQ(window->document().modified(), 0);
    EXPECT_EQ(Caption(), "a.skn - " + kTitle);
    EXPECT_EQ(Items(), (std::vector<std::string>{"a.txt"}));

    // What was written reads back as the same package.
    SkinPackage reread;
    ASSERT_TRUE(LoadPackage(path, reread));
    // Stops the test before entries[0] is read from an empty list.
    ASSERT_EQ(reread.entries.size(), 1u);
    EXPECT_EQ(reread.entries[0].name, "a.txt");
    EXPECT_EQ(reread.id, kDefaultPackageId);
}

// The package is opened and left unmodified, then its file is deleted. A Save that skipped
// unmodified documents would leave the file missing, so FileExists proves that it was written
// again, and the empty dialog list that the known path was used.
TEST_F(State, SaveOfOpenedDocumentWritesAgainWithoutDialogEvenUnmodified) {
    const std::string path = WritePackage("p.skn", {"a.txt"});
    window->commands().OpenPath(path);
    ASSERT_TRUE(::unlink(path.c_str()) == 0);
    Action("mnuSave")->trigger();
    EXPECT_TRUE(prompt.dialogs.empty());
    EXPECT_TRUE(FileExists(path));
    EXPECT_EQ(Caption(), "p.skn - " + kTitle);
}

TEST_F(State, SaveAsStartsInTheFilesFolderWhileItExistsElseInTheStartFolder) {
    const std::string path = WritePackage("p.skn", {"a.txt"});
    window->commands().OpenPath(path);
    Action("mnuSaveAs")->trigger();  // cancelled: nothing changes
    ASSERT_EQ(prompt.dialogs.size(), 1u);
    // The folder is handed over with its closing slash.
    EXPECT_EQ(prompt.dialogs[0].initialFolder, dir.path() + "/");
    EXPECT_EQ(window->document().path(), path);

    // Removes the file but not its folder: the start folder is chosen by whether the file exists,
    // so this alone must send the next dialog to CurrentFolder().
    ASSERT_TRUE(::unlink(path.c_str()) == 0);
    const std::string other = dir.File("q.skn");
    prompt.saveResults = {other};
    Action("mnuSaveAs")->trigger();
    ASSERT_EQ(prompt.dialogs.size(), 2u);
    // Index 1, because the cancelled dialog above is still recorded at index 0.
    EXPECT_EQ(prompt.dialogs[1].initialFolder, CurrentFolder());
    EXPECT_EQ(window->document().path(), other);
    EXPECT_EQ(Caption(), "q.skn - " + kTitle);
}

// Answering No must reach the same state as at start-up: no document, no path, no rows, a hidden
// list and the bare title, in the window and in the prompt.
TEST_F(State, CloseOfAModifiedDocumentAsksAndNoDropsIt) {
    NewWith({"a.txt"});
    // Makes sure that the document is modified, without which Close would have nothing to ask.
    ASSERT_EQ(Caption(), "Untitled* - " + kTitle);
    prompt.answers = {MessageAnswer::No};
    Action("mnuClose")->trigger();
    EXPECT_EQ(window->document().state(), DocumentState::NoDocument);
    EXPECT_EQ(window->document().modified(), 0);
    EXPECT_EQ(window->document().path(), "");
    EXPECT_FALSE(List()->isVisibleTo(window.get()));
    EXPECT_TRUE(Items().empty());
    EXPECT_TRUE(window->document().package().entries.empty());
    EXPECT_EQ(Caption(), kTitle);
    EXPECT_EQ(prompt.title(), kTitle);
    ExpectSaveQuestion(prompt, "Untitled");
}

// New needs no scripted answer here, as there is no document yet that could have changes.
// Inserting a file changes the content but not the state: the document stays a new one, with a
// star after its name.
TEST_F(State, InsertFileAppendsTheChosenFileAndMarksTheCaption) {
    Action("mnuNew")->trigger();
    const std::string file = WriteLoose("skin.ini", "[skin]");
    prompt.openResults = {file};
    Action("mnuInsertFile")->trigger();
    ExpectFileDialog(prompt, FakePrompt::DialogKind::Open, "Open", {{"All Files (*.*)", {"*.*"}}});
    EXPECT_EQ(Items(), (std::vector<std::string>{"skin.ini"}));
    EXPECT_EQ(EntryNames(), Items());
    EXPECT_EQ(window->document().modified(), 1);
    EXPECT_EQ(window->document().state(), DocumentState::NewDocument);
    EXPECT_EQ(Caption(), "Untitled* - " + kTitle);
    EXPECT_EQ(prompt.title(), Caption());

    // A second change keeps a single mark.
    prompt.openResults = {file};
    Action("mnuInsertFile")->trigger();
    // The same file may be inserted twice: equal names are kept as two entries, not merged or
    // replaced.
    EXPECT_EQ(Items(), (std::vector<std::string>{"skin.ini", "skin.ini"}));
    EXPECT_EQ(Caption(), "Untitled* - " + kTitle);
}

// No results are queued, so each of the four dialogs is cancelled. A row is selected because
// Extract is meant for selected entries; its case in Enabling is true only with a selection.
TEST_F(State, CancelledDialogsChangeNothing) {
    const std::string path = WritePackage("p.skn", {"a.txt", "b.txt"});
    window->commands().OpenPath(path);
    Select({0});
    Action("mnuOpen")->trigger();
    Action("mnuSaveAs")->trigger();
    Action("mnuInsertFile")->trigger();
    Action("mnuExtract")->trigger();
    EXPECT_EQ(prompt.dialogs.size(), 4u);
    // The document is unmodified, so Open has no reason to ask about saving.
    EXPECT_TRUE(prompt.messages.empty());
    EXPECT_EQ(window->document().state(), DocumentState::OpenedDocument);
    EXPECT_EQ(window->document().path(), path);
    EXPECT_EQ(window->document().modified(), 0);
    EXPECT_EQ(Items(), (std::vector<std::string>{"a.txt", "b.txt"}));
    EXPECT_EQ(Caption(), "p.skn - " + kTitle);
}

TEST_F(State, CaptionShowsAPathWithoutSeparatorWhole) {
    const std::string path = WritePackage("plain.skn", {"a.txt"});
    char previous[4096];
    // getcwd gives null when the path doesn't fit the buffer; the test then stops before it has
    // changed folder.
    ASSERT_NE(::getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(::chdir(dir.path().c_str()), 0);
    window->commands().OpenPath("plain.skn");
    // The working directory belongs to the whole process, so it is put back right after the one
    // call that needs it and before checks that other tests' folders don't depend on.
    ASSERT_EQ(::chdir(previous), 0);
    EXPECT_EQ(window->document().path(), "plain.skn");
    EXPECT_EQ(Caption(), "plain.skn - " + kTitle);
    (void)path;
}

// Qt treats "[*]" in a window title as the place for its modified mark and would not show it as
// typed. The window is shown first because windowHandle() is null until a native window exists.
TEST_F(State, CaptionShowsBracketedStarsOfAFileNameAsTheyStand) {
    ShowActive();
    window->commands().OpenPath(WritePackage("x[*].skn", {"a.txt"}));
    // What the window system shows, after Qt's own handling of the title.
    EXPECT_EQ(window->windowHandle()->title().toStdString(), "x[*].skn - " + kTitle);
    EXPECT_EQ(prompt.title(), "x[*].skn - " + kTitle);
}

// The mark belongs to the file name: "default.skn" turns into "default.skn*" ahead of the dash,
// not at the end of the caption.
TEST_F(State, OpenedModifiedCaptionCarriesTheMarkAfterTheFileName) {
    window->commands().OpenPath(WritePackage("default.skn", {"a.txt"}));
    EXPECT_EQ(Caption(), "default.skn - " + kTitle);
    prompt.openResults = {WriteLoose("b.txt", "b")};
    Action("mnuInsertFile")->trigger();
    EXPECT_EQ(Caption(), "default.skn* - " + kTitle);
}

// Enabling of every item by state and selection, after the menu's aboutToShow.
struct EnablingCase {
    const char* name;
    const char* item;
    // The menu whose aboutToShow brings the item up to date before it is read.
    const char* menu;
    bool noDocument;
    bool documentWithoutSelection;
    bool documentWithSelection;
};

void PrintTo(const EnablingCase& c, std::ostream* os) { *os << c.name; }

// WindowFixture is already a test class, so just the parameter interface is added; TestWithParam
// would bring in a second ::testing::Test base.
class Enabling : public WindowFixture, public ::testing::WithParamInterface<EnablingCase> {};

// Reads the item five times on one window, so going back is checked as well as going forward. For
// Extract the answers run false, false, true, false, false: no document, nothing selected, one
// selected, cleared, closed.
TEST_P(Enabling, FollowsStateAndSelection) {
    const EnablingCase& c = GetParam();
    auto enabledNow = [&] {
        // The menu isn't opened here, so its signal is sent by hand; the enabled state is read
        // straight after it.
        emit Menu(c.menu)->aboutToShow();
        return Action(c.item)->isEnabled();
    };
    EXPECT_EQ(enabledNow(), c.noDocument) << "no document";
    NewWith({"a.txt", "b.txt"});
    EXPECT_EQ(enabledNow(), c.documentWithoutSelection) << "new, nothing selected";
    Select({1});
    EXPECT_EQ(enabledNow(), c.documentWithSelection) << "new, one selected";
    List()->clearSelection();
    EXPECT_EQ(enabledNow(), c.documentWithoutSelection) << "selection cleared";
    prompt.answers = {MessageAnswer::No};
    Action("mnuClose")->trigger();
    EXPECT_EQ(enabledNow(), c.noDocument) << "closed";
}

// The name becomes part of the test's name, so it must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Items, Enabling,
    ::testing::Values(EnablingCase{"New", "mnuNew", "mnuFile", true, true, true},
                      EnablingCase{"Open", "mnuOpen", "mnuFile", true, true, true},
                      EnablingCase{"Save", "mnuSave", "mnuFile", false, true, true},
                      EnablingCase{"SaveAs", "mnuSaveAs", "mnuFile", false, true, true},
                      EnablingCase{"Close", "mnuClose", "mnuFile", false, true, true},
                      EnablingCase{"Properties", "mnuProperties", "mnuFile", false, true, true},
                      EnablingCase{"Exit", "mnuExit", "mnuFile", true, true, true},
                      EnablingCase{"InsertFile", "mnuInsertFile", "mnuEdit", false, true, true},
                      EnablingCase{"Extract", "mnuExtract", "mnuEdit", false, false, true},
                      EnablingCase{"Delete", "mnuDelete", "mnuEdit", false, false, true},
                      EnablingCase{"SelectAll", "mnuSelectAll", "mnuEdit", false, true, true},
                      EnablingCase{"About", "mnuAbout", "mnuHelp", true, true, true},
                      // The window's own keys for items follow their items.
                      EnablingCase{"ExitKey", "exitKey", "mnuFile", true, true, true},
                      EnablingCase{"CloseKey", "closeKey", "mnuFile", false, true, true},
                      EnablingCase{"SaveAsKey", "saveAsKey", "mnuFile", false, true, true},
                      EnablingCase{"RenameKey", "renameKey", "mnuEdit", false, false, true},
                      EnablingCase{"CheckKey", "checkKey", "mnuEdit", false, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Captions and shortcuts of every item, in menu order.
TEST_F(State, MenusHoldTheirItemsInOrder) {
    // Turns a menu into lines of text: caption "&New" with its shortcut becomes "&New | Ctrl+N",
    // an item without one stays bare, and a separator gives "- " and its object name. PortableText
    // keeps the key names the same on each platform and in each language.
    auto layout = [&](const char* menu) {
        std::vector<std::string> items;
        for (QAction* action : Menu(menu)->actions()) {
            // A line by its name.
            std::string item = action->isSeparator() ? "- " + action->objectName().toStdString()
                                                     : action->text().toStdString();
            if (!action->shortcut().isEmpty()) {
                item +=
                    " | " + action->shortcut().toString(QKeySequence::PortableText).toStdString();
            }
            items.push_back(item);
        }
        return items;
    };
    EXPECT_EQ(Menu("mnuFile")->title().toStdString(), "&File");
    EXPECT_EQ(Menu("mnuEdit")->title().toStdString(), "&Edit");
    EXPECT_EQ(Menu("mnuHelp")->title().toStdString(), "&Help");
    // Save As, Close and Exit stand here without a shortcut; their keys are actions of their own
    // (saveAsKey, closeKey, exitKey), which Enabling covers.
    EXPECT_EQ(layout("mnuFile"),
              (std::vector<std::string>{"&New | Ctrl+N", "&Open... | Ctrl+O", "&Save | Ctrl+S",
                                        "Save &As...", "&Close", "- mnuFileSpe1",
                                        "P&roperties | Ctrl+R", "- mnuFileSpe2", "E&xit"}));
    EXPECT_EQ(layout("mnuEdit"),
              (std::vector<std::string>{"&Insert File | Ctrl+I", "- mnuEditSpe1",
                                        "E&xtract... | Ctrl+E", "- mnuEditSpe2", "De&lete | Del",
                                        "- mnuEditSpe3", "Select &All | Ctrl+A"}));
    EXPECT_EQ(layout("mnuHelp"), (std::vector<std::string>{"&About"}));
}

}  // namespace
}  // namespace skn::test
