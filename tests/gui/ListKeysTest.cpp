/*
 * Drives the main window's list with key events and menu actions, and checks which row a
 * navigation key selects, when Enter opens an entry, how the context menu begins and what undo
 * selects again. Each test shows the window first and fills the list from a written package or a
 * new one; the list gets the focus before keys go to it. Results are then read back from the
 * list's selection model, the item names and the state of the actions.
 */
#include <QDialog>
#include <QItemSelectionModel>
#include <QKeySequence>

#include "tests/gui/WindowFixture.h"

namespace skn::test {
namespace {

using ListKeys = WindowFixture;

// A selection model does not promise its rows in ascending order, so they are sorted here to
// compare with a fixed list. The list must already have its model.
std::vector<int> SelectedRows(const QListView* list) {
    std::vector<int> rows;
    for (const QModelIndex& index : list->selectionModel()->selectedRows()) {
        rows.push_back(index.row());
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

// A key that lands on the entry the cursor is on already still selects it, as in a list box.
struct LandingCase {
    const char* name;
    Qt::Key key;
    int current;  // of the five rows; also where the key lands
};

void PrintTo(const LandingCase& c, std::ostream* os) { *os << c.name; }

class Landing : public WindowFixture, public ::testing::WithParamInterface<LandingCase> {};

TEST_P(Landing, SelectsTheEntryTheKeyLandsOn) {
    ShowActive();
    window->commands().OpenPath(
        WritePackage("p.skn", {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"}));
    QListView* list = List();
    list->setFocus();
    // Clear moves the current index and drops any selection, so the key starts from a row that is
    // current but not selected.
    list->selectionModel()->setCurrentIndex(list->model()->index(GetParam().current, 0),
                                            QItemSelectionModel::Clear);
    ASSERT_TRUE(SelectedRows(list).empty());
    QTest::keyClick(list, GetParam().key);
    EXPECT_EQ(list->currentIndex().row(), GetParam().current);
    EXPECT_EQ(SelectedRows(list), (std::vector<int>{GetParam().current}));
    EXPECT_TRUE(Action("mnuDelete")->isEnabled());
}

// With five rows the last is row 4. Each key starts where it has nowhere further to go, such as Up
// at row 0 or PageDown at row 4, so the selection is all that can change.
INSTANTIATE_TEST_SUITE_P(Keys, Landing,
                         ::testing::Values(LandingCase{"Home", Qt::Key_Home, 0},
                                           LandingCase{"End", Qt::Key_End, 4},
                                           LandingCase{"PageUp", Qt::Key_PageUp, 0},
                                           LandingCase{"PageDown", Qt::Key_PageDown, 4},
                                           LandingCase{"Up", Qt::Key_Up, 0},
                                           LandingCase{"Down", Qt::Key_Down, 4}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ListKeys, AfterOpenHomeThenEnterOpensTheFirstEntry) {
    ShowActive();
    window->commands().OpenPath(WritePackage("p.skn", {"a.txt", "b.txt"}));
    std::vector<std::string> shown;
    // The runner only notes the title of the dialog it is handed, so shown stays empty until a
    // viewer is really asked for.
    window->SetViewerRunner(
        [&](QDialog& viewer) { shown.push_back(viewer.windowTitle().toStdString()); });
    List()->setFocus();
    QTest::keyClick(List(), Qt::Key_Return);
    EXPECT_TRUE(shown.empty()) << "the first entry is current but not selected";
    QTest::keyClick(List(), Qt::Key_Home);
    QTest::keyClick(List(), Qt::Key_Return);
    EXPECT_EQ(shown, (std::vector<std::string>{"a.txt"}));
}

TEST_F(ListKeys, ContextMenuStartsWithUndoAndRedoWithTheirKeys) {
    ShowActive();
    NewWith({"a.txt"});
    QMenu* menu = window->ContextMenu();
    const QList<QAction*> items = menu->actions();
    ASSERT_GE(items.size(), 3);
    EXPECT_EQ(items[0]->objectName(), "undoAction");
    EXPECT_EQ(items[0]->text(), "&Undo");
    EXPECT_EQ(items[0]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Z));
    EXPECT_EQ(items[1]->objectName(), "redoAction");
    EXPECT_EQ(items[1]->text(), "Red&o");
    EXPECT_EQ(items[1]->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    EXPECT_TRUE(items[2]->isSeparator());
    // Adding a.txt can be undone, and nothing has been undone yet, so there is nothing to redo.
    EXPECT_TRUE(items[0]->isEnabled());
    EXPECT_FALSE(items[1]->isEnabled());
}

TEST_F(ListKeys, ContextMenuUndoAndRedoByTheirAccessKeys) {
    ShowActive();
    NewWith({"a.txt", "b.txt"});
    List()->setFocus();
    // The menu must be visible before it can take the access key, and both waits keep the event
    // loop running. The last processEvents handles what is still queued after the menu closes,
    // before the caller reads Items().
    const auto choose = [&](Qt::Key accessKey) {
        QTest::keyClick(List(), Qt::Key_Menu);
        QMenu* menu = window->ContextMenu();
        EXPECT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }));
        QTest::keyClick(menu, accessKey);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !menu->isVisible(); }));
        QCoreApplication::processEvents();
    };
    choose(Qt::Key_U);
    EXPECT_EQ(Items(), (std::vector<std::string>{"a.txt"}));
    choose(Qt::Key_O);
    EXPECT_EQ(Items(), (std::vector<std::string>{"a.txt", "b.txt"}));
}

TEST_F(ListKeys, UndoSelectsTheRestoredRowsAsRanges) {
    ShowActive();
    window->commands().OpenPath(
        WritePackage("p.skn", {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt", "f.txt", "g.txt"}));
    // Removes a, b, c, e and f, which leaves d and g. The rows form two runs, 0 to 2 and 4 to 5,
    // hence two ranges after the undo.
    Select({0, 1, 2, 4, 5});
    Action("mnuDelete")->trigger();
    ASSERT_EQ(Items(), (std::vector<std::string>{"d.txt", "g.txt"}));
    Action("undoAction")->trigger();
    EXPECT_EQ(SelectedRows(List()), (std::vector<int>{0, 1, 2, 4, 5}));
    EXPECT_EQ(List()->selectionModel()->selection().size(), 2) << "one range per run of rows";
    // Redo deletes the five rows again, so the second undo has to restore the selection anew.
    Action("redoAction")->trigger();
    Action("undoAction")->trigger();
    EXPECT_EQ(List()->selectionModel()->selection().size(), 2);
}

}  // namespace
}  // namespace skn::test
