/*
 * Drives a real main window by keys, menu items and its command object, then compares the list,
 * the caption, the document and the recorded prompts with what should follow. A test writes a
 * package into the fixture's temporary folder, opens it by path and acts on rows, which are also
 * the entry indexes. Answers and file choices are put into the scripted prompt before the action
 * that asks for them. Tests that send real key or mouse events first make the window active, and
 * those that open a viewer or editor first set a runner that receives the dialog.
 */
#include <QLineEdit>
#include <QMimeData>
#include <QUrl>
#include <filesystem>

#include <QTreeWidget>

#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QTextCursor>

#include "gui/FindingsWindow.h"
#include "gui/QtPrompt.h"
#include "gui/TextEditor.h"
#include "tests/gui/WindowFixture.h"

namespace skn::test {
namespace {

// Adds to the window fixture what these tests share: opening a package in one step, and reaching
// the rename editor, the selected rows and the context menu items.
class Workbench : public WindowFixture {
  protected:
    // Clears the prompt's records after opening, so that a test counting messages or dialogs
    // counts from its own first action.
    void OpenPackage(const std::vector<std::string>& names) {
        window->commands().OpenPath(WritePackage("p.skn", names));
        prompt.ClearRecords();
    }
    // Looks below the viewport because Qt item views make their in-place editors children of it.
    // The result is null while no rename is going on, so callers assert before they use it.
    QLineEdit* RenameEditor() const {
        return List()->viewport()->findChild<QLineEdit*>(QStringLiteral("txtRename"));
    }
    std::vector<int> SelectedRows() const {
        std::vector<int> rows;
        for (const QModelIndex& index : List()->selectionModel()->selectedRows()) {
            rows.push_back(index.row());
        }
        // The selection model promises no order of rows: selecting 3 and then 1 may come back as
        // 3, 1. Sorting lets tests compare with a fixed list.
        std::sort(rows.begin(), rows.end());
        return rows;
    }
    // Asks the window for its menu on each call, so call it after the selection is set. A name
    // that isn't found fails the test by name, but null is still returned.
    QAction* ContextItem(const char* name) const {
        auto* action = window->ContextMenu()->findChild<QAction*>(QString::fromLatin1(name));
        EXPECT_NE(action, nullptr) << name;
        return action;
    }
};

// One selection and the menu items it should enable; `selected` holds rows of `entries`, counted
// from 0.
struct ContextCase {
    const char* name;
    std::vector<std::string> entries;
    std::vector<int> selected;
    std::vector<const char*> enabled;  // the items enabled; the others are disabled
};

// GoogleTest finds this by the argument's type and prints the case name in place of the raw bytes
// of the struct.
void PrintTo(const ContextCase& c, std::ostream* os) { *os << c.name; }

// Workbench already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class ContextMenuEnabling : public Workbench, public ::testing::WithParamInterface<ContextCase> {};

TEST_P(ContextMenuEnabling, FollowsTheSelection) {
    const ContextCase& c = GetParam();
    OpenPackage(c.entries);
    Select(std::initializer_list<int>{});
    // Select adds to the selection without clearing it, so rows given one at a time end up
    // selected together.
    for (const int row : c.selected) Select({row});
    for (const char* item : {"viewAction", "renameAction", "replaceAction", "contextExtractAction",
                             "contextDeleteAction"}) {
        const bool expected =
            std::find_if(c.enabled.begin(), c.enabled.end(), [&](const char* name) {
                // Both sides are C strings; making one a std::string compares the letters and not
                // the addresses.
                return std::string(name) == item;
            }) != c.enabled.end();
        EXPECT_EQ(ContextItem(item)->isEnabled(), expected) << item;
    }
}

// a.ini can be viewed and b.bin can't, so b.bin alone lacks the view item. With both selected,
// view is enabled again because one of them can be viewed, while rename and replace go, as they
// need exactly one entry. The function at the end gives the test names, which GoogleTest limits to
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Selections, ContextMenuEnabling,
    ::testing::Values(ContextCase{"Nothing", {"a.ini", "b.bin"}, {}, {}},
                      ContextCase{"OneViewable",
                                  {"a.ini", "b.bin"},
                                  {0},
                                  {"viewAction", "renameAction", "replaceAction",
                                   "contextExtractAction", "contextDeleteAction"}},
                      ContextCase{"OneOther",
                                  {"a.ini", "b.bin"},
                                  {1},
                                  {"renameAction", "replaceAction", "contextExtractAction",
                                   "contextDeleteAction"}},
                      ContextCase{"Two",
                                  {"a.ini", "b.bin"},
                                  {0, 1},
                                  {"viewAction", "contextExtractAction", "contextDeleteAction"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Workbench, ContextMenuCaptionsCarryAccessKeys) {
    OpenPackage({"a.ini"});
    // The letter after & is the access key and has to be unique within the menu: V, E, N, R, P, G,
    // X and D. Rename uses N because Replace has R.
    const std::vector<std::pair<const char*, const char*>> captions = {
        {"viewAction", "&View"},
        {"editTextAction", "&Edit Text..."},
        {"renameAction", "Re&name"},
        {"replaceAction", "&Replace..."},
        {"importPictureAction", "Import &Picture..."},
        {"exportPngAction", "Export as PN&G..."},
        {"contextExtractAction", "E&xtract..."},
        {"contextDeleteAction", "&Delete"}};
    for (const auto& [name, caption] : captions) {
        EXPECT_EQ(ContextItem(name)->text().toStdString(), caption);
    }
    EXPECT_EQ(ContextItem("renameAction")->shortcut(), QKeySequence(Qt::Key_F2));
    EXPECT_EQ(ContextItem("contextDeleteAction")->shortcut(), QKeySequence(Qt::Key_Delete));
}

TEST_F(Workbench, MenuKeyAndShiftF10OpenTheContextMenu) {
    ShowActive();
    OpenPackage({"a.ini"});
    Select({0});
    List()->setFocus();
    // The click has to return while the menu is still open, so the menu can't be run in a blocking
    // way. It is hidden after each key so that the second key is seen to open it by itself.
    for (const auto& [key, modifiers] : std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>>{
             {Qt::Key_Menu, Qt::NoModifier}, {Qt::Key_F10, Qt::ShiftModifier}}) {
        QTest::keyClick(List(), key, modifiers);
        QMenu* menu = window->ContextMenu();
        EXPECT_TRUE(menu->isVisible()) << key;
        menu->hide();
    }
}

TEST_F(Workbench, F2RenamesInPlaceAndKeepsThePosition) {
    ShowActive();
    OpenPackage({"a.ini", "b.txt", "c.txt"});
    Select({1});
    List()->setFocus();
    QTest::keyClick(List(), Qt::Key_F2);
    QLineEdit* editor = RenameEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), QStringLiteral("b.txt"));
    // Replaces the whole text of the editor, as typing over a selected name would; the Return that
    // follows commits it.
    editor->setText(QStringLiteral("new.txt"));
    QTest::keyClick(editor, Qt::Key_Return);

    // The new name stands in row 1, where b.txt was: a rename neither sorts the list nor moves the
    // entry to the end.
    EXPECT_EQ(Items(), (std::vector<std::string>{"a.ini", "new.txt", "c.txt"}));
    EXPECT_EQ(Caption(), "p.skn* - " + kTitle);
    EXPECT_TRUE(prompt.messages.empty());
}

TEST_F(Workbench, ARefusedNameKeepsTheEditorOpenWithTheText) {
    ShowActive();
    OpenPackage({"a.ini", "b.txt"});
    Select({0});
    QTest::keyClick(List(), Qt::Key_F2);
    QLineEdit* editor = RenameEditor();
    ASSERT_NE(editor, nullptr);
    editor->setText(QStringLiteral("bad/name"));
    QTest::keyClick(editor, Qt::Key_Return);

    ASSERT_EQ(prompt.messages.size(), 1u);
    EXPECT_EQ(prompt.messages[0].icon, MessageIcon::Exclamation);
    // The same pointer as before: the editor stayed open, and was not closed and opened again with
    // the old name.
    ASSERT_EQ(RenameEditor(), editor);
    EXPECT_EQ(editor->text(), QStringLiteral("bad/name"));
    EXPECT_EQ(Items(), (std::vector<std::string>{"a.ini", "b.txt"}));

    // A name another entry has, in other letters, is asked about; No goes back to editing.
    prompt.ClearRecords();
    // The answer must be waiting before Return is pressed, because the question is asked during
    // that key press. The entry being renamed is a.ini, so B.TXT meets the other entry, b.txt.
    prompt.answers = {MessageAnswer::No};
    editor->setText(QStringLiteral("B.TXT"));
    QTest::keyClick(editor, Qt::Key_Return);
    ASSERT_EQ(prompt.messages.size(), 1u);
    EXPECT_EQ(prompt.messages[0].buttons, MessageButtons::YesNo);
    EXPECT_EQ(RenameEditor(), editor);

    QTest::keyClick(editor, Qt::Key_Escape);
    // Lets events that the closing editor has queued run before the list is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(Items(), (std::vector<std::string>{"a.ini", "b.txt"}));
    // No asterisk: neither the refused name, nor the question answered with No, nor the cancelled
    // edit counts as a change.
    EXPECT_EQ(Caption(), "p.skn - " + kTitle);
}

TEST_F(Workbench, UndoAndRedoKeysFollowEveryChangeWithListSelectionAndMark) {
    ShowActive();
    OpenPackage({"a.ini", "b.txt", "c.txt", "d.txt"});
    // Two rows that aren't neighbours, so undo has to put each entry back at its own position and
    // not as one block.
    Select({1, 3});
    QTest::keyClick(window.get(), Qt::Key_Delete);
    ASSERT_EQ(Items(), (std::vector<std::string>{"a.ini", "c.txt"}));

    QTest::keyClick(window.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Items(), (std::vector<std::string>{"a.ini", "b.txt", "c.txt", "d.txt"}));
    // Compares the document with the list, which would differ if undo restored the entries without
    // updating the view.
    EXPECT_EQ(EntryNames(), Items());
    EXPECT_EQ(SelectedRows(), (std::vector<int>{1, 3}));
    EXPECT_EQ(Caption(), "p.skn - " + kTitle) << "back at the opened state";

    // Redo has two keys, Ctrl+Shift+Z here and Ctrl+Y below; both must lead to the same list.
    QTest::keyClick(window.get(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(Items(), (std::vector<std::string>{"a.ini", "c.txt"}));
    EXPECT_EQ(Caption(), "p.skn* - " + kTitle);
    QTest::keyClick(window.get(), Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(window.get(), Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(Items(), (std::vector<std::string>{"a.ini", "c.txt"}));

    // Insert, rename and an ID change come back the same way.
    prompt.openResults = {WriteLoose("e.txt", "e")};
    Action("mnuInsertFile")->trigger();
    // The history now holds delete, insert and rename, in that order. The first undo takes back
    // the rename and selects its row 0, the second removes e.txt, and the delete stays done.
    ASSERT_TRUE(window->commands().Rename(0, "z.ini"));
    QTest::keyClick(window.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Items(), (std::vector<std::string>{"a.ini", "c.txt", "e.txt"}));
    EXPECT_EQ(SelectedRows(), (std::vector<int>{0}));
    QTest::keyClick(window.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Items(), (std::vector<std::string>{"a.ini", "c.txt"}));
}

TEST_F(Workbench, ReplaceKeepsNameAndPosition) {
    OpenPackage({"a.ini", "b.txt"});
    Select({0});
    prompt.openResults = {WriteLoose("new.ini", "[new]")};
    ContextItem("replaceAction")->trigger();

    ASSERT_EQ(prompt.dialogs.size(), 1u);
    EXPECT_EQ(prompt.dialogs[0].kind, FakePrompt::DialogKind::Open);
    EXPECT_EQ(Items(), (std::vector<std::string>{"a.ini", "b.txt"}));
    // The five characters of the file are followed by two zero bytes in the entry. The length 7 is
    // passed because a string made from the bare literal would end at the first zero.
    EXPECT_EQ(window->document().package().entries[0].data, Bytes(std::string("[new]\0\0", 7)));
    EXPECT_EQ(Caption(), "p.skn* - " + kTitle);
}

TEST_F(Workbench, DragOutOffersTheFilesExtractWouldWrite) {
    PackageBuilder builder;
    // Byte 0x81 and a space at the end are written as %81 and %20 in the file name. The second
    // a.ini shows that rows, not names, pick the entries: asking for row 2 must give "second".
    builder.Add("a.ini", Bytes("first")).Add("odd\x81\x20", Bytes("odd"));
    builder.Add("a.ini", Bytes("second"));
    ASSERT_TRUE(WriteFile(dir.File("p.skn"), builder.Build()));
    window->commands().OpenPath(dir.File("p.skn"));

    // DragData hands over a raw pointer, which the test owns and deletes.
    std::unique_ptr<QMimeData> data(window->DragData({1, 2}));
    ASSERT_NE(data, nullptr);
    const QList<QUrl> urls = data->urls();
    ASSERT_EQ(urls.size(), 2);
    EXPECT_EQ(urls[0].fileName().toStdString(), "odd%81%20");
    EXPECT_EQ(urls[1].fileName().toStdString(), "a.ini");
    EXPECT_EQ(ReadFileText(urls[0].toLocalFile().toStdString()), "odd");
    EXPECT_EQ(ReadFileText(urls[1].toLocalFile().toStdString()), "second");

    // The files live until the window goes.
    const std::string folder = urls[0].adjusted(QUrl::RemoveFilename).toLocalFile().toStdString();
    // Destroys the window early, ahead of TearDown, to see its folder of dragged files go with it.
    window.reset();
    EXPECT_FALSE(std::filesystem::exists(folder));
}

TEST_F(Workbench, ItemsCarryTheirSummaryAsTooltip) {
    PackageBuilder builder;
    // Width 3 and height 2, low byte first, then four more header bytes and six pixels of two
    // bytes: 8 + 12 = 20 bytes, the size and picture measures expected below.
    const ByteBuffer picture = {3, 0, 2, 0, 0, 0, 0, 0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0};
    builder.Add("logo.b15", picture);
    // A valid zlib header followed by a byte that starts no valid block, so nothing can be
    // unpacked. The tooltip still gives the declared size of 10 next to the 3 bytes stored.
    builder.AddPacked("broken.txt", {0x78, 0x01, 0xFF}, 10);
    ASSERT_TRUE(WriteFile(dir.File("p.skn"), builder.Build()));
    window->commands().OpenPath(dir.File("p.skn"));

    const QAbstractItemModel* model = List()->model();
    const std::string logo = model->index(0, 0).data(Qt::ToolTipRole).toString().toStdString();
    const std::string broken = model->index(1, 0).data(Qt::ToolTipRole).toString().toStdString();
    // The packed size is read from the document, since it depends on how well zlib compresses
    // these bytes.
    EXPECT_EQ(logo, "Size: 20 bytes\nPacked: " +
                        std::to_string(window->document().package().entries[0].packedData.size()) +
                        " bytes\nKind: B15\nPicture: 3 x 2");
    EXPECT_EQ(broken, "Size: 10 bytes\nPacked: 3 bytes\nKind: text\ndamaged");
}

TEST_F(Workbench, AFileOnTheCommandLineOpensAsOpenWould) {
    const std::string path = WritePackage("start.skn", {"a.ini"});
    // The first argument is the program's own name, as in argv; the file to open comes second.
    window->OpenArguments({"skineditor", path});
    EXPECT_EQ(window->document().path(), path);
    EXPECT_EQ(Items(), (std::vector<std::string>{"a.ini"}));

    auto other = std::make_unique<MainWindow>(prompt);
    other->OpenArguments({"skineditor", dir.File("missing.skn")});
    EXPECT_EQ(other->document().state(), DocumentState::NoDocument);
    // Both windows share the prompt, so a single message also means that opening start.skn
    // reported nothing.
    ASSERT_EQ(prompt.messages.size(), 1u);
    EXPECT_EQ(prompt.messages[0].icon, MessageIcon::Exclamation);
    other->OpenArguments({"skineditor"});
    EXPECT_EQ(other->document().state(), DocumentState::NoDocument);
}

}  // namespace
}  // namespace skn::test

namespace skn::test {
namespace {

TEST_F(Workbench, CheckPackageListsFindingsAndDoubleClickSelectsTheEntry) {
    ShowActive();
    PackageBuilder builder;
    builder.Add("skin.ini", Bytes("[skin]\r\nback=back.b15\r\nplay=Play.TGF\r\n"));
    builder.Add("play.tgf", Bytes("x"));
    ASSERT_TRUE(WriteFile(dir.File("p.skn"), builder.Build()));
    window->commands().OpenPath(dir.File("p.skn"));
    prompt.ClearRecords();
    std::vector<std::string> shown;
    window->SetViewerRunner(
        [&](QDialog& viewer) { shown.push_back(viewer.windowTitle().toStdString()); });

    QTest::keyClick(window.get(), Qt::Key_F7);
    FindingsWindow* findings = window->findChild<FindingsWindow*>(QStringLiteral("frmFindings"));
    ASSERT_NE(findings, nullptr);
    EXPECT_TRUE(findings->isVisible());
    QTreeWidget* list = findings->list();
    ASSERT_EQ(static_cast<std::size_t>(list->topLevelItemCount()), findings->findings().size());
    ASSERT_GE(list->topLevelItemCount(), 2);
    EXPECT_EQ(list->topLevelItem(0)->text(0).toStdString(), "skin.ini");
    EXPECT_EQ(list->topLevelItem(0)->text(1).toStdString(), "2");
    EXPECT_EQ(list->topLevelItem(0)->toolTip(2), list->topLevelItem(0)->text(2));

    // The finding about the picture selects it and opens its viewer.
    int pictureRow = -1;
    // Goes through all the rows without stopping, so the last finding about play.tgf is used. -1
    // means that there was none.
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        if (list->topLevelItem(i)->text(0) == QStringLiteral("play.tgf")) pictureRow = i;
    }
    ASSERT_GE(pictureRow, 0);
    // The click below is aimed by the item's rectangle, which is only dependable once the window
    // is on screen and laid out.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(findings));
    const QRect rect = list->visualItemRect(list->topLevelItem(pictureRow));
    // A Qt item view takes a double click only on an item it has seen pressed before, hence the
    // single click first.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    EXPECT_EQ(SelectedRows(), (std::vector<int>{1}));

    // Fixed, then refreshed: no problems.
    ASSERT_TRUE(window->commands().Rename(1, "Play.TGF"));
    window->commands().Delete({1});
    window->commands().Undo();
    findings->Refresh();
    EXPECT_GE(list->topLevelItemCount(), 1);
    // The package has been changed, so New asks about it; No drops the changes and leaves an empty
    // package to check.
    prompt.answers = {MessageAnswer::No};
    window->commands().New();
    findings->Refresh();
    // A check without findings still fills one row, with its text in the third column, so the list
    // is never blank here.
    ASSERT_EQ(list->topLevelItemCount(), 1);
    EXPECT_EQ(list->topLevelItem(0)->text(2).toStdString(), "No problems found.");
}

}  // namespace
}  // namespace skn::test

namespace skn::test {
namespace {

// After any change the findings shown may point at the wrong entries: none can be activated
// until the check has run again, which it does by itself once the change is through.
TEST_F(Workbench, TheFindingsFollowEveryChangeOfThePackage) {
    ShowActive();
    PackageBuilder builder;
    builder.Add("a.txt", Bytes("a"));
    // skin.ini starts as entry 1 and becomes entry 0 once a.txt is deleted, so a finding kept from
    // before would point past the end.
    builder.Add("skin.ini", Bytes("[skin]\r\nback=gone.b15\r\n"));
    ASSERT_TRUE(WriteFile(dir.File("p.skn"), builder.Build()));
    window->commands().OpenPath(dir.File("p.skn"));
    window->SetViewerRunner([](QDialog&) {});
    FindingsWindow* findings = window->CheckPackage();
    ASSERT_FALSE(findings->findings().empty());
    ASSERT_EQ(findings->findings()[0].entryIndex, 1);
    std::vector<int> activated;
    QObject::connect(findings, &FindingsWindow::FindingActivated,
                     [&](int entry, int) { activated.push_back(entry); });

    window->commands().Delete({0});

    EXPECT_TRUE(findings->findings().empty());
    ASSERT_EQ(findings->list()->topLevelItemCount(), 1);
    // Sends the list's signal directly, so no layout or mouse position is needed. The row at this
    // point is a notice and not a finding.
    emit findings->list()->itemDoubleClicked(findings->list()->topLevelItem(0), 0);
    EXPECT_TRUE(activated.empty()) << "an old finding jumps nowhere";
    // The new check waits in the event queue; until events run, the findings stay empty.
    QCoreApplication::processEvents();
    ASSERT_FALSE(findings->findings().empty());
    EXPECT_EQ(findings->findings()[0].entryIndex, 0) << "checked again after the delete";
    emit findings->list()->itemDoubleClicked(findings->list()->topLevelItem(0), 0);
    EXPECT_EQ(activated, (std::vector<int>{0}));
    findings->close();
}

TEST_F(Workbench, EditTextWritesTheEntryBackAndCanBeUndone) {
    PackageBuilder builder;
    // 8 bytes for the first line, 10 for the second and two zero bytes make the 20 given as
    // length.
    builder.Add("skin.ini", Bytes(std::string("[skin]\r\nname=old\r\n\0\0", 20)));
    builder.Add("logo.b15", Bytes("xx"));
    ASSERT_TRUE(WriteFile(dir.File("p.skn"), builder.Build()));
    window->commands().OpenPath(dir.File("p.skn"));
    // Acts as the user while the editor is open. The cast holds because the only dialog this test
    // opens is the text editor.
    window->SetViewerRunner([](QDialog& dialog) {
        auto& editor = static_cast<TextEditor&>(dialog);
        QTextCursor cursor(editor.textBox()->document());
        cursor.select(QTextCursor::Document);
        // The text box works with plain line feeds; saving has to bring back CR LF and the two
        // zero bytes, as the comparison below shows.
        cursor.insertText(QStringLiteral("[skin]\nname=new\n"));
        EXPECT_TRUE(editor.Save());
    });

    Select({1});
    EXPECT_FALSE(ContextItem("editTextAction")->isEnabled()) << "a picture is no text";
    // Needed because Select only adds: without it rows 0 and 1 would both be selected.
    List()->clearSelection();
    Select({0});
    ASSERT_TRUE(ContextItem("editTextAction")->isEnabled());
    ContextItem("editTextAction")->trigger();

    EXPECT_EQ(window->document().package().entries[0].data,
              Bytes(std::string("[skin]\r\nname=new\r\n\0\0", 20)));
    EXPECT_EQ(Caption(), "p.skn* - " + kTitle);
    window->commands().Undo();
    EXPECT_EQ(window->document().package().entries[0].data,
              Bytes(std::string("[skin]\r\nname=old\r\n\0\0", 20)));
}

TEST_F(Workbench, AFindingOnATextLineOpensTheEditorThere) {
    PackageBuilder builder;
    builder.Add("skin.ini", Bytes(std::string("[skin]\r\na=1\r\nback=gone.b15\r\n\0\0", 30)));
    ASSERT_TRUE(WriteFile(dir.File("p.skn"), builder.Build()));
    window->commands().OpenPath(dir.File("p.skn"));
    int line = 0;
    window->SetViewerRunner([&](QDialog& dialog) {
        auto& editor = static_cast<TextEditor&>(dialog);
        // Qt counts text blocks from 0 and findings count lines from 1. `line` stays 0 if no
        // editor is opened, which fails the test as well.
        line = editor.textBox()->textCursor().blockNumber() + 1;
    });
    FindingsWindow* findings = window->CheckPackage();
    ASSERT_FALSE(findings->findings().empty());
    ASSERT_EQ(findings->findings()[0].line, 3);
    emit findings->FindingActivated(0, 3);
    EXPECT_EQ(line, 3);
    findings->close();
}

TEST_F(Workbench, LongWorkShowsABusyCursorAndCanBeCancelled) {
    QtPrompt real(window.get());
    {
        // The wait cursor lasts as long as this object, so the inner block ends before the cursor
        // is looked at again.
        const auto work = real.BeginWork("Extracting entries", 3, true);
        ASSERT_NE(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        // True means that the work may go on. After the cancel below, the next call returns false,
        // which is how a running job learns to stop.
        EXPECT_TRUE(work->Advance(0));
        auto* dialog = window->findChild<QProgressDialog*>(QStringLiteral("frmProgress"));
        ASSERT_NE(dialog, nullptr);
        dialog->cancel();
        EXPECT_FALSE(work->Advance(1));
    }
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

}  // namespace
}  // namespace skn::test
