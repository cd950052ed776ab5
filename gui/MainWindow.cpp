#include "gui/MainWindow.h"

#include <QAction>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QIcon>
#include <QImageReader>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QScreen>
#include <QUrl>
#include <algorithm>

#include "core/CodePage.h"
#include "document/Checker.h"
#include "document/ExtractionPlan.h"
#include "document/TextEdit.h"
#include "editor/MenuRules.h"
#include "gui/ApplicationIdentity.h"
#include "gui/DragFolder.h"
#include "gui/EntryListModel.h"
#include "gui/EntryListView.h"
#include "gui/FindingsWindow.h"
#include "gui/PropertiesDialog.h"
#include "gui/RenameDelegate.h"
#include "gui/TextEditor.h"
#include "gui/WindowTitle.h"

namespace skn {

namespace {

QString ToQt(const std::string& utf8) { return QString::fromStdString(utf8); }

}  // namespace

MainWindow::MainWindow(Prompt& prompt, QWidget* parent)
    : QMainWindow(parent),
      prompt_(prompt),
      commands_(document_, prompt),
      pictures_(document_, prompt, this),
      external_(new ExternalEditor(document_, prompt, this)),
      dragFolder_(new DragFolder(this)) {
    pictures_.SetFolders(&commands_.folders());
    commands_.SetBeforeClosing([this] { return external_->AskBeforeClosing(); });
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(ToQt(ProgramName()));
    prompt_.SetTitle(ProgramName());
    setWindowIcon(ProgramIcon());
    setAcceptDrops(true);

    names_ = new EntryListModel(document_, this);
    entryList_ = new EntryListView(this);
    entryList_->setObjectName(QStringLiteral("listFiles"));
    entryList_->setModel(names_);
    entryList_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Renaming starts only through its command, so that its rules apply.
    entryList_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    entryList_->setItemDelegate(new RenameDelegate(
        [this](int row, const std::string& utf8) {
            return commands_.Rename(static_cast<std::size_t>(row), utf8);
        },
        entryList_));
    entryList_->SetDragProvider(
        [this](const std::vector<std::int32_t>& rows) { return DragData(rows); });
    entryList_->setUniformItemSizes(true);
    entryList_->setLayoutMode(QListView::Batched);
    entryList_->setBatchSize(1000);
    setCentralWidget(entryList_);
    entryList_->hide();

    connect(entryList_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &MainWindow::UpdateMenus);
    connect(names_, &QAbstractItemModel::modelReset, this, &MainWindow::UpdateMenus);
    connect(entryList_, &EntryListView::FilesDropped, this, &MainWindow::InsertDropped);
    connect(entryList_, &QAbstractItemView::doubleClicked, this, &MainWindow::ViewSelected);
    connect(entryList_, &EntryListView::EnterPressed, this, &MainWindow::ViewSelected);
    connect(entryList_, &EntryListView::ContextMenuWanted, this, [this](const QPoint& pos) {
        if (document_.HasDocument()) ContextMenu()->popup(entryList_->viewport()->mapToGlobal(pos));
    });

    CreateActions();
    UpdateMenus();
    document_.SetObserver(this);

    // The size asked for is the client area below the menu bar.
    resize(504, 362 + menuBar()->sizeHint().height());
}

// The document must not call back into a window whose members are being destroyed.
MainWindow::~MainWindow() { document_.SetObserver(nullptr); }

namespace {

// Where an action shows, as bits of ActionRow::places.
enum Place : unsigned {
    kFileMenu = 1u << 0,
    kEditMenu = 1u << 1,
    kHelpMenu = 1u << 2,
    // The list's context menu, where the keys only show: the list and the window own them.
    kEntryMenu = 1u << 3,
    // Added to the window itself, so that its keys act wherever the focus is in it.
    kWindowKeys = 1u << 4,
    // A line before it in its menu.
    kLineBefore = 1u << 5,
};

QKeySequence Key(QKeyCombination key) { return QKeySequence(key); }

}  // namespace

void MainWindow::CreateActions() {
    // One row per command, in the order of MenuCommand, each menu's rows in menu order. The
    // window's menus and their items keep the names they have always had (frmMain, mnuNew, ...),
    // by which outside tools and scripts find them; what was added since is named in the
    // program's own style.
    struct ActionRow {
        MenuCommand command;
        const char* name;
        const char* text;  // translated in the window's context; nullptr for a bare key
        QList<QKeySequence> keys;
        unsigned places;
        void (MainWindow::*slot)();
    };
    using C = MenuCommand;
    // One row a line reads as the table it is.
    // clang-format off
    const ActionRow rows[] = {
        {C::New,            "mnuNew",            QT_TR_NOOP("&New"),          {Key(Qt::CTRL | Qt::Key_N)}, kFileMenu, &MainWindow::New},
        {C::Open,           "mnuOpen",           QT_TR_NOOP("&Open..."),      {Key(Qt::CTRL | Qt::Key_O)}, kFileMenu, &MainWindow::Open},
        {C::Save,           "mnuSave",           QT_TR_NOOP("&Save"),         {Key(Qt::CTRL | Qt::Key_S)}, kFileMenu, &MainWindow::Save},
        {C::SaveAs,         "mnuSaveAs",         QT_TR_NOOP("Save &As..."),   {},                          kFileMenu, &MainWindow::SaveAs},
        {C::Close,          "mnuClose",          QT_TR_NOOP("&Close"),        {},                          kFileMenu, &MainWindow::Close},
        {C::Properties,     "mnuProperties",     QT_TR_NOOP("P&roperties"),   {Key(Qt::CTRL | Qt::Key_R)}, kFileMenu | kLineBefore, &MainWindow::Properties},
        {C::Exit,           "mnuExit",           QT_TR_NOOP("E&xit"),         {},                          kFileMenu | kLineBefore, &MainWindow::Exit},
        {C::InsertFile,     "mnuInsertFile",     QT_TR_NOOP("&Insert File"),  {Key(Qt::CTRL | Qt::Key_I)}, kEditMenu, &MainWindow::InsertFile},
        {C::Extract,        "mnuExtract",        QT_TR_NOOP("E&xtract..."),   {Key(Qt::CTRL | Qt::Key_E)}, kEditMenu | kLineBefore, &MainWindow::Extract},
        {C::Delete,         "mnuDelete",         QT_TR_NOOP("De&lete"),       {Key(Qt::Key_Delete)},       kEditMenu | kLineBefore, &MainWindow::Delete},
        {C::SelectAll,      "mnuSelectAll",      QT_TR_NOOP("Select &All"),   {Key(Qt::CTRL | Qt::Key_A)}, kEditMenu | kLineBefore, &MainWindow::SelectAll},
        {C::About,          "mnuAbout",          QT_TR_NOOP("&About"),        {},                          kHelpMenu, &MainWindow::About},
        // Undo and Redo head the context menu, where their keys show; the keys act window-wide.
        {C::Undo,           "undoAction",           QT_TR_NOOP("&Undo"),         {Key(Qt::CTRL | Qt::Key_Z)}, kEntryMenu | kWindowKeys, &MainWindow::Undo},
        {C::Redo,           "redoAction",           QT_TR_NOOP("Red&o"),         {Key(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), Key(Qt::CTRL | Qt::Key_Y)}, kEntryMenu | kWindowKeys, &MainWindow::Redo},
        {C::View,           "viewAction",           QT_TR_NOOP("&View"),         {Key(Qt::Key_Return)},       kEntryMenu | kLineBefore, &MainWindow::ViewSelected},
        {C::EditText,       "editTextAction",       QT_TR_NOOP("&Edit Text..."), {},                          kEntryMenu, &MainWindow::EditText},
        {C::Rename,         "renameAction",         QT_TR_NOOP("Re&name"),       {Key(Qt::Key_F2)},           kEntryMenu, &MainWindow::Rename},
        {C::Replace,        "replaceAction",        QT_TR_NOOP("&Replace..."),   {},                          kEntryMenu, &MainWindow::Replace},
        {C::EditExternal,   "editExternalAction",   QT_TR_NOOP("Edit in Ex&ternal Program"), {},              kEntryMenu, &MainWindow::EditExternal},
        {C::OpenWith,       "openWithAction",       QT_TR_NOOP("Open &With..."), {},                          kEntryMenu, &MainWindow::OpenWith},
        {C::ImportPicture,  "importPictureAction",  QT_TR_NOOP("Import &Picture..."), {},                     kEntryMenu | kLineBefore, &MainWindow::ImportPicture},
        {C::ExportPng,      "exportPngAction",      QT_TR_NOOP("Export as PN&G..."), {},                      kEntryMenu, &MainWindow::ExportPng},
        {C::ContextExtract, "contextExtractAction", QT_TR_NOOP("E&xtract..."),   {},                          kEntryMenu | kLineBefore, &MainWindow::Extract},
        {C::ContextDelete,  "contextDeleteAction",  QT_TR_NOOP("&Delete"),       {Key(Qt::Key_Delete)},       kEntryMenu, &MainWindow::Delete},
        {C::CheckPackage,   "checkPackageAction",   QT_TR_NOOP("Chec&k Package"), {Key(Qt::Key_F7)},          kEntryMenu | kLineBefore, &MainWindow::Check},
        // The usual desktop keys of three File items that the menu shows without a key, and
        // keys of context menu items that the menus leave free.
        {C::ExitKey,        "exitKey",              nullptr,                     {Key(Qt::CTRL | Qt::Key_Q)}, kWindowKeys, &MainWindow::Exit},
        {C::CloseKey,       "closeKey",             nullptr,                     {Key(Qt::CTRL | Qt::Key_W)}, kWindowKeys, &MainWindow::Close},
        {C::SaveAsKey,      "saveAsKey",            nullptr,                     {Key(Qt::CTRL | Qt::SHIFT | Qt::Key_S)}, kWindowKeys, &MainWindow::SaveAs},
        {C::RenameKey,      "renameKey",            nullptr,                     {Key(Qt::Key_F2)},           kWindowKeys, &MainWindow::Rename},
        {C::CheckKey,       "checkKey",             nullptr,                     {Key(Qt::Key_F7)},           kWindowKeys, &MainWindow::Check},
    };
    // clang-format on
    static_assert(std::size(rows) == kMenuCommandCount);

    const auto addMenu = [this](const char* name, const QString& title) {
        QMenu* menu = menuBar()->addMenu(title);
        menu->setObjectName(QString::fromLatin1(name));
        return menu;
    };
    QMenu* const fileMenu = addMenu("mnuFile", tr("&File"));
    QMenu* const editMenu = addMenu("mnuEdit", tr("&Edit"));
    QMenu* const helpMenu = addMenu("mnuHelp", tr("&Help"));
    contextMenu_ = new QMenu(this);
    contextMenu_->setObjectName(QStringLiteral("mnuEntries"));
    const std::pair<Place, QMenu*> menus[] = {{kFileMenu, fileMenu},
                                              {kEditMenu, editMenu},
                                              {kHelpMenu, helpMenu},
                                              {kEntryMenu, contextMenu_}};

    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const ActionRow& row = rows[i];
        Q_ASSERT(static_cast<std::size_t>(row.command) == i);
        // Owned by the one menu it shows in, where tests and tools look for it; a window key
        // by the window.
        QObject* owner = this;
        for (const auto& [place, menu] : menus) {
            if ((row.places & place) && !(row.places & kWindowKeys)) owner = menu;
        }
        auto* action = new QAction(row.text ? tr(row.text) : QString(), owner);
        action->setObjectName(QString::fromLatin1(row.name));
        action->setShortcuts(row.keys);
        // Keys in the context menu only show there; every other key acts window-wide, so that
        // it works while the list has the focus and the list's own Ctrl+A never runs instead.
        action->setShortcutContext((row.places & kEntryMenu) && !(row.places & kWindowKeys)
                                       ? Qt::WidgetShortcut
                                       : Qt::WindowShortcut);
        for (const auto& [place, menu] : menus) {
            if (!(row.places & place)) continue;
            if (row.places & kLineBefore) {
                // Lines are named after their menu and counted in it: mnuFileSpe1, ...
                const int line = 1 + static_cast<int>(std::count_if(
                                         menu->actions().cbegin(), menu->actions().cend(),
                                         [](const QAction* a) { return a->isSeparator(); }));
                menu->addSeparator()->setObjectName(menu->objectName() + QStringLiteral("Spe") +
                                                    QString::number(line));
            }
            menu->addAction(action);
        }
        if (row.places & kWindowKeys) addAction(action);
        const MenuCommand command = row.command;
        const auto slot = row.slot;
        // A command can be reached by a path that saw an old enabling (a queued trigger), so
        // the rules are checked afresh before it acts.
        connect(action, &QAction::triggered, this, [this, command, slot] {
            if (Allowed(command)) (this->*slot)();
        });
        actions_[i] = action;
    }
    for (QMenu* menu : {fileMenu, editMenu, helpMenu, contextMenu_}) {
        connect(menu, &QMenu::aboutToShow, this, &MainWindow::UpdateMenus);
    }
}

