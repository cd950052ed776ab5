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
#include "editor/ApplicationTitle.h"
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

    CreateMenus();
    CreateContextMenu();
    UpdateMenus();
    document_.SetObserver(this);

    // The size asked for is the client area below the menu bar.
    resize(504, 362 + menuBar()->sizeHint().height());
}

MainWindow::~MainWindow() { document_.SetObserver(nullptr); }

void MainWindow::CreateMenus() {
    QMenu* fileMenu = menuBar()->addMenu(tr("&File"));
    fileMenu->setObjectName(QStringLiteral("mnuFile"));
    newAction_ = AddItem(fileMenu, "mnuNew", tr("&New"), QKeySequence(Qt::CTRL | Qt::Key_N),
                         &MainWindow::New);
    openAction_ = AddItem(fileMenu, "mnuOpen", tr("&Open..."), QKeySequence(Qt::CTRL | Qt::Key_O),
                          &MainWindow::Open);
    saveAction_ = AddItem(fileMenu, "mnuSave", tr("&Save"), QKeySequence(Qt::CTRL | Qt::Key_S),
                          &MainWindow::Save);
    saveAsAction_ = AddItem(fileMenu, "mnuSaveAs", tr("Save &As..."), {}, &MainWindow::SaveAs);
    closeAction_ = AddItem(fileMenu, "mnuClose", tr("&Close"), {}, &MainWindow::Close);
    fileMenu->addSeparator()->setObjectName(QStringLiteral("mnuFileSpe1"));
    propertiesAction_ = AddItem(fileMenu, "mnuProperties", tr("P&roperties"),
                                QKeySequence(Qt::CTRL | Qt::Key_R), &MainWindow::Properties);
    fileMenu->addSeparator()->setObjectName(QStringLiteral("mnuFileSpe2"));
    exitAction_ = AddItem(fileMenu, "mnuExit", tr("E&xit"), {}, &MainWindow::Exit);

    QMenu* editMenu = menuBar()->addMenu(tr("&Edit"));
    editMenu->setObjectName(QStringLiteral("mnuEdit"));
    insertFileAction_ = AddItem(editMenu, "mnuInsertFile", tr("&Insert File"),
                                QKeySequence(Qt::CTRL | Qt::Key_I), &MainWindow::InsertFile);
    editMenu->addSeparator()->setObjectName(QStringLiteral("mnuEditSpe1"));
    extractAction_ = AddItem(editMenu, "mnuExtract", tr("E&xtract..."),
                             QKeySequence(Qt::CTRL | Qt::Key_E), &MainWindow::Extract);
    editMenu->addSeparator()->setObjectName(QStringLiteral("mnuEditSpe2"));
    deleteAction_ = AddItem(editMenu, "mnuDelete", tr("De&lete"), QKeySequence(Qt::Key_Delete),
                            &MainWindow::Delete);
    editMenu->addSeparator()->setObjectName(QStringLiteral("mnuEditSpe3"));
    selectAllAction_ = AddItem(editMenu, "mnuSelectAll", tr("Select &All"),
                               QKeySequence(Qt::CTRL | Qt::Key_A), &MainWindow::SelectAll);

    QMenu* helpMenu = menuBar()->addMenu(tr("&Help"));
    helpMenu->setObjectName(QStringLiteral("mnuHelp"));
    aboutAction_ = AddItem(helpMenu, "mnuAbout", tr("&About"), {}, &MainWindow::About);

    for (QMenu* menu : {fileMenu, editMenu, helpMenu}) {
        connect(menu, &QMenu::aboutToShow, this, &MainWindow::UpdateMenus);
    }
}

QAction* MainWindow::AddItem(QMenu* menu, const char* objectName, const QString& caption,
                             const QKeySequence& shortcut, void (MainWindow::*command)()) {
    QAction* action = menu->addAction(caption);
    action->setObjectName(QString::fromLatin1(objectName));
    action->setShortcut(shortcut);
    // Window-wide, so that the keys work while the list has the focus and the list's own
    // handling of Ctrl+A never runs instead of the command.
    action->setShortcutContext(Qt::WindowShortcut);
    connect(action, &QAction::triggered, this, command);
    return action;
}

void MainWindow::UpdateMenus() {
    const EnabledCommands enabled = EnabledCommandsFor(
        document_, document_.HasDocument() ? SelectedRows() : std::vector<std::int32_t>{});
    for (const auto& [command, action] : commandActions_) action->setEnabled(enabled[command]);
}

