/*
 * Drives the main window the way a user does, through shortcut keys, menu actions, window closing
 * and file drops, and checks what reaches the document, the list, the caption and the disk. The
 * window's questions and file dialogs go to a scripted prompt: a test queues answers and results
 * first, acts, then reads the recorded messages and dialogs. The queueing has to come first
 * because a question is asked and answered inside the call that causes it. Records pile up over a
 * test, so they are cleared wherever earlier steps would disturb a later count. Tables of cases
 * cover the shortcut keys and extraction, and single tests cover the rest.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <QDialog>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

#include "core/FileSystem.h"
#include "core/PackageIo.h"
#include "tests/gui/WindowFixture.h"

namespace skn::test {
namespace {

using Commands = WindowFixture;

// A zlib header followed by bytes that are no deflate data.
ByteBuffer BrokenStream() { return {0x78, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x01}; }

// Takes the file's bytes unchanged, with no line-end or encoding conversion, so that comparing the
// result with a literal is a byte-for-byte check.
std::string ReadText(const std::string& path) {
    const ByteBuffer bytes = ReadFile(path);
    return std::string(bytes.begin(), bytes.end());
}

// The two accept flags are kept apart because a target may refuse at the enter or only at the
// drop.
struct DropResult {
    bool enterAccepted = false;
    bool dropAccepted = false;
    Qt::DropAction action = Qt::IgnoreAction;
};

// Plays a drag onto the target as an enter followed by a drop, the order in which Qt delivers
// them. sendEvent() handles each event before it returns, so the mime data may live on the stack
// and the results can be read straight from the events.
DropResult Drop(QWidget* target, const QList<QUrl>& urls) {
    QMimeData data;
    data.setUrls(urls);
    const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    QDragEnterEvent enter(QPoint(5, 5), offered, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    QDropEvent drop(QPointF(5, 5), offered, &data, Qt::LeftButton, Qt::NoModifier);
    // The drop starts out as a move, so a test that finds CopyAction afterwards knows that the
    // target chose it. A move left in place could tell a drag source to remove its own files.
    drop.setDropAction(Qt::MoveAction);
    QCoreApplication::sendEvent(target, &drop);
    return {enter.isAccepted(), drop.isAccepted(), drop.dropAction()};
}

// Keeps the order and any repeated path, since the drop tests check both.
QList<QUrl> Files(std::initializer_list<std::string> paths) {
    QList<QUrl> urls;
    for (const std::string& path : paths) urls << QUrl::fromLocalFile(QString::fromStdString(path));
    return urls;
}

// Shortcut keys: with the enabling of the moment, the command runs or does not.
enum class Setup { NoDocument, ItemsUnselected, ItemSelected };
enum class Probe {
    NewDocument,
    OpenDialog,
    SaveDialog,
    FolderDialog,
    Properties,
    Removed,
    All,
    Closing
};

struct ShortcutCase {
    const char* name;
    Setup setup;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    Probe probe;
    // The expected outcome. The false cases matter as much as the true ones: they catch a key that
    // still works while its item is disabled.
    bool runs;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name in a
// failure instead of the struct's raw bytes.
void PrintTo(const ShortcutCase& c, std::ostream* os) { *os << c.name; }

class Shortcut : public WindowFixture, public ::testing::WithParamInterface<ShortcutCase> {};

TEST_P(Shortcut, RunsOnlyWhenItsItemIsEnabled) {
    const ShortcutCase& c = GetParam();
    ShowActive();
    if (c.setup != Setup::NoDocument) NewWith({"a.txt", "b.txt", "c.txt"});
    // Row 1 of three, so a delete that works leaves two entries and Select All has to add two rows
    // to reach three.
    if (c.setup == Setup::ItemSelected) Select({1});
    // Without a document the list is hidden and cannot hold the focus, so the key goes to the
    // window itself.
    QWidget* target = c.setup == Setup::NoDocument ? static_cast<QWidget*>(window.get()) : List();
    target->setFocus();

    // A Properties dialog that opens is found and closed from inside its loop.
    bool propertiesShown = false;
    // A Properties dialog runs its own event loop inside keyClick(), which would not return until
    // somebody closed the dialog. The timer fires in that loop and does so.
    QTimer closer;
    closer.setSingleShot(true);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        // With no dialog open there is no modal widget, so propertiesShown stays false and nothing
        // is closed.
        if (QWidget* modal = QApplication::activeModalWidget()) {
            propertiesShown = modal->objectName() == "frmProperties";
            modal->close();
        }
    });
    // Has to start before the key press, since the lines after keyClick() are not reached while a
    // dialog is open. A zero interval means the next pass of whichever event loop runs.
    closer.start(0);
    QTest::keyClick(target, c.key, c.modifiers);

    auto count = [&](FakePrompt::DialogKind kind) {
        return std::count_if(prompt.dialogs.begin(), prompt.dialogs.end(),
                             [&](const auto& d) { return d.kind == kind; });
    };
    bool ran = false;
    switch (c.probe) {
        case Probe::NewDocument:
            // Tells something only when the case begins without a document, because NewWith()
            // itself leaves the state at NewDocument.
            ran = window->document().state() == DocumentState::NewDocument;
            break;
        case Probe::OpenDialog:
            // Exactly one dialog: a key that reached its command twice, for instance through both
            // the list and the menu, would give 2 and fail.
            ran = count(FakePrompt::DialogKind::Open) == 1;
            break;
        case Probe::SaveDialog:
            ran = count(FakePrompt::DialogKind::Save) == 1;
            break;
        case Probe::FolderDialog:
            ran = count(FakePrompt::DialogKind::Folder) == 1;
            break;
        case Probe::Properties:
            ran = propertiesShown;
            break;
        case Probe::Removed:
            // Looks at the package and the list separately, so a removal that reached just one of
            // them counts as having run. For Delete_Selected both go from 3 to 2.
            ran = window->document().package().entries.size() != 3 || Items().size() != 3;
            break;
        case Probe::All:
            ran = List()->selectionModel()->selectedRows().size() == 3;
            break;
        // NewWith() with files leaves the document modified, so Ctrl+W and Ctrl+Q show themselves
        // there by the question. Without a document Ctrl+Q hides the window, while Ctrl+W must do
        // neither.
        case Probe::Closing:
            // Gone, or asked first about the changes that closing would drop.
            ran = !window->isVisible() || !prompt.messages.empty();
            break;
    }
    EXPECT_EQ(ran, c.runs);
}

constexpr auto kCtrl = Qt::ControlModifier;
constexpr auto kNone = Qt::NoModifier;

// Most keys appear once where their item is disabled and once where it is enabled. Ctrl+E and
// Delete also need a selection, so their disabled case has a document with nothing selected. The
// last argument turns each name into part of a test name, so names must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Keys, Shortcut,
    ::testing::Values(
        ShortcutCase{"CtrlN_NoDocument", Setup::NoDocument, Qt::Key_N, kCtrl, Probe::NewDocument,
                     true},
        ShortcutCase{"CtrlO_NoDocument", Setup::NoDocument, Qt::Key_O, kCtrl, Probe::OpenDialog,
                     true},
        ShortcutCase{"CtrlS_NoDocument", Setup::NoDocument, Qt::Key_S, kCtrl, Probe::SaveDialog,
                     false},
        ShortcutCase{"CtrlR_NoDocument", Setup::NoDocument, Qt::Key_R, kCtrl, Probe::Properties,
                     false},
        ShortcutCase{"CtrlI_NoDocument", Setup::NoDocument, Qt::Key_I, kCtrl, Probe::OpenDialog,
                     false},
        ShortcutCase{"CtrlE_NoDocument", Setup::NoDocument, Qt::Key_E, kCtrl, Probe::FolderDialog,
                     false},
        ShortcutCase{"CtrlS_Document", Setup::ItemsUnselected, Qt::Key_S, kCtrl, Probe::SaveDialog,
                     true},
        ShortcutCase{"CtrlR_Document", Setup::ItemsUnselected, Qt::Key_R, kCtrl, Probe::Properties,
                     true},
        ShortcutCase{"CtrlI_Document", Setup::ItemsUnselected, Qt::Key_I, kCtrl, Probe::OpenDialog,
                     true},
        ShortcutCase{"CtrlE_NothingSelected", Setup::ItemsUnselected, Qt::Key_E, kCtrl,
                     Probe::FolderDialog, false},
        ShortcutCase{"CtrlE_Selected", Setup::ItemSelected, Qt::Key_E, kCtrl, Probe::FolderDialog,
                     true},
        ShortcutCase{"Delete_NothingSelected", Setup::ItemsUnselected, Qt::Key_Delete, kNone,
                     Probe::Removed, false},
        ShortcutCase{"Delete_Selected", Setup::ItemSelected, Qt::Key_Delete, kNone, Probe::Removed,
                     true},
        ShortcutCase{"CtrlA_Document", Setup::ItemsUnselected, Qt::Key_A, kCtrl, Probe::All, true},
        ShortcutCase{"CtrlShiftS_NoDocument", Setup::NoDocument, Qt::Key_S,
                     kCtrl | Qt::ShiftModifier, Probe::SaveDialog, false},
        ShortcutCase{"CtrlShiftS_Document", Setup::ItemsUnselected, Qt::Key_S,
                     kCtrl | Qt::ShiftModifier, Probe::SaveDialog, true},
        ShortcutCase{"CtrlW_NoDocument", Setup::NoDocument, Qt::Key_W, kCtrl, Probe::Closing,
                     false},
        ShortcutCase{"CtrlW_Document", Setup::ItemsUnselected, Qt::Key_W, kCtrl, Probe::Closing,
                     true},
        ShortcutCase{"CtrlQ_NoDocument", Setup::NoDocument, Qt::Key_Q, kCtrl, Probe::Closing, true},
        ShortcutCase{"CtrlQ_Document", Setup::ItemsUnselected, Qt::Key_Q, kCtrl, Probe::Closing,
                     true}),
    [](const auto& info) { return std::string(info.param.name); });

// trigger() goes past menus and shortcut keys, so this holds the commands to their enabled state
// even when called directly. New, Open and Exit are left out because they do work without a
// document.
TEST_F(Commands, DisabledCommandsDoNotRunWhenTriggered) {
    for (const char* item :
         {"mnuSave", "mnuSaveAs", "mnuClose", "mnuProperties", "mnuInsertFile",
          "mnuExtract", "mnuDelete", "mnuSelectAll"}) {
        Action(item)->trigger();
    }
    EXPECT_TRUE(prompt.dialogs.empty());
    EXPECT_TRUE(prompt.messages.empty());
    EXPECT_EQ(window->document().state(), DocumentState::NoDocument);
}

TEST_F(Commands, ListKeysDoNotBypassTheCommands) {
    // The list's own Ctrl+A would select without the command; with Select All disabled
    // nothing may be selected.
    ShowActive();
    NewWith({"a.txt", "b.txt"});
    Action("mnuSelectAll")->setEnabled(false);  // as if the rules had just disabled it
    List()->setFocus();
    // Built by hand and sent straight to the list. QTest::keyClick() would offer the key to the
    // shortcuts first, and the list's own key handling might then not be reached.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier, QStringLiteral("a"));
    QCoreApplication::sendEvent(List(), &press);
    EXPECT_FALSE(List()->selectionModel()->hasSelection());
}

// Close prompt.

TEST_F(Commands, ClosingUnmodifiedDocumentAsksNothing) {
    ShowActive();
    // Opened from disk rather than made with NewWith(), because an opened package starts
    // unmodified and so has no changes to ask about.
    window->commands().OpenPath(WritePackage("p.skn", {"a.txt"}));
    Action("mnuExit")->trigger();
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(prompt.messages.empty());
}

// No lets the window close and drops the changes. The name in the question is Untitled because the
// document has no path yet, and the empty dialog list shows that no Save As came up.
TEST_F(Commands, ClosePromptNoEndsWithoutSaving) {
    ShowActive();
    NewWith({"a.txt"});
    prompt.answers = {MessageAnswer::No};
    EXPECT_TRUE(window->close());
    ASSERT_EQ(prompt.messages.size(), 1u);
    EXPECT_EQ(prompt.messages[0].text,
              "The content in Untitled has changed.\nDo you want to save the changes?");
    EXPECT_EQ(prompt.messages[0].icon, MessageIcon::Exclamation);
    EXPECT_EQ(prompt.messages[0].buttons, MessageButtons::YesNoCancel);
    EXPECT_EQ(prompt.messages[0].title, "");
    EXPECT_TRUE(prompt.dialogs.empty());
}

// close() returns false when the window ignores its close event. Beyond the window staying open,
// the change count, the star in the caption and the rows must be as before, so that the user can
// simply carry on.
TEST_F(Commands, ClosePromptCancelKeepsEverything) {
    ShowActive();
    NewWith({"a.txt"});
    prompt.answers = {MessageAnswer::Cancel};
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->document().modified(), 1);
    EXPECT_EQ(Caption(), "Untitled* - " + kTitle);
    EXPECT_EQ(Items(), (std::vector<std::string>{"a.txt"}));
}

// Yes needs a path, and a new document has none, so a Save As dialog follows. No save result is
// queued, so the dialog ends without a path, nothing is saved, and closing must stop rather than
// lose the changes.
TEST_F(Commands, ClosePromptYesOnNewDocumentCancelledSaveKeepsWindowOpen) {
    ShowActive();
    NewWith({"a.txt"});
    prompt.answers = {MessageAnswer::Yes};
    EXPECT_FALSE(window->close());
    ASSERT_EQ(prompt.dialogs.size(), 1u);
    EXPECT_EQ(prompt.dialogs[0].title, "Save As");
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(Caption(), "Untitled* - " + kTitle);
}

TEST_F(Commands, ClosePromptYesOnOpenedDocumentWritesItsPathAndEnds) {
    ShowActive();
    const std::string path = WritePackage("p.skn", {"a.txt"});
    window->commands().OpenPath(path);
    prompt.openResults = {WriteLoose("b.txt", "b")};
    Action("mnuInsertFile")->trigger();
    // Drops the record of the insert's open dialog. Without this the check below that saving
    // showed no dialog would fail.
    prompt.ClearRecords();
    prompt.answers = {MessageAnswer::Yes};
    EXPECT_TRUE(window->close());
    ASSERT_EQ(prompt.messages.size(), 1u);
    EXPECT_EQ(prompt.messages[0].text,
              "The content in " + path + " has changed.\nDo you want to save the changes?");
    EXPECT_TRUE(prompt.dialogs.empty());
    // Read back from disk, not from the window's document, so this proves that the file was
    // written. The inserted file is appended, so it is entry 1 after a.txt.
    SkinPackage written;
    ASSERT_TRUE(LoadPackage(path, written));
    ASSERT_EQ(written.entries.size(), 2u);
    EXPECT_EQ(written.entries[1].name, "b.txt");
}

// Saving that fails: a message, false, and nothing changed, so the window stays open.
TEST_F(Commands, FailedSaveReportsAndKeepsStateAndWindow) {
    ShowActive();
    // A subfolder that can be taken away later while the document still holds a path inside it.
    ASSERT_EQ(::mkdir(dir.File("sub").c_str(), 0755), 0);
    const std::string path = dir.File("sub/p.skn");
    ASSERT_TRUE(WriteFile(path, PackageBuilder().Add("a.txt", Bytes("a")).Build()));
    window->commands().OpenPath(path);
    prompt.openResults = {WriteLoose("b.txt", "b")};
    Action("mnuInsertFile")->trigger();
    // The file goes first, since rmdir() takes only an empty folder. With the folder gone, a save
    // to the same path has nowhere to write.
    ASSERT_EQ(::unlink(path.c_str()), 0);
    ASSERT_EQ(::rmdir(dir.File("sub").c_str()), 0);
    prompt.ClearRecords();

    EXPECT_FALSE(window->commands().SaveDocument(path));
    ASSERT_EQ(prompt.messages.size(), 1u);
    EXPECT_EQ(prompt.messages[0].icon, MessageIcon::Exclamation);
    EXPECT_NE(prompt.messages[0].text.find(path), std::string::npos) << prompt.messages[0].text;
    // A failed save must not count as a save: if the modified mark were cleared here, closing
    // would drop the changes without a question.
    EXPECT_EQ(window->document().modified(), 1);
    EXPECT_EQ(window->document().path(), path);
    EXPECT_EQ(Caption(), "p.skn* - " + kTitle);

    prompt.ClearRecords();
    prompt.answers = {MessageAnswer::Yes};
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(window->isVisible());
    // The first message is the question and the second is the failed save that its Yes led to. The
    // failure then cancels the closing.
    ASSERT_EQ(prompt.messages.size(), 2u);
    EXPECT_EQ(prompt.messages[1].icon, MessageIcon::Exclamation);

    // A new document saved through the dialog into a missing folder fails the same way.
    NewWith({"c.txt"});
    // The parent folder does not exist, and saving is expected to fail rather than create it.
    prompt.saveResults = {dir.File("missing/q.skn")};
    Action("mnuSave")->trigger();
    // The document must not take over the path that failed. It stays new with an empty path, so
    // the next save asks for a place again.
    EXPECT_EQ(window->document().state(), DocumentState::NewDocument);
    EXPECT_EQ(window->document().path(), "");
    EXPECT_EQ(Caption(), "Untitled* - " + kTitle);
    ASSERT_EQ(prompt.messages.size(), 1u);
    EXPECT_EQ(prompt.messages[0].icon, MessageIcon::Exclamation);
}

// Loading that fails: a message naming the file, the open document untouched.
TEST_F(Commands, FailedOpenReportsAndKeepsTheOpenDocument) {
    const std::string good = WritePackage("good.skn", {"a.txt", "b.txt"});
    window->commands().OpenPath(good);
    // The loose file serves twice. Inserted as an entry, it makes the document modified, so that
    // opening asks about the changes; left on disk, it is the unreadable package that the loop
    // tries to open.
    prompt.openResults = {WriteLoose("bad.skn", "this is no package")};
    Action("mnuInsertFile")->trigger();
    const std::string bad = dir.File("bad.skn");
    prompt.ClearRecords();

    // Two ways to fail: a file that is there but is no package, and a path with nothing at it.
    for (const std::string& path : {bad, dir.File("absent.skn")}) {
        prompt.ClearRecords();
        prompt.openResults = {path};
        prompt.answers = {MessageAnswer::No};  // to the question about the changes
        Action("mnuOpen")->trigger();
        // First the question about the changes, then the error. No gives up the changes only if
        // the new package loads, so the checks below still find the inserted entry and the
        // modified mark.
        ASSERT_EQ(prompt.messages.size(), 2u) << path;
        EXPECT_EQ(prompt.messages[1].icon, MessageIcon::Exclamation);
        EXPECT_NE(prompt.messages[1].text.find(path), std::string::npos) << prompt.messages[1].text;
        EXPECT_EQ(window->document().path(), good);
        EXPECT_EQ(window->document().modified(), 1);
        EXPECT_EQ(Items(), (std::vector<std::string>{"a.txt", "b.txt", "bad.skn"}));
        EXPECT_EQ(window->document().package().entries.size(), 3u);
        EXPECT_EQ(Caption(), "good.skn* - " + kTitle);
    }
}

// Damage in single entries does not stop the package from opening. The warning names five entries
// and counts the others: of 7 damaged ones, bad1 to bad5 are listed and 7 - 5 = 2 are left for the
// last line.
TEST_F(Commands, DamagedEntriesOpenWithAWarningNamingTheFirstFew) {
    PackageBuilder builder;
    builder.Add("fine.txt", Bytes("fine"));
    for (int i = 1; i <= 7; ++i) builder.AddPacked("bad" + std::to_string(i), BrokenStream(), 20);
    const std::string path = dir.File("damaged.skn");
    ASSERT_TRUE(WriteFile(path, builder.Build()));
    window->commands().OpenPath(path);
    EXPECT_EQ(window->document().state(), DocumentState::OpenedDocument);
    // The damaged entries are listed as well: 1 good and 7 damaged make 8 rows.
    EXPECT_EQ(Items().size(), 8u);
    ASSERT_EQ(prompt.messages.size(), 1u);
    EXPECT_EQ(prompt.messages[0].icon, MessageIcon::Exclamation);
    EXPECT_EQ(prompt.messages[0].text,
              path +
                  "\n7 entries are damaged and cannot be unpacked, viewed or extracted:"
                  "\nbad1\nbad2\nbad3\nbad4\nbad5\nand 2 more.");

    prompt.ClearRecords();
    // A single damaged entry checks the singular wording and that no line about further entries is
    // added.
    const std::string one = dir.File("one.skn");
    ASSERT_TRUE(WriteFile(
        one, PackageBuilder().Add("a.txt", Bytes("a")).AddPacked("x", BrokenStream(), 9).Build()));
    window->commands().OpenPath(one);
    ASSERT_EQ(prompt.messages.size(), 1u);
    EXPECT_EQ(prompt.messages[0].text,
              one + "\n1 entry is damaged and cannot be unpacked, viewed or extracted:\nx");
}

// Drops.

TEST_F(Commands, DropOnEmptyWindowOpensTheFirstFileOnly) {
    // The name does not end in .skn, yet the file opens, so the extension does not decide. The
    // other two files are not packages, so trying to open them would leave a message, and the
    // empty message list shows that they were passed over.
    const std::string path = WritePackage("first.dat", {"a.txt"});
    const DropResult result = Drop(
        window.get(), Files({path, WriteLoose("second.skn", "x"), WriteLoose("third.txt", "y")}));
    EXPECT_TRUE(result.enterAccepted);
    EXPECT_TRUE(result.dropAccepted);
    EXPECT_EQ(result.action, Qt::CopyAction);
    EXPECT_EQ(window->document().state(), DocumentState::OpenedDocument);
    EXPECT_EQ(window->document().path(), path);
    EXPECT_EQ(Items(), (std::vector<std::string>{"a.txt"}));
    EXPECT_EQ(Caption(), "first.dat - " + kTitle);
    EXPECT_TRUE(prompt.messages.empty());
}

// A web address is refused at the enter already, so the user sees before letting go that it cannot
// be dropped, and no message is needed.
TEST_F(Commands, DropWithoutLocalFileIsIgnored) {
    const DropResult result =
        Drop(window.get(), {QUrl(QStringLiteral("https://example.invalid/a.skn"))});
    EXPECT_FALSE(result.enterAccepted);
    EXPECT_FALSE(result.dropAccepted);
    EXPECT_EQ(window->document().state(), DocumentState::NoDocument);
    EXPECT_TRUE(prompt.messages.empty());
}

TEST_F(Commands, DropOfBadFileOnWindowReportsAndStaysEmpty) {
    const std::string bad = WriteLoose("bad.skn", "no package");
    Drop(window.get(), Files({bad}));
    EXPECT_EQ(window->document().state(), DocumentState::NoDocument);
    // isVisibleTo() asks whether the list would show if the window did. isVisible() would be false
    // here in any case, because this test does not show the window.
    EXPECT_FALSE(List()->isVisibleTo(window.get()));
    EXPECT_EQ(Caption(), kTitle);
    ASSERT_EQ(prompt.messages.size(), 1u);
    EXPECT_NE(prompt.messages[0].text.find(bad), std::string::npos);
}

// Aimed at the window and not at the list: with a document open, only a drop on the list inserts.
// The package dropped here must neither replace the document nor become an entry.
TEST_F(Commands, DropOnWindowWithDocumentOpenDoesNotReplaceIt) {
    NewWith({"a.txt"});
    const DropResult result = Drop(window.get(), Files({WritePackage("p.skn", {"b.txt"})}));
    EXPECT_FALSE(result.dropAccepted);
    EXPECT_EQ(window->document().state(), DocumentState::NewDocument);
    EXPECT_EQ(Items(), (std::vector<std::string>{"a.txt"}));
}

TEST_F(Commands, DropOnListInsertsEveryFileInOrder) {
    NewWith({});
    // The viewport is the part of an item view that receives drops. One name comes twice on
    // purpose: entries may share a name, so neither is merged or renamed.
    const DropResult result = Drop(
        List()->viewport(),
        Files({WriteLoose("z.ini", "1"), WriteLoose("a.b15", "22"), WriteLoose("z.ini", "333")}));
    EXPECT_TRUE(result.enterAccepted);
    EXPECT_TRUE(result.dropAccepted);
    EXPECT_EQ(result.action, Qt::CopyAction);
    EXPECT_EQ(Items(), (std::vector<std::string>{"z.ini", "a.b15", "z.ini"}));
    // The list and the package are separate, so they are compared after a change to be sure that
    // row and entry numbers still match.
    EXPECT_EQ(EntryNames(), Items());
    // One drop counts as one change, whatever the number of files: three files give 1, not 3.
    EXPECT_EQ(window->document().modified(), 1);
    EXPECT_EQ(Caption(), "Untitled* - " + kTitle);
    EXPECT_TRUE(prompt.messages.empty());
}

// A file that cannot be read does not stop the ones after it. Each failure gets its own message,
// in the order of the drop, so the folder comes before the absent file.
TEST_F(Commands, DropOnListReportsFilesThatCannotBeInsertedAndInsertsTheRest) {
    NewWith({});
    ASSERT_EQ(::mkdir(dir.File("folder").c_str(), 0755), 0);
    const std::string folder = dir.File("folder");
    const std::string absent = dir.File("absent.txt");
    Drop(List()->viewport(),
         Files({WriteLoose("one.txt", "1"), folder, absent, WriteLoose("two.txt", "2")}));
    EXPECT_EQ(Items(), (std::vector<std::string>{"one.txt", "two.txt"}));
    EXPECT_EQ(EntryNames(), Items());
    ASSERT_EQ(prompt.messages.size(), 2u);
    EXPECT_EQ(prompt.messages[0].icon, MessageIcon::Exclamation);
    EXPECT_NE(prompt.messages[0].text.find(folder), std::string::npos);
    EXPECT_NE(prompt.messages[1].text.find(absent), std::string::npos);

    // One drop, one step back.
    window->commands().Undo();
    EXPECT_TRUE(Items().empty());
}

// A folder cannot be read as a file, so nothing is inserted. The document must then stay
// unmodified; otherwise closing it would ask about changes that do not exist.
TEST_F(Commands, InsertFileThatFailsAddsNothingAndLeavesTheMarkOff) {
    NewWith({});
    ASSERT_EQ(::mkdir(dir.File("folder").c_str(), 0755), 0);
    prompt.openResults = {dir.File("folder")};
    Action("mnuInsertFile")->trigger();
    EXPECT_TRUE(Items().empty());
    EXPECT_EQ(window->document().modified(), 0);
    EXPECT_EQ(Caption(), "Untitled - " + kTitle);
    ASSERT_EQ(prompt.messages.size(), 1u);
    EXPECT_EQ(prompt.messages[0].icon, MessageIcon::Exclamation);
}

// Delete and Select All.

TEST_F(Commands, DeleteRemovesExactlyTheSelectedEntries) {
    window->commands().OpenPath(WritePackage("p.skn", {"a", "b", "c", "d", "e"}));
    // Two neighbouring rows and one apart. Rows 0, 1 and 3 are a, b and d, which leaves c and e.
    // Removing from the front without allowing for the shift would go wrong: after a is gone, row
    // 1 is c.
    Select({0, 1, 3});
    Action("mnuDelete")->trigger();
    EXPECT_EQ(Items(), (std::vector<std::string>{"c", "e"}));
    EXPECT_EQ(EntryNames(), Items());
    EXPECT_EQ(window->document().package().entries.size(), 2u);
    EXPECT_EQ(window->document().modified(), 1);
    EXPECT_EQ(Caption(), "p.skn* - " + kTitle);
    EXPECT_TRUE(prompt.messages.empty());
    // The selected rows went with their entries, so nothing is selected and Delete has nothing to
    // work on.
    EXPECT_FALSE(Action("mnuDelete")->isEnabled());
}

TEST_F(Commands, SelectAllThenDeleteEmptiesThePackage) {
    window->commands().OpenPath(WritePackage("p.skn", {"a", "b", "c"}));
    Action("mnuSelectAll")->trigger();
    EXPECT_EQ(List()->selectionModel()->selectedRows().size(), 3);
    // Selecting changes the view and not the package, so the modified mark must stay off until the
    // delete.
    EXPECT_EQ(window->document().modified(), 0);
    Action("mnuDelete")->trigger();
    EXPECT_TRUE(Items().empty());
    // An emptied package is still an open document: the caption keeps its name and gains the star.
    EXPECT_TRUE(window->document().package().entries.empty());
    EXPECT_EQ(Caption(), "p.skn* - " + kTitle);
}

// The document is open but has no rows, so Delete and Extract stay disabled even after Select All.
TEST_F(Commands, SelectAllOnEmptyListSelectsNothing) {
    Action("mnuNew")->trigger();
    Action("mnuSelectAll")->trigger();
    EXPECT_FALSE(List()->selectionModel()->hasSelection());
    EXPECT_FALSE(Action("mnuDelete")->isEnabled());
    EXPECT_FALSE(Action("mnuExtract")->isEnabled());
}

// Extract.

struct ExtractCase {
    const char* name;
    // Numbers that index both the list's rows and the package's entries; the test relies on the
    // two being in the same order.
    std::vector<int> rows;
    // Whether the chosen folder's path already ends in a slash.
    bool trailingSeparator;
    const char* count;  // the report's first line up to the folder
};

void PrintTo(const ExtractCase& c, std::ostream* os) { *os << c.name; }

class Extract : public WindowFixture, public ::testing::WithParamInterface<ExtractCase> {};

TEST_P(Extract, WritesTheSelectedEntriesAndReports) {
    const ExtractCase& c = GetParam();
    window->commands().OpenPath(WritePackage("p.skn", {"a.ini", "b.txt", "c.b15", "d.tgf"}));
    // Select() adds to the selection instead of replacing it, so one call for each row builds up
    // the whole set.
    for (const int row : c.rows) Select({row});
    ASSERT_EQ(::mkdir(dir.File("out").c_str(), 0755), 0);
    prompt.folderResults = {dir.File("out") + (c.trailingSeparator ? "/" : "")};
    Action("mnuExtract")->trigger();

    ASSERT_EQ(prompt.dialogs.size(), 1u);
    EXPECT_EQ(prompt.dialogs[0].kind, FakePrompt::DialogKind::Folder);
    EXPECT_EQ(prompt.dialogs[0].title, "Browser for Folder");
    ASSERT_EQ(prompt.messages.size(), 1u);
    // The report shows the folder with exactly one slash at its end: both "out" and "out/" must
    // come out as "out/".
    EXPECT_EQ(prompt.messages[0].text, std::string(c.count) + "\n" + dir.File("out") + "/");
    EXPECT_EQ(prompt.messages[0].icon, MessageIcon::None);
    EXPECT_EQ(prompt.messages[0].buttons, MessageButtons::Ok);
    EXPECT_EQ(prompt.messages[0].title, "");
    for (const int row : c.rows) {
        const std::string& name =
            window->document().package().entries[static_cast<std::size_t>(row)].name;
        EXPECT_EQ(ReadText(dir.File("out/" + name)), "content of " + name);
    }
    // Extracting only reads the package, so it must not mark it as modified.
    EXPECT_EQ(window->document().modified(), 0);
}

// The cases differ in the rows chosen, the singular or plural of the count, and the ending of the
// folder's path.
INSTANTIATE_TEST_SUITE_P(
    Reports, Extract,
    ::testing::Values(ExtractCase{"OneFile", {2}, false, "1 file has been extracted to"},
                      ExtractCase{"ThreeFiles", {0, 1, 3}, false, "3 files has been extracted to"},
                      ExtractCase{
                          "FolderEndingInSeparator", {1}, true, "1 file has been extracted to"}),
    [](const auto& info) { return std::string(info.param.name); });

// Four entries with four fates: ok.txt is written, broken.txt does not unpack, bad:name has a name
// that is refused, and taken finds a folder in its place. One failure must not stop the entries
// after it.
TEST_F(Commands, ExtractCountsOnlyWrittenEntriesAndListsTheOthers) {
    PackageBuilder builder;
    builder.Add("ok.txt", Bytes("ok"));
    builder.AddPacked("broken.txt", BrokenStream(), 20);
    builder.Add("bad:name", Bytes("x"));
    builder.Add("taken", Bytes("y"));
    const std::string path = dir.File("p.skn");
    ASSERT_TRUE(WriteFile(path, builder.Build()));
    window->commands().OpenPath(path);
    // Opening has already warned about the damaged entry, and that message must not be counted
    // with those of the extraction.
    prompt.ClearRecords();
    ASSERT_EQ(::mkdir(dir.File("out").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(dir.File("out/taken").c_str(), 0755), 0);  // a folder where the file goes
    prompt.folderResults = {dir.File("out")};
    // The folder stands at a target name, so the replace question counts it.
    prompt.answers = {MessageAnswer::Yes};
    Action("mnuSelectAll")->trigger();
    Action("mnuExtract")->trigger();

    // In order: the question about replacing, the report of what was written, and the list of
    // failures.
    ASSERT_EQ(prompt.messages.size(), 3u);
    EXPECT_EQ(prompt.messages[0].text.rfind("1 of the selected entries already exist", 0), 0u);
    EXPECT_EQ(prompt.messages[1].text, "1 file has been extracted to\n" + dir.File("out/"));
    EXPECT_EQ(prompt.messages[2].icon, MessageIcon::Exclamation);
    const std::string& failures = prompt.messages[2].text;
    EXPECT_EQ(failures.rfind("These entries could not be extracted:", 0), 0u) << failures;
    // The heading is followed by one line for each failed entry, so three failures make three line
    // breaks.
    EXPECT_EQ(std::count(failures.begin(), failures.end(), '\n'), 3) << failures;
    for (const char* name : {"broken.txt", "bad:name", "taken"}) {
        EXPECT_NE(failures.find(name), std::string::npos) << name << " in " << failures;
    }
    EXPECT_EQ(ReadText(dir.File("out/ok.txt")), "ok");
}

}  // namespace
}  // namespace skn::test

namespace skn::test {
namespace {

TEST_F(Commands, EnterAndDoubleClickOpenTheSelectedEntries) {
    ShowActive();
    PackageBuilder builder;
    builder.Add("a.txt", Bytes("text"));
    builder.AddPacked("b.txt", BrokenStream(), 20);
    const std::string path = dir.File("p.skn");
    ASSERT_TRUE(WriteFile(path, builder.Build()));
    window->commands().OpenPath(path);
    prompt.ClearRecords();
    std::vector<std::string> shown;
    // Takes the place of running the viewer as a dialog, which would wait for a user. It notes the
    // title of each viewer that would have opened.
    window->SetViewerRunner(
        [&](QDialog& viewer) { shown.push_back(viewer.windowTitle().toStdString()); });

    Select({0});
    List()->setFocus();
    QTest::keyClick(List(), Qt::Key_Return);
    EXPECT_EQ(shown, (std::vector<std::string>{"a.txt"}));

    // The row's rectangle is in viewport coordinates, which is why the clicks go to the viewport
    // and not to the list.
    const QRect second = List()->visualRect(List()->model()->index(1, 0));
    // A user's double click begins with a single one, and that click moves the selection from row
    // 0 to row 1.
    QTest::mouseClick(List()->viewport(), Qt::LeftButton, {}, second.center());
    QTest::mouseDClick(List()->viewport(), Qt::LeftButton, {}, second.center());
    // The damaged entry gives a message with its name instead of a viewer, so the number of
    // viewers shown stays at 1.
    ASSERT_EQ(prompt.messages.size(), 1u);
    EXPECT_NE(prompt.messages[0].text.find("b.txt"), std::string::npos);
    EXPECT_EQ(shown.size(), 1u);
}

}  // namespace
}  // namespace skn::test

namespace skn::test {
namespace {

// The window runs the document's safety questions on its own keys and menus.
TEST_F(Commands, CtrlNOnAModifiedDocumentAsksAndCancelKeepsIt) {
    ShowActive();
    NewWith({"a.txt"});
    prompt.answers = {MessageAnswer::Cancel};
    // Sent to the window and not to the list, so New must answer as a window-wide shortcut.
    QTest::keyClick(window.get(), Qt::Key_N, Qt::ControlModifier);

    ASSERT_EQ(prompt.messages.size(), 1u);
    EXPECT_EQ(prompt.messages[0].text,
              "The content in Untitled has changed.\nDo you want to save the changes?");
    EXPECT_EQ(Items(), (std::vector<std::string>{"a.txt"}));
    EXPECT_EQ(Caption(), "Untitled* - " + kTitle);
}

TEST_F(Commands, ExtractOfRowsAsksBeforeReplacingAndWritesEachRowsOwnEntry) {
    PackageBuilder builder;
    // Two entries share a name but not their content. Rows 1 and 2 are selected, so an extraction
    // that looked entries up by name would write "first", from row 0, into a.txt.
    builder.Add("a.txt", Bytes("first")).Add("b.txt", Bytes("b")).Add("a.txt", Bytes("second"));
    const std::string path = dir.File("p.skn");
    ASSERT_TRUE(WriteFile(path, builder.Build()));
    window->commands().OpenPath(path);
    ASSERT_EQ(::mkdir(dir.File("out").c_str(), 0755), 0);
    ASSERT_TRUE(WriteFile(dir.File("out/b.txt"), std::string_view("old")));
    prompt.ClearRecords();
    prompt.folderResults = {dir.File("out")};
    // No spares the files that exist but does not call off the extraction: b.txt keeps its old
    // content while a.txt, which was not there, is written.
    prompt.answers = {MessageAnswer::No};
    Select({1, 2});
    Action("mnuExtract")->trigger();

    ASSERT_EQ(prompt.messages.size(), 2u);
    // Of the two selected entries only b.txt is already in the folder, hence the count of 1.
    EXPECT_EQ(prompt.messages[0].text, "1 of the selected entries already exist in " +
                                           dir.File("out/") + ".\nDo you want to replace them?");
    EXPECT_EQ(ReadText(dir.File("out/a.txt")), "second");
    EXPECT_EQ(ReadText(dir.File("out/b.txt")), "old");
}

}  // namespace
}  // namespace skn::test