QAction* MainWindow::ActionFor(MenuCommand command) const {
    return actions_[static_cast<std::size_t>(command)];
}

void MainWindow::UpdateMenus() {
    // Selection and model signals can come before the actions exist.
    if (!actions_.front()) return;
    const EnabledCommands enabled = EnabledCommandsFor(
        document_, document_.HasDocument() ? SelectedRows() : std::vector<std::int32_t>{});
    for (std::size_t i = 0; i < kMenuCommandCount; ++i) {
        actions_[i]->setEnabled(enabled[static_cast<MenuCommand>(i)]);
    }
}

bool MainWindow::Allowed(MenuCommand command) {
    UpdateMenus();
    return ActionFor(command)->isEnabled();
}

// The list model's reset also leads to UpdateMenus through the modelReset connection.
void MainWindow::EntriesReset() {
    // New, Open and Close: the files of another package's entries go.
    external_->Reset();
    names_->Reset();
    // Findings of the package that was there would point at entries that are gone.
    if (findings_) findings_->MarkOutOfDate();
}

// The external editor is told which rows were inserted, as it is for removals, because entries are
// known by row number and later ones move. The findings are only marked here; they are worked out
// again when the user runs the check.
void MainWindow::EntriesInserted(const std::vector<std::int32_t>& rows) {
    external_->EntriesInserted(rows);
    names_->Inserted(rows);
    if (findings_) findings_->MarkOutOfDate();
}

