/*
 * Runs the main window, which holds one skin package, lists its entries and carries out menu
 * commands, drops and viewing on it. The package's entries and the list model's strings run in
 * parallel, row n standing for entry n, so a change to one needs the same change to the other.
 * Menu commands pass through Allowed first, which refreshes the enabling rules and stops a command
 * whose item is disabled. State, path and modified flag together describe the document, and
 * UpdateCaption has to follow a change to them. Failures of loading, saving, inserting and
 * extracting are shown through the prompt.
 */
#include "frmMain.h"

#include <QAction>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QStringListModel>
#include <algorithm>

#include "ApplicationTitle.h"
#include "CodePage.h"
#include "FileListView.h"
#include "QtWindowTitle.h"
#include "frmProperties.h"
#include "modGeneral.h"
#include "modSKN.h"
#include "modString.h"

#ifndef SKN_VERSION_MAJOR
// Fallback numbers for a build that defines no version. Only the major number is tested, so a
// build that defines it has to define the other two as well.
#define SKN_VERSION_MAJOR 0
#define SKN_VERSION_MINOR 0
#define SKN_VERSION_PATCH 5
#endif

namespace {

const std::string kProgramName = "Quillfire2 Skin Editor";
// Pairs of a caption and a pattern, each ended by a null character. The nulls are appended as
// single characters, because one inside a literal would end the string when it is converted.
const std::string kSkinFilter = std::string("Quillfire2 Skin Files (*.skn)") + '\0' + "*.skn" +
                                '\0' + "All Files (*.*)" + '\0' + "*.*" + '\0';
const std::string kAllFilesFilter = std::string("All Files (*.*)") + '\0' + "*.*" + '\0';
const std::string kLineBreak = "\r\n";
// How many damaged entries the warning names before it only counts the rest.
constexpr std::size_t kDamagedNamesShown = 5;

// Draws the picture anew at each size instead of scaling one pixmap. Coordinates are on a grid of
// 16 units, so a unit is 1 pixel at side 16, 2 at 32 and 3 at 48, and the outline grows with it.
QIcon ProgramIcon() {
    QIcon icon;
    for (const int side : {16, 32, 48}) {
        QPixmap pixmap(side, side);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal unit = side / 16.0;
        // A package: a rounded box with a flame-coloured band across it.
        painter.setPen(QPen(QColor(60, 40, 20), unit));
        painter.setBrush(QColor(235, 200, 130));
        painter.drawRoundedRect(QRectF(1.5 * unit, 3.5 * unit, 13 * unit, 10 * unit), 2 * unit,
                                2 * unit);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(220, 70, 20));
        painter.drawRect(QRectF(2 * unit, 7 * unit, 12 * unit, 3 * unit));
        painter.setBrush(QColor(255, 190, 40));
        painter.drawEllipse(QRectF(6.5 * unit, 6.5 * unit, 3 * unit, 4 * unit));
        // Painting has to be finished before the pixmap is copied into the icon.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

QString ToQt(const std::string& utf8) { return QString::fromStdString(utf8); }

}  // namespace

frmMain::frmMain(skn::Prompt& prompt, QWidget* parent) : QMainWindow(parent), prompt_(prompt) {
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(ToQt(kProgramName));
    setWindowIcon(ProgramIcon());
    setAcceptDrops(true);

    names_ = new QStringListModel(this);
    listFiles_ = new FileListView(this);
    listFiles_->setObjectName(QStringLiteral("listFiles"));
    listFiles_->setModel(names_);
    listFiles_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    listFiles_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Equal row sizes let the view measure one item for all of them, and the batches lay out 1000
    // rows at a time, so that a long list does not block the window.
    listFiles_->setUniformItemSizes(true);
    listFiles_->setLayoutMode(QListView::Batched);
    listFiles_->setBatchSize(1000);
    setCentralWidget(listFiles_);
    // While the list is hidden, drops reach the window itself, which opens a package; once it is
    // shown, the list takes them and the files are inserted.
    listFiles_->hide();

    // setModel makes the selection model, so this connection has to come after it. Another
    // setModel call would leave the connection on the old one.
    connect(listFiles_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &frmMain::UpdateMenus);
    // A model reset clears the selection without a selectionChanged signal, so Extract and Delete
    // would stay enabled if the reset were not followed as well.
    connect(names_, &QAbstractItemModel::modelReset, this, &frmMain::UpdateMenus);
    connect(listFiles_, &FileListView::filesDropped, this, &frmMain::InsertDropped);
    connect(listFiles_, &QAbstractItemView::doubleClicked, this, &frmMain::ViewSelected);
    connect(listFiles_, &FileListView::enterPressed, this, &frmMain::ViewSelected);

    // The actions have to exist before UpdateMenus, which uses their pointers without a test.
    CreateMenus();
    UpdateMenus();

    // The size asked for is the client area below the menu bar.
    resize(504, 362 + menuBar()->sizeHint().height());
}

frmMain::~frmMain() = default;

void frmMain::CreateMenus() {
    QMenu* mnuFile = menuBar()->addMenu(QStringLiteral("&File"));
    mnuFile->setObjectName(QStringLiteral("mnuFile"));
    mnuNew_ = AddItem(mnuFile, "mnuNew", "&New", QKeySequence(Qt::CTRL | Qt::Key_N), &frmMain::New);
    mnuOpen_ =
        AddItem(mnuFile, "mnuOpen", "&Open...", QKeySequence(Qt::CTRL | Qt::Key_O), &frmMain::Open);
    mnuSave_ =
        AddItem(mnuFile, "mnuSave", "&Save", QKeySequence(Qt::CTRL | Qt::Key_S), &frmMain::Save);
    mnuSaveAs_ = AddItem(mnuFile, "mnuSaveAs", "Save &As...", {}, &frmMain::SaveAs);
    mnuClose_ = AddItem(mnuFile, "mnuClose", "&Close", {}, &frmMain::Close);
    mnuFile->addSeparator()->setObjectName(QStringLiteral("mnuFileSpe1"));
    mnuProperties_ = AddItem(mnuFile, "mnuProperties", "P&roperties",
                             QKeySequence(Qt::CTRL | Qt::Key_R), &frmMain::Properties);
    mnuFile->addSeparator()->setObjectName(QStringLiteral("mnuFileSpe2"));
    mnuExit_ = AddItem(mnuFile, "mnuExit", "E&xit", {}, &frmMain::Exit);

    QMenu* mnuEdit = menuBar()->addMenu(QStringLiteral("&Edit"));
    mnuEdit->setObjectName(QStringLiteral("mnuEdit"));
    mnuInsertFile_ = AddItem(mnuEdit, "mnuInsertFile", "&Insert File",
                             QKeySequence(Qt::CTRL | Qt::Key_I), &frmMain::InsertFileCommand);
    mnuEdit->addSeparator()->setObjectName(QStringLiteral("mnuEditSpe1"));
    mnuExtract_ = AddItem(mnuEdit, "mnuExtract", "E&xtract...", QKeySequence(Qt::CTRL | Qt::Key_E),
                          &frmMain::Extract);
    mnuEdit->addSeparator()->setObjectName(QStringLiteral("mnuEditSpe2"));
    mnuDelete_ =
        AddItem(mnuEdit, "mnuDelete", "De&lete", QKeySequence(Qt::Key_Delete), &frmMain::Delete);
    mnuEdit->addSeparator()->setObjectName(QStringLiteral("mnuEditSpe3"));
    mnuSelectAll_ = AddItem(mnuEdit, "mnuSelectAll", "Select &All",
                            QKeySequence(Qt::CTRL | Qt::Key_A), &frmMain::SelectAll);

    QMenu* mnuHelp = menuBar()->addMenu(QStringLiteral("&Help"));
    mnuHelp->setObjectName(QStringLiteral("mnuHelp"));
    mnuAbout_ = AddItem(mnuHelp, "mnuAbout", "&About", {}, &frmMain::About);

    // The rules are applied again just before a menu opens, so it shows the present state even
    // when no signal announced a change.
    for (QMenu* menu : {mnuFile, mnuEdit, mnuHelp}) {
        connect(menu, &QMenu::aboutToShow, this, &frmMain::UpdateMenus);
    }
}

// Makes one menu item and connects it to a member function of this window. An empty shortcut
// leaves the item without a key. The menu owns the returned action, so the stored pointers are
// never deleted here.
QAction* frmMain::AddItem(QMenu* menu, const char* objectName, const char* caption,
                          const QKeySequence& shortcut, void (frmMain::*command)()) {
    QAction* action = menu->addAction(QString::fromUtf8(caption));
    action->setObjectName(QString::fromLatin1(objectName));
    action->setShortcut(shortcut);
    // Window-wide, so that the keys work while the list has the focus and the list's own
    // handling of Ctrl+A never runs instead of the command.
    action->setShortcutContext(Qt::WindowShortcut);
    connect(action, &QAction::triggered, this, command);
    return action;
}

// Holds the enabling rules for the whole menu bar. Extract and Delete need a document and a
// selection; Save, Save As, Close, Properties, Insert File and Select All need only a document;
// the rest are always on. Disabling an action also turns off its shortcut, and Allowed relies on
// the same flags.
void frmMain::UpdateMenus() {
    const bool open = HasDocument();
    const bool selected = open && listFiles_->selectionModel()->hasSelection();
    mnuNew_->setEnabled(true);
    mnuOpen_->setEnabled(true);
    mnuSave_->setEnabled(open);
    mnuSaveAs_->setEnabled(open);
    mnuClose_->setEnabled(open);
    mnuProperties_->setEnabled(open);
    mnuExit_->setEnabled(true);
    mnuInsertFile_->setEnabled(open);
    mnuExtract_->setEnabled(selected);
    mnuDelete_->setEnabled(selected);
    mnuSelectAll_->setEnabled(open);
    mnuAbout_->setEnabled(true);
}

bool frmMain::Allowed(QAction* action) {
    // A command can be reached by a path that saw an old enabling (a queued trigger, a direct
    // call), so it checks the rules afresh before it acts.
    UpdateMenus();
    return action->isEnabled();
}

// An opened "blue.skn" with changes gives "blue.skn* - " and the program's name, a new document
// has "Untitled" in place of the file name, and without a document the program's name stands
// alone.
void frmMain::UpdateCaption() {
    std::string caption;
    if (documentState_ == skn::DocumentState::NoDocument) {
        caption = kProgramName;
    } else {
        const std::string name = documentState_ == skn::DocumentState::NewDocument
                                     ? std::string("Untitled")
                                     : skn::FileNameOf(documentPath_);
        caption = name + (documentModified_ != 0 ? "*" : "") + " - " + kProgramName;
    }
    setWindowTitle(skn::LiteralWindowTitle(caption));
    skn::SetApplicationTitle(caption);
}

// Refills the list in one model reset, which also clears the selection. Damaged entries get a row
// too, since leaving them out would shift the later rows away from their entries.
void frmMain::FillList() {
    QStringList items;
    items.reserve(static_cast<qsizetype>(package_.entries.size()));
    for (const skn::SkinEntry& entry : package_.entries) {
        items << ToQt(skn::ToCharacterView(entry.name));
    }
    names_->setStringList(items);
}

std::vector<std::int32_t> frmMain::SelectedRows() const {
    // Read from the ranges: selectedRows() tests every row against every range, which is
    // quadratic for a selection made of many single clicks.
    std::vector<std::int32_t> rows;
    for (const QItemSelectionRange& range : listFiles_->selectionModel()->selection()) {
        for (int row = range.top(); row <= range.bottom(); ++row) rows.push_back(row);
    }
    // Ranges come in no fixed order and may overlap: 5-6, 1-2 and 2-3 become 1, 2, 3, 5, 6. Delete
    // depends on the rows being ascending and free of duplicates.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

void frmMain::New() {
    if (!Allowed(mnuNew_)) return;
    skn::ResetPackage(package_);
    names_->setStringList({});
    listFiles_->show();
    documentState_ = skn::DocumentState::NewDocument;
    // With no path, saving asks for a file and the closing question says "Untitled".
    documentPath_.clear();
    documentModified_ = 0;
    UpdateCaption();
    UpdateMenus();
}

void frmMain::Open() {
    if (!Allowed(mnuOpen_)) return;
    std::int32_t filterIndex = 1;
    const std::string path =
        prompt_.ShowOpenDialog("Open", kSkinFilter, skn::ProgramFolder(), filterIndex);
    // An empty path means that no file was chosen, and the open document stays.
    if (path.empty()) return;
    OpenDocument(path);
}

// Shared by the Open command and a drop on the window. It replaces the document without a question
// of its own.
void frmMain::OpenDocument(const std::string& path) {
    // Loaded aside first, so that a file that fails leaves the open document as it was.
    skn::SkinPackage loaded;
    const skn::Status status = skn::LoadPackage(path, loaded);
    if (!status) {
        prompt_.ShowMessage(status.message(), skn::MessageIcon::Exclamation,
                            skn::MessageButtons::Ok);
        return;
    }
    // The load has succeeded, so package, list, path and state are now switched together.
    package_ = std::move(loaded);
    FillList();
    listFiles_->show();
    documentPath_ = path;
    documentState_ = skn::DocumentState::OpenedDocument;
    documentModified_ = 0;
    UpdateCaption();
    UpdateMenus();

    // Damaged entries do not keep the file from opening. The warning comes last, when the window
    // already shows the new document. With 8 damaged entries it names the first five and ends with
    // "and 3 more."
    const std::vector<std::int32_t> damaged = skn::DamagedEntries(package_);
    if (damaged.empty()) return;
    std::string text = path + kLineBreak + std::to_string(damaged.size()) +
                       (damaged.size() == 1 ? " entry is damaged" : " entries are damaged") +
                       " and cannot be unpacked, viewed or extracted:";
    for (std::size_t i = 0; i < damaged.size() && i < kDamagedNamesShown; ++i) {
        const auto index = static_cast<std::size_t>(damaged[i]);
        text += kLineBreak + skn::ToCharacterView(package_.entries[index].name);
    }
    if (damaged.size() > kDamagedNamesShown) {
        text +=
            kLineBreak + "and " + std::to_string(damaged.size() - kDamagedNamesShown) + " more.";
    }
    prompt_.ShowMessage(text, skn::MessageIcon::Exclamation, skn::MessageButtons::Ok);
}

void frmMain::Save() {
    if (!Allowed(mnuSave_)) return;
    // An empty path makes SaveDocument ask for a file, which a new document needs; an opened one
    // is written back to its own path.
    SaveDocument(documentState_ == skn::DocumentState::NewDocument ? std::string() : documentPath_);
}

void frmMain::SaveAs() {
    if (!Allowed(mnuSaveAs_)) return;
    SaveDocument({});
}

// Returns false for a dismissed dialog as well as for a failed save. Both leave state, path and
// modified flag as they were, which lets closeEvent keep the window open.
bool frmMain::SaveDocument(const std::string& path) {
    std::string target = path;
    if (target.empty()) {
        // The dialog starts in the document's folder only while its file still exists; otherwise
        // it starts in the program's folder.
        const std::string folder = !documentPath_.empty() && skn::FileExists(documentPath_)
                                       ? skn::FolderOf(documentPath_)
                                       : skn::ProgramFolder();
        std::int32_t filterIndex = 1;
        target = prompt_.ShowSaveDialog("Save As", kSkinFilter, folder, filterIndex);
        if (target.empty()) return false;
    }
    const skn::Status status = skn::SavePackage(target, package_);
    if (!status) {
        prompt_.ShowMessage(status.message(), skn::MessageIcon::Exclamation,
                            skn::MessageButtons::Ok);
        return false;
    }
    // A new document becomes an opened one here, so the next Save writes to this target without
    // asking.
    documentState_ = skn::DocumentState::OpenedDocument;
    documentPath_ = target;
    documentModified_ = 0;
    UpdateCaption();
    UpdateMenus();
    return true;
}

void frmMain::Close() {
    if (!Allowed(mnuClose_)) return;
    skn::ResetPackage(package_);
    listFiles_->hide();
    // The reset runs UpdateMenus while the old state is still set, so the call at the end is
    // needed to settle the menus.
    names_->setStringList({});
    documentState_ = skn::DocumentState::NoDocument;
    documentPath_.clear();
    documentModified_ = 0;
    UpdateCaption();
    UpdateMenus();
}

void frmMain::Properties() {
    if (!Allowed(mnuProperties_)) return;
    frmProperties dialog(this, documentPath_, skn::ToCharacterView(package_.id),
                         static_cast<std::int32_t>(package_.entries.size()), prompt_);
    // Any other way out of the dialog leaves the ID, its length and the modified flag alone.
    if (dialog.exec() != QDialog::Accepted) return;
    // Unedited, the box showed the ID itself, so its bytes stay as they are.
    if (dialog.IdChanged()) package_.id = dialog.idBytes();
    // The file stores the ID's byte count; for single-byte text that is its character count.
    package_.idLength = static_cast<std::int32_t>(package_.id.size());
    // Accepting the dialog with the ID unedited does not mark the document as changed.
    if (dialog.IdChanged()) {
        documentModified_ = 1;
        UpdateCaption();
    }
}

void frmMain::Exit() {
    if (!Allowed(mnuExit_)) return;
    // Goes through closeEvent, so leaving by the menu asks about unsaved changes just as the close
    // box does.
    close();
}

// Asks only when there are unsaved changes. No lets the window close and drops them, Cancel keeps
// it open, and Yes closes it only after a successful save. For a document without a path, Yes
// opens the save dialog, and dismissing that keeps the window open too.
void frmMain::closeEvent(QCloseEvent* event) {
    if (documentModified_ == 1) {
        const std::string name = documentPath_.empty() ? std::string("Untitled") : documentPath_;
        const skn::MessageAnswer answer =
            prompt_.ShowMessage("The content in " + name + " has changed." + kLineBreak +
                                    "Do you want to save the changes?",
                                skn::MessageIcon::Exclamation, skn::MessageButtons::YesNoCancel);
        if (answer == skn::MessageAnswer::Cancel ||
            (answer == skn::MessageAnswer::Yes && !SaveDocument(documentPath_))) {
            event->ignore();
            return;
        }
    }
    event->accept();
}

void frmMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // The window is centred on its first showing only, so that one hidden and shown again stays
    // where the user moved it.
    if (shownOnce_) return;
    shownOnce_ = true;
    if (const QScreen* screen = this->screen()) {
        // The frame, with its title bar and borders, is what gets centred, because move places the
        // frame's corner and not the client area's.
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

void frmMain::InsertFileCommand() {
    if (!Allowed(mnuInsertFile_)) return;
    std::int32_t filterIndex = 1;
    const std::string path =
        prompt_.ShowOpenDialog("Open", kAllFilesFilter, skn::ProgramFolder(), filterIndex);
    if (path.empty()) return;
    if (!InsertFileItem(path)) return;
    documentModified_ = 1;
    UpdateCaption();
}

// Puts the file into the package first and adds its row only on success, so a failure leaves the
// list unchanged. The modified flag is left to the callers.
bool frmMain::InsertFileItem(const std::string& path) {
    const skn::Status status = skn::InsertFile(path, package_);
    if (!status) {
        prompt_.ShowMessage(status.message(), skn::MessageIcon::Exclamation,
                            skn::MessageButtons::Ok);
        return false;
    }
    // The count before the insertion is the index of the new last row: with 3 rows the new one is
    // row 3. Adding a single row avoids a reset, so the selection survives.
    const int row = names_->rowCount();
    names_->insertRows(row, 1);
    names_->setData(names_->index(row), ToQt(skn::ToCharacterView(package_.entries.back().name)));
    return true;
}

void frmMain::InsertDropped(const QStringList& paths) {
    // Only an open document shows the list, but a drop can still be queued across Close.
    if (!HasDocument()) return;
    for (const QString& path : paths) {
        // A file that fails has been reported already, and the remaining ones are still tried.
        if (!InsertFileItem(path.toStdString())) continue;
        documentModified_ = 1;
        UpdateCaption();
    }
    UpdateMenus();
}

void frmMain::Extract() {
    if (!Allowed(mnuExtract_)) return;
    std::string folder = prompt_.BrowseForFolder("Browser for Folder");
    if (folder.empty()) return;
    // A folder that already ends in the separator, as a root does, must not get a second one.
    if (folder.back() != skn::PathSeparator()) folder += skn::PathSeparator();

    int n = 0;
    std::string failures;
    for (const std::int32_t row : SelectedRows()) {
        const std::string& name = package_.entries[static_cast<std::size_t>(row)].name;
        const skn::ExtractResult result =
            skn::ExtractEntry(folder + skn::ToCharacterView(name), name, package_);
        if (result.code == 0 && !result.status) {
            // Failures are gathered and shown in one message after the count, so that one failing
            // entry neither stops the others nor opens a box of its own.
            failures += kLineBreak + result.status.message();
            continue;
        }
        ++n;
    }
    prompt_.ShowMessage(std::to_string(n) + " file" + (n > 1 ? "s" : "") +
                            " has been extracted to" + kLineBreak + folder,
                        skn::MessageIcon::None, skn::MessageButtons::Ok);
    if (!failures.empty()) {
        prompt_.ShowMessage("These entries could not be extracted:" + failures,
                            skn::MessageIcon::Exclamation, skn::MessageButtons::Ok);
    }
}

void frmMain::Delete() {
    if (!Allowed(mnuDelete_)) return;
    const std::vector<std::int32_t> rows = SelectedRows();
    if (rows.empty()) return;
    skn::RemoveEntries(rows, package_);

    // One pass over the list as well: removing rows one at a time is quadratic.
    const QStringList old = names_->stringList();
    QStringList kept;
    kept.reserve(old.size() - static_cast<qsizetype>(rows.size()));
    // Walks the ascending rows alongside the list. Deleting rows 1 and 3 of A, B, C, D, E skips B
    // and D as next goes from 0 to 2, and keeps A, C, E. An unsorted or repeated row would stop
    // next from advancing and leave later rows in the list.
    std::size_t next = 0;
    for (qsizetype i = 0; i < old.size(); ++i) {
        if (next < rows.size() && rows[next] == i) {
            ++next;
            continue;
        }
        kept << old[i];
    }
    // The reset also drops the old selection, whose row numbers no longer fit the entries.
    names_->setStringList(kept);
    documentModified_ = 1;
    UpdateCaption();
    UpdateMenus();
}

void frmMain::SelectAll() {
    if (!Allowed(mnuSelectAll_)) return;
    const int count = names_->rowCount();
    // An empty model has no first or last index to build a range from.
    if (count == 0) return;
    // One range covers the whole list, so SelectedRows later has a single range to read, however
    // many rows there are.
    listFiles_->selectionModel()->select(QItemSelection(names_->index(0), names_->index(count - 1)),
                                         QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

void frmMain::About() {
    if (!Allowed(mnuAbout_)) return;
    const std::string version = std::to_string(SKN_VERSION_MAJOR) + "." +
                                std::to_string(SKN_VERSION_MINOR) + "." +
                                std::to_string(SKN_VERSION_PATCH);
    const std::string text = kProgramName + " (" + version + ")" + kLineBreak +
                             "A Quillfire2 Skin editor" + kLineBreak + kLineBreak +
                             "Written by the Quillfire2 Skin Editor developers." + kLineBreak +
                             kLineBreak + "Uses zLib to compress and decompress" + kLineBreak +
                             kLineBreak + "Released under the MIT License." + kLineBreak;
    prompt_.ShowMessage(text, skn::MessageIcon::Information, skn::MessageButtons::Ok, "About");
}

void frmMain::ViewSelected() {
    // Double click and Enter come here without a menu action, so Allowed has no item to test and
    // the document is checked directly.
    if (!HasDocument()) return;
    std::vector<int> rows;
    for (const std::int32_t row : SelectedRows()) rows.push_back(row);
    if (rows.empty()) return;
    // The package is passed by reference and must not change until this returns. By default each
    // viewer is modal, which keeps the menus out of reach meanwhile.
    skn::ViewSelectedEntries(this, rows, package_, prompt_, viewerRunner_);
}

void frmMain::dragEnterEvent(QDragEnterEvent* event) {
    if (HasDocument() || FileListView::LocalFiles(event->mimeData()).isEmpty()) {
        event->ignore();
        return;
    }
    // Set to copy, because a drag source may delete its files after a move.
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

// Repeats the test of dragEnterEvent, since Qt asks again while the drag moves across the window.
void frmMain::dragMoveEvent(QDragMoveEvent* event) {
    if (HasDocument() || FileListView::LocalFiles(event->mimeData()).isEmpty()) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void frmMain::dropEvent(QDropEvent* event) {
    // With a document open the list covers the window and takes the drop; a drop that still
    // reaches the window (on the menu bar) must not replace the document.
    const QStringList paths = FileListView::LocalFiles(event->mimeData());
    if (HasDocument() || paths.isEmpty()) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    // Of several dropped files only the first is opened, as the window holds one package at a
    // time.
    OpenDocument(paths.front().toStdString());
}