bool MainWindow::Allowed(QAction* action) {
    // A command can be reached by a path that saw an old enabling (a queued trigger, a direct
    // call), so it checks the rules afresh before it acts.
    UpdateMenus();
    return action->isEnabled();
}

void MainWindow::EntriesReset() {
    // New, Open and Close: the files of another package's entries go.
    external_->Reset();
    names_->Reset();
    // Findings of the package that was there would point at entries that are gone.
    if (findings_) findings_->MarkOutOfDate();
}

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

void MainWindow::EntryChanged(std::size_t row) {
    names_->Changed(row);
    if (findings_) findings_->MarkOutOfDate();
}

void MainWindow::StateChanged() {
    const std::string caption = document_.Caption();
    setWindowTitle(LiteralWindowTitle(caption));
    SetApplicationTitle(caption);
    entryList_->setVisible(document_.HasDocument());
    UpdateMenus();
}

std::vector<std::int32_t> MainWindow::SelectedRows() const {
    // Read from the ranges: selectedRows() tests every row against every range, which is
    // quadratic for a selection made of many single clicks.
    std::vector<std::int32_t> rows;
    for (const QItemSelectionRange& range : entryList_->selectionModel()->selection()) {
        for (int row = range.top(); row <= range.bottom(); ++row) rows.push_back(row);
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

void MainWindow::New() {
    if (Allowed(newAction_)) commands_.New();
}

void MainWindow::Open() {
    if (Allowed(openAction_)) commands_.Open();
}

void MainWindow::Save() {
    if (Allowed(saveAction_)) commands_.Save();
}

void MainWindow::SaveAs() {
    if (Allowed(saveAsAction_)) commands_.SaveAs();
}

void MainWindow::Close() {
    if (Allowed(closeAction_)) commands_.Close();
}

void MainWindow::Properties() {
    if (!Allowed(propertiesAction_)) return;
    const SkinPackage& package = document_.package();
    PropertiesDialog dialog(this, document_.path(), ToCharacterView(package.id),
                            static_cast<std::int32_t>(package.entries.size()), prompt_);
    if (dialog.exec() != QDialog::Accepted) return;
    // Unedited, the box showed the ID itself, so its bytes stay as they are.
    if (dialog.IdChanged()) document_.SetId(dialog.idBytes());
}

void MainWindow::Exit() {
    if (Allowed(exitAction_)) close();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (commands_.MaybeSave()) {
        event->accept();
    } else {
        event->ignore();
    }
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (shownOnce_) return;
    shownOnce_ = true;
    if (const QScreen* screen = this->screen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

void MainWindow::InsertFile() {
    if (Allowed(insertFileAction_)) commands_.InsertFile();
}

void MainWindow::InsertDropped(const QStringList& paths) {
    // Only an open document shows the list, but a drop can still be queued across Close.
    if (!document_.HasDocument()) return;
    std::vector<std::string> files;
    for (const QString& path : paths) files.push_back(path.toStdString());
    commands_.InsertFiles(files);
}

void MainWindow::Extract() {
    if (Allowed(extractAction_)) commands_.Extract(SelectedRows());
}

void MainWindow::Delete() {
    if (Allowed(deleteAction_)) commands_.Delete(SelectedRows());
}

void MainWindow::SelectAll() {
    if (!Allowed(selectAllAction_)) return;
    const int count = names_->rowCount();
    if (count == 0) return;
    entryList_->selectionModel()->select(QItemSelection(names_->index(0), names_->index(count - 1)),
                                         QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

void MainWindow::CreateContextMenu() {
    contextMenu_ = new QMenu(this);
    contextMenu_->setObjectName(QStringLiteral("mnuEntries"));
    auto add = [this](const char* name, const QString& caption, const QKeySequence& key,
                      auto slot) {
        QAction* action = contextMenu_->addAction(caption);
        action->setObjectName(QString::fromLatin1(name));
        // Only shown here: the keys themselves belong to the list and the window.
        action->setShortcut(key);
        action->setShortcutContext(Qt::WidgetShortcut);
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    viewAction_ =
        add("mnuView", tr("&View"), QKeySequence(Qt::Key_Return), &MainWindow::ViewSelected);
    editTextAction_ = add("mnuEditText", tr("&Edit Text..."), {}, &MainWindow::EditText);
    renameAction_ = add("mnuRename", tr("Re&name"), QKeySequence(Qt::Key_F2), &MainWindow::Rename);
    replaceAction_ = add("mnuReplace", tr("&Replace..."), {}, &MainWindow::Replace);
    editExternalAction_ = add("mnuEditExternal", tr("Edit in Ex&ternal Program"), {}, [this] {
        if (Allowed(editExternalAction_)) {
            external_->EditInDefaultProgram(static_cast<std::size_t>(SingleSelectedRow()));
        }
    });
    openWithAction_ = add("mnuOpenWith", tr("Open &With..."), {}, [this] {
        if (Allowed(openWithAction_)) {
            external_->OpenWith(static_cast<std::size_t>(SingleSelectedRow()));
        }
    });
    contextMenu_->addSeparator();
    importPictureAction_ = add("mnuImportPicture", tr("Import &Picture..."), {}, [this] {
        if (!Allowed(importPictureAction_)) return;
        if (const std::vector<std::int32_t> rows = pictures_.ImportPicture(); !rows.empty()) {
            SelectRows(rows);
        }
    });
    exportPngAction_ = add("mnuExportPng", tr("Export as PN&G..."), {}, [this] {
        if (Allowed(exportPngAction_)) pictures_.ExportPng(SelectedRows());
    });
    contextMenu_->addSeparator();
    contextExtractAction_ = add("mnuContextExtract", tr("E&xtract..."), {}, &MainWindow::Extract);
    contextDeleteAction_ =
        add("mnuContextDelete", tr("&Delete"), QKeySequence(Qt::Key_Delete), &MainWindow::Delete);
    contextMenu_->addSeparator();
    checkAction_ = add("mnuCheckPackage", tr("Chec&k Package"), QKeySequence(Qt::Key_F7), [this] {
        if (Allowed(checkAction_)) CheckPackage();
    });
    connect(contextMenu_, &QMenu::aboutToShow, this, &MainWindow::UpdateMenus);

    // Keys the menus leave free: F2 renames, and undo and redo have their usual keys.
    renameKeyAction_ = new QAction(this);
    renameKeyAction_->setObjectName(QStringLiteral("actRenameKey"));
    renameKeyAction_->setShortcut(QKeySequence(Qt::Key_F2));
    connect(renameKeyAction_, &QAction::triggered, this, &MainWindow::Rename);
    addAction(renameKeyAction_);
    checkKeyAction_ = new QAction(this);
    checkKeyAction_->setObjectName(QStringLiteral("actCheckKey"));
    checkKeyAction_->setShortcut(QKeySequence(Qt::Key_F7));
    connect(checkKeyAction_, &QAction::triggered, this, [this] {
        if (Allowed(checkKeyAction_)) CheckPackage();
    });
    addAction(checkKeyAction_);
    // Undo and Redo head the context menu, where their keys show; the keys act window-wide.
    undoAction_ = new QAction(tr("&Undo"), this);
    undoAction_->setObjectName(QStringLiteral("actUndo"));
    undoAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    connect(undoAction_, &QAction::triggered, this, &MainWindow::Undo);
    addAction(undoAction_);
    redoAction_ = new QAction(tr("Red&o"), this);
    redoAction_->setObjectName(QStringLiteral("actRedo"));
    redoAction_->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    connect(redoAction_, &QAction::triggered, this, &MainWindow::Redo);
    addAction(redoAction_);
    QAction* first = contextMenu_->actions().value(0);
    contextMenu_->insertActions(first, {undoAction_, redoAction_});
    contextMenu_->insertSeparator(first);

    // The usual desktop keys of three File items that the menu shows without a key; each runs
    // the item's own command, so the item's enabling applies.
    const auto addKey = [this](const char* name, const QKeySequence& key,
                               void (MainWindow::*command)()) {
        auto* action = new QAction(this);
        action->setObjectName(QString::fromLatin1(name));
        action->setShortcut(key);
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this, command);
        addAction(action);
        return action;
    };
    QAction* exitKey = addKey("actExitKey", QKeySequence(Qt::CTRL | Qt::Key_Q), &MainWindow::Exit);
    QAction* closeKey =
        addKey("actCloseKey", QKeySequence(Qt::CTRL | Qt::Key_W), &MainWindow::Close);
    QAction* saveAsKey =
        addKey("actSaveAsKey", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), &MainWindow::SaveAs);

    using C = MenuCommand;
    commandActions_ = {
        {C::New, newAction_},
        {C::Open, openAction_},
        {C::Save, saveAction_},
        {C::SaveAs, saveAsAction_},
        {C::Close, closeAction_},
        {C::Properties, propertiesAction_},
        {C::Exit, exitAction_},
        {C::InsertFile, insertFileAction_},
        {C::Extract, extractAction_},
        {C::Delete, deleteAction_},
        {C::SelectAll, selectAllAction_},
        {C::About, aboutAction_},
        {C::Undo, undoAction_},
        {C::Redo, redoAction_},
        {C::View, viewAction_},
        {C::EditText, editTextAction_},
        {C::Rename, renameAction_},
        {C::Replace, replaceAction_},
        {C::EditExternal, editExternalAction_},
        {C::OpenWith, openWithAction_},
        {C::ImportPicture, importPictureAction_},
        {C::ExportPng, exportPngAction_},
        {C::ContextExtract, contextExtractAction_},
        {C::ContextDelete, contextDeleteAction_},
        {C::CheckPackage, checkAction_},
        {C::ExitKey, exitKey},
        {C::CloseKey, closeKey},
        {C::SaveAsKey, saveAsKey},
        {C::RenameKey, renameKeyAction_},
        {C::CheckKey, checkKeyAction_},
    };
    Q_ASSERT(commandActions_.size() == kMenuCommandCount);
}

QMenu* MainWindow::ContextMenu() {
    UpdateMenus();
    return contextMenu_;
}

int MainWindow::SingleSelectedRow() const {
    const std::vector<std::int32_t> rows = SelectedRows();
    return rows.size() == 1 ? rows.front() : -1;
}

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
    for (std::size_t i = 0; i < sorted.size();) {
        std::size_t last = i;
        while (last + 1 < sorted.size() && sorted[last + 1] == sorted[last] + 1) ++last;
        selection.append(
            QItemSelectionRange(names_->index(sorted[i]), names_->index(sorted[last])));
        i = last + 1;
    }
    entryList_->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    if (!rows.empty() && rows.front() < names_->rowCount()) {
        entryList_->selectionModel()->setCurrentIndex(names_->index(rows.front()),
                                                      QItemSelectionModel::NoUpdate);
        entryList_->scrollTo(names_->index(rows.front()));
    }
}

void MainWindow::Rename() {
    UpdateMenus();
    if (!renameAction_->isEnabled()) return;
    const QModelIndex index = names_->index(SingleSelectedRow());
    entryList_->setCurrentIndex(index);
    entryList_->edit(index);
}

void MainWindow::Replace() {
    UpdateMenus();
    if (!replaceAction_->isEnabled()) return;
    const int row = SingleSelectedRow();
    pictures_.Replace(static_cast<std::size_t>(row), commands_);
}

void MainWindow::Undo() {
    UpdateMenus();
    if (undoAction_->isEnabled()) SelectRows(commands_.Undo());
}

void MainWindow::Redo() {
    UpdateMenus();
    if (redoAction_->isEnabled()) SelectRows(commands_.Redo());
}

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
    if (entryIndex < 0 || entryIndex >= names_->rowCount()) return;
    SelectRows({entryIndex});
    const auto row = static_cast<std::size_t>(entryIndex);
    if (line > 0 && IsTextEntry(document_.package().entries[row])) {
        EditTextAt(row, line);
        return;
    }
    ViewSelectedEntries(this, {entryIndex}, document_.package(), prompt_, viewerRunner_,
                        &commands_.folders());
}

void MainWindow::EditText() {
    UpdateMenus();
    if (editTextAction_->isEnabled()) EditTextAt(static_cast<std::size_t>(SingleSelectedRow()), 0);
}

void MainWindow::EditTextAt(std::size_t row, int line) {
    const SkinEntry& entry = document_.package().entries[row];
    // Modal, so the row cannot move while the editor is open.
    TextEditor editor(this, ToCharacterView(entry.name), OpenTextForEditing(entry), prompt_,
                      [this, row](ByteBuffer data) {
                          return document_.ReplaceWithEntryData(row, std::move(data));
                      });
    if (line > 0) editor.GoToLine(line);
    if (viewerRunner_) {
        viewerRunner_(editor);
    } else {
        editor.exec();
    }
}

void MainWindow::OpenArguments(const std::vector<std::string>& arguments) {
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

void MainWindow::About() {
    if (Allowed(aboutAction_)) commands_.About();
}

void MainWindow::ViewSelected() {
    if (!document_.HasDocument()) return;
    std::vector<int> rows;
    for (const std::int32_t row : SelectedRows()) rows.push_back(row);
    if (rows.empty()) return;
    ViewSelectedEntries(this, rows, document_.package(), prompt_, viewerRunner_,
                        &commands_.folders());
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (document_.HasDocument() || EntryListView::LocalFiles(event->mimeData()).isEmpty()) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void MainWindow::dragMoveEvent(QDragMoveEvent* event) {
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
    commands_.OpenDropped(paths.front().toStdString());
}

}  // namespace skn