void MainWindow::EntriesRemoved(const std::vector<std::int32_t>& rows) {
    external_->EntriesRemoved(rows);
    names_->Removed(rows);
    if (findings_) findings_->MarkOutOfDate();
}

// A change in place moves no rows, so only the model and the findings need to hear of it.
void MainWindow::EntryChanged(std::size_t row) {
    names_->Changed(row);
    if (findings_) findings_->MarkOutOfDate();
}

void MainWindow::StateChanged() {
    const std::string caption = document_.Caption();
    setWindowTitle(LiteralWindowTitle(caption));
    prompt_.SetTitle(caption);
    entryList_->setVisible(document_.HasDocument());
    UpdateMenus();
}

// Gives the rows in ascending order without repeats, whatever order they were clicked in: ranges 5
// to 6 and 2 to 2 give 2, 5, 6.
std::vector<std::int32_t> MainWindow::SelectedRows() const {
    // Read from the ranges: selectedRows() tests every row against every range, which is
    // quadratic for a selection made of many single clicks.
    std::vector<std::int32_t> rows;
    for (const QItemSelectionRange& range : entryList_->selectionModel()->selection()) {
        for (int row = range.top(); row <= range.bottom(); ++row) rows.push_back(row);
    }
    // unique removes only neighbouring repeats, so the sort has to come first.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

void MainWindow::New() { commands_.New(); }

void MainWindow::Open() { commands_.Open(); }

void MainWindow::Save() { commands_.Save(); }

void MainWindow::SaveAs() { commands_.SaveAs(); }

void MainWindow::Close() { commands_.Close(); }

void MainWindow::Properties() {
    const SkinPackage& package = document_.package();
    PropertiesDialog dialog(this, document_.path(), ToCharacterView(package.id),
                            static_cast<std::int32_t>(package.entries.size()), prompt_);
    if (dialog.exec() != QDialog::Accepted) return;
    // Unedited, the box showed the ID itself, so its bytes stay as they are.
    if (dialog.IdChanged()) document_.SetId(dialog.idBytes());
}

void MainWindow::Exit() { close(); }

void MainWindow::closeEvent(QCloseEvent* event) {
    // A false answer means the window must stay open, so the event is refused and Qt abandons the
    // close.
    if (commands_.MaybeSave()) {
        event->accept();
    } else {
        event->ignore();
    }
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Centred on the first showing only; after that the window stays where the user put it.
    if (shownOnce_) return;
    shownOnce_ = true;
    if (const QScreen* screen = this->screen()) {
        // The frame includes the title bar and borders, and the available area leaves out panels
        // and taskbars, so the whole window is centred in the usable space.
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

void MainWindow::InsertFile() { commands_.InsertFile(); }

void MainWindow::InsertDropped(const QStringList& paths) {
    // Only an open document shows the list, but a drop can still be queued across Close.
    if (!document_.HasDocument()) return;
    std::vector<std::string> files;
    for (const QString& path : paths) files.push_back(path.toStdString());
    // All dropped files go over in one call, so the command sees them as a single insertion.
    commands_.InsertFiles(files);
}

void MainWindow::Extract() { commands_.Extract(SelectedRows()); }

void MainWindow::Delete() { commands_.Delete(SelectedRows()); }

void MainWindow::SelectAll() {
    const int count = names_->rowCount();
    if (count == 0) return;
    entryList_->selectionModel()->select(QItemSelection(names_->index(0), names_->index(count - 1)),
                                         QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// Refreshes the enabling before handing out the menu, so a caller that only inspects the items
// sees the current state too.
QMenu* MainWindow::ContextMenu() {
    UpdateMenus();
    return contextMenu_;
}

// Gives -1 both for no selection and for several rows; callers that need one entry must not go on
// with it.
int MainWindow::SingleSelectedRow() const {
    const std::vector<std::int32_t> rows = SelectedRows();
    return rows.size() == 1 ? rows.front() : -1;
}

// Replaces the selection with the rows still in the list; an empty list clears it. For {7, 3, 4,
// 3} the sorted rows are 3, 4, 7, which become the ranges 3 to 4 and 7 to 7.
void MainWindow::SelectRows(const std::vector<std::int32_t>& rows) {
    // One range per run of neighbouring rows: the selection model merges and compares its
    // ranges pairwise, so a range per row would freeze the window at many thousand rows.
    std::vector<std::int32_t> sorted;
    sorted.reserve(rows.size());
    for (const std::int32_t row : rows) {
        if (row >= 0 && row < names_->rowCount()) sorted.push_back(row);
    }
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    QItemSelection selection;
    // Each pass takes one run: last moves on while the next row is exactly one higher, and i then
    // starts again just after the run.
    for (std::size_t i = 0; i < sorted.size();) {
        std::size_t last = i;
        while (last + 1 < sorted.size() && sorted[last + 1] == sorted[last] + 1) ++last;
        selection.append(
            QItemSelectionRange(names_->index(sorted[i]), names_->index(sorted[last])));
        i = last + 1;
    }
    // Clearing and selecting in one call avoids a moment with nothing selected, which would update
    // the menus twice.
    entryList_->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    // The current row is the first one the caller named, not the lowest: 7 in the example of {7,
    // 3, 4, 3}. NoUpdate moves it without disturbing the selection just made.
    if (!rows.empty() && rows.front() < names_->rowCount()) {
        entryList_->selectionModel()->setCurrentIndex(names_->index(rows.front()),
                                                      QItemSelectionModel::NoUpdate);
        entryList_->scrollTo(names_->index(rows.front()));
    }
}

void MainWindow::Rename() {
    const QModelIndex index = names_->index(SingleSelectedRow());
    entryList_->setCurrentIndex(index);
    entryList_->edit(index);
}

void MainWindow::Replace() {
    pictures_.Replace(static_cast<std::size_t>(SingleSelectedRow()), commands_);
}

void MainWindow::Undo() { SelectRows(commands_.Undo()); }

void MainWindow::Redo() { SelectRows(commands_.Redo()); }

void MainWindow::EditExternal() {
    external_->EditInDefaultProgram(static_cast<std::size_t>(SingleSelectedRow()));
}

void MainWindow::OpenWith() { external_->OpenWith(static_cast<std::size_t>(SingleSelectedRow())); }

void MainWindow::ImportPicture() {
    if (const std::vector<std::int32_t> rows = pictures_.ImportPicture(); !rows.empty()) {
        SelectRows(rows);
    }
}

void MainWindow::ExportPng() { pictures_.ExportPng(SelectedRows()); }

void MainWindow::Check() { CheckPackage(); }

FindingsWindow* MainWindow::CheckPackage() {
    if (!findings_) {
        findings_ = new FindingsWindow(
            [this] {
                // Off the window's thread: a package of many large entries takes seconds.
                std::vector<Finding> findings;
                bool complete = false;
                const SkinPackage& package = document_.package();
                prompt_.RunWork(tr("Checking the package").toStdString(),
                                2 * package.entries.size(), true, [&](WorkProgress& work) {
                                    complete = skn::CheckPackage(
                                        package,
                                        [&](Finding&& f) { findings.push_back(std::move(f)); },
                                        [&](std::size_t done) { return work.Advance(done); });
                                });
                return complete ? std::optional(std::move(findings)) : std::nullopt;
            },
            this);
        connect(findings_, &FindingsWindow::FindingActivated, this, &MainWindow::ShowFinding);
    } else {
        findings_->Refresh();
    }
    findings_->show();
    findings_->raise();
    return findings_;
}

void MainWindow::ShowFinding(int entryIndex, int line) {
    // The findings can be older than the list, so the index is tested against the rows there are
    // now. A negative index points at no entry.
    if (entryIndex < 0 || entryIndex >= names_->rowCount()) return;
    SelectRows({entryIndex});
    const auto row = static_cast<std::size_t>(entryIndex);
    // Only a text entry with a line above 0 opens in the editor; a finding without a line goes to
    // the viewer, even for a text entry.
    if (line > 0 && IsTextEntry(document_.package().entries[row])) {
        EditTextAt(row, line);
        return;
    }
    ViewSelectedEntries(this, {entryIndex}, document_.package(), prompt_, viewerRunner_,
                        &commands_.folders());
}

void MainWindow::EditText() { EditTextAt(static_cast<std::size_t>(SingleSelectedRow()), 0); }

// The row must be valid, as nothing here checks it. Saving in the editor calls the lambda, which
// moves the new bytes into the document at that row and hands the result back to the editor.
void MainWindow::EditTextAt(std::size_t row, int line) {
    const SkinEntry& entry = document_.package().entries[row];
    // Modal, so the row cannot move while the editor is open.
    TextEditor editor(this, ToCharacterView(entry.name), OpenTextForEditing(entry), prompt_,
                      [this, row](ByteBuffer data) {
                          return document_.ReplaceWithEntryData(row, std::move(data));
                      });
    if (line > 0) editor.GoToLine(line);
    // When a runner is set it is given the dialog in place of exec(), so the caller decides how
    // the editor is run. The entry viewers receive the same runner.
    if (viewerRunner_) {
        viewerRunner_(editor);
    } else {
        editor.exec();
    }
}

void MainWindow::OpenArguments(const std::vector<std::string>& arguments) {
    // The first argument is the program itself, so a file to open is the second; further ones are
    // ignored.
    if (arguments.size() < 2) return;
    commands_.OpenPath(arguments[1]);
}

QMimeData* MainWindow::DragData(const std::vector<std::int32_t>& rows) {
    const QList<QUrl> urls = dragFolder_->Files(document_, rows, &prompt_);
    if (urls.isEmpty()) return nullptr;
    auto* data = new QMimeData;
    data->setUrls(urls);
    return data;
}

void MainWindow::About() { commands_.About(); }

// Reached by double click and Enter as well as by the menu item. It tests the document and the
// selection itself instead of asking Allowed.
void MainWindow::ViewSelected() {
    if (!document_.HasDocument()) return;
    std::vector<int> rows;
    for (const std::int32_t row : SelectedRows()) rows.push_back(row);
    if (rows.empty()) return;
    ViewSelectedEntries(this, rows, document_.package(), prompt_, viewerRunner_,
                        &commands_.folders());
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    // Only an empty window takes files to open. With a document open, drops belong to the list,
    // which inserts them.
    if (document_.HasDocument() || EntryListView::LocalFiles(event->mimeData()).isEmpty()) {
        event->ignore();
        return;
    }
    // Asks for a copy, so that the program the files come from does not treat the drop as a move
    // and remove them.
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void MainWindow::dragMoveEvent(QDragMoveEvent* event) {
    // Repeats the test of dragEnterEvent, because each move event is answered anew.
    if (document_.HasDocument() || EntryListView::LocalFiles(event->mimeData()).isEmpty()) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void MainWindow::dropEvent(QDropEvent* event) {
    // With a document open the list covers the window and takes the drop; a drop that still
    // reaches the window (on the menu bar) must not replace the document.
    const QStringList paths = EntryListView::LocalFiles(event->mimeData());
    if (document_.HasDocument() || paths.isEmpty()) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    // A window holds one document, so only the first of several dropped files is opened.
    commands_.OpenDropped(paths.front().toStdString());
}

}  // namespace skn
