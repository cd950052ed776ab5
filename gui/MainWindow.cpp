#include "gui/MainWindow.h"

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

#include "core/CodePage.h"
#include "core/FileSystem.h"
#include "core/PackageIo.h"
#include "core/Paths.h"
#include "core/Version.h"
#include "document/ApplicationTitle.h"
#include "gui/EntryListView.h"
#include "gui/PropertiesDialog.h"
#include "gui/WindowTitle.h"

namespace {

const std::string kProgramName = "Quillfire2 Skin Editor";
const std::string kSkinFilter = std::string("Quillfire2 Skin Files (*.skn)") + '\0' + "*.skn" +
                                '\0' + "All Files (*.*)" + '\0' + "*.*" + '\0';
const std::string kAllFilesFilter = std::string("All Files (*.*)") + '\0' + "*.*" + '\0';
const std::string kLineBreak = "\r\n";
// How many damaged entries the warning names before it only counts the rest.
constexpr std::size_t kDamagedNamesShown = 5;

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
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

QString ToQt(const std::string& utf8) { return QString::fromStdString(utf8); }

}  // namespace

MainWindow::MainWindow(skn::Prompt& prompt, QWidget* parent)
    : QMainWindow(parent), prompt_(prompt) {
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(ToQt(kProgramName));
    setWindowIcon(ProgramIcon());
    setAcceptDrops(true);

    names_ = new QStringListModel(this);
    entryList_ = new EntryListView(this);
    entryList_->setObjectName(QStringLiteral("listFiles"));
    entryList_->setModel(names_);
    entryList_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    entryList_->setEditTriggers(QAbstractItemView::NoEditTriggers);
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

    CreateMenus();
    UpdateMenus();

    // The size asked for is the client area below the menu bar.
    resize(504, 362 + menuBar()->sizeHint().height());
}

MainWindow::~MainWindow() = default;

void MainWindow::CreateMenus() {
    QMenu* mnuFile = menuBar()->addMenu(QStringLiteral("&File"));
    mnuFile->setObjectName(QStringLiteral("mnuFile"));
    newAction_ =
        AddItem(mnuFile, "mnuNew", "&New", QKeySequence(Qt::CTRL | Qt::Key_N), &MainWindow::New);
    openAction_ = AddItem(mnuFile, "mnuOpen", "&Open...", QKeySequence(Qt::CTRL | Qt::Key_O),
                          &MainWindow::Open);
    saveAction_ =
        AddItem(mnuFile, "mnuSave", "&Save", QKeySequence(Qt::CTRL | Qt::Key_S), &MainWindow::Save);
    saveAsAction_ = AddItem(mnuFile, "mnuSaveAs", "Save &As...", {}, &MainWindow::SaveAs);
    closeAction_ = AddItem(mnuFile, "mnuClose", "&Close", {}, &MainWindow::Close);
    mnuFile->addSeparator()->setObjectName(QStringLiteral("mnuFileSpe1"));
    propertiesAction_ = AddItem(mnuFile, "mnuProperties", "P&roperties",
                                QKeySequence(Qt::CTRL | Qt::Key_R), &MainWindow::Properties);
    mnuFile->addSeparator()->setObjectName(QStringLiteral("mnuFileSpe2"));
    exitAction_ = AddItem(mnuFile, "mnuExit", "E&xit", {}, &MainWindow::Exit);

    QMenu* mnuEdit = menuBar()->addMenu(QStringLiteral("&Edit"));
    mnuEdit->setObjectName(QStringLiteral("mnuEdit"));
    insertFileAction_ = AddItem(mnuEdit, "mnuInsertFile", "&Insert File",
                                QKeySequence(Qt::CTRL | Qt::Key_I), &MainWindow::InsertFileCommand);
    mnuEdit->addSeparator()->setObjectName(QStringLiteral("mnuEditSpe1"));
    extractAction_ = AddItem(mnuEdit, "mnuExtract", "E&xtract...",
                             QKeySequence(Qt::CTRL | Qt::Key_E), &MainWindow::Extract);
    mnuEdit->addSeparator()->setObjectName(QStringLiteral("mnuEditSpe2"));
    deleteAction_ =
        AddItem(mnuEdit, "mnuDelete", "De&lete", QKeySequence(Qt::Key_Delete), &MainWindow::Delete);
    mnuEdit->addSeparator()->setObjectName(QStringLiteral("mnuEditSpe3"));
    selectAllAction_ = AddItem(mnuEdit, "mnuSelectAll", "Select &All",
                               QKeySequence(Qt::CTRL | Qt::Key_A), &MainWindow::SelectAll);

    QMenu* mnuHelp = menuBar()->addMenu(QStringLiteral("&Help"));
    mnuHelp->setObjectName(QStringLiteral("mnuHelp"));
    aboutAction_ = AddItem(mnuHelp, "mnuAbout", "&About", {}, &MainWindow::About);

    for (QMenu* menu : {mnuFile, mnuEdit, mnuHelp}) {
        connect(menu, &QMenu::aboutToShow, this, &MainWindow::UpdateMenus);
    }
}

QAction* MainWindow::AddItem(QMenu* menu, const char* objectName, const char* caption,
                             const QKeySequence& shortcut, void (MainWindow::*command)()) {
    QAction* action = menu->addAction(QString::fromUtf8(caption));
    action->setObjectName(QString::fromLatin1(objectName));
    action->setShortcut(shortcut);
    // Window-wide, so that the keys work while the list has the focus and the list's own
    // handling of Ctrl+A never runs instead of the command.
    action->setShortcutContext(Qt::WindowShortcut);
    connect(action, &QAction::triggered, this, command);
    return action;
}

void MainWindow::UpdateMenus() {
    const bool open = HasDocument();
    const bool selected = open && entryList_->selectionModel()->hasSelection();
    newAction_->setEnabled(true);
    openAction_->setEnabled(true);
    saveAction_->setEnabled(open);
    saveAsAction_->setEnabled(open);
    closeAction_->setEnabled(open);
    propertiesAction_->setEnabled(open);
    exitAction_->setEnabled(true);
    insertFileAction_->setEnabled(open);
    extractAction_->setEnabled(selected);
    deleteAction_->setEnabled(selected);
    selectAllAction_->setEnabled(open);
    aboutAction_->setEnabled(true);
}

bool MainWindow::Allowed(QAction* action) {
    // A command can be reached by a path that saw an old enabling (a queued trigger, a direct
    // call), so it checks the rules afresh before it acts.
    UpdateMenus();
    return action->isEnabled();
}

void MainWindow::UpdateCaption() {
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

void MainWindow::FillList() {
    QStringList items;
    items.reserve(static_cast<qsizetype>(package_.entries.size()));
    for (const skn::SkinEntry& entry : package_.entries) {
        items << ToQt(skn::ToCharacterView(entry.name));
    }
    names_->setStringList(items);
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
    if (!Allowed(newAction_)) return;
    skn::ResetPackage(package_);
    names_->setStringList({});
    entryList_->show();
    documentState_ = skn::DocumentState::NewDocument;
    documentPath_.clear();
    documentModified_ = 0;
    UpdateCaption();
    UpdateMenus();
}

void MainWindow::Open() {
    if (!Allowed(openAction_)) return;
    std::int32_t filterIndex = 1;
    const std::string path =
        prompt_.ShowOpenDialog("Open", kSkinFilter, skn::ProgramFolder(), filterIndex);
    if (path.empty()) return;
    OpenDocument(path);
}

void MainWindow::OpenDocument(const std::string& path) {
    // Loaded aside first, so that a file that fails leaves the open document as it was.
    skn::SkinPackage loaded;
    const skn::Status status = skn::LoadPackage(path, loaded);
    if (!status) {
        prompt_.ShowMessage(status.message(), skn::MessageIcon::Exclamation,
                            skn::MessageButtons::Ok);
        return;
    }
    package_ = std::move(loaded);
    FillList();
    entryList_->show();
    documentPath_ = path;
    documentState_ = skn::DocumentState::OpenedDocument;
    documentModified_ = 0;
    UpdateCaption();
    UpdateMenus();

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

void MainWindow::Save() {
    if (!Allowed(saveAction_)) return;
    SaveDocument(documentState_ == skn::DocumentState::NewDocument ? std::string() : documentPath_);
}

void MainWindow::SaveAs() {
    if (!Allowed(saveAsAction_)) return;
    SaveDocument({});
}

bool MainWindow::SaveDocument(const std::string& path) {
    std::string target = path;
    if (target.empty()) {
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
    documentState_ = skn::DocumentState::OpenedDocument;
    documentPath_ = target;
    documentModified_ = 0;
    UpdateCaption();
    UpdateMenus();
    return true;
}

void MainWindow::Close() {
    if (!Allowed(closeAction_)) return;
    skn::ResetPackage(package_);
    entryList_->hide();
    names_->setStringList({});
    documentState_ = skn::DocumentState::NoDocument;
    documentPath_.clear();
    documentModified_ = 0;
    UpdateCaption();
    UpdateMenus();
}

void MainWindow::Properties() {
    if (!Allowed(propertiesAction_)) return;
    PropertiesDialog dialog(this, documentPath_, skn::ToCharacterView(package_.id),
                            static_cast<std::int32_t>(package_.entries.size()), prompt_);
    if (dialog.exec() != QDialog::Accepted) return;
    // Unedited, the box showed the ID itself, so its bytes stay as they are.
    if (dialog.IdChanged()) package_.id = dialog.idBytes();
    // The file stores the ID's byte count; for single-byte text that is its character count.
    package_.idLength = static_cast<std::int32_t>(package_.id.size());
    if (dialog.IdChanged()) {
        documentModified_ = 1;
        UpdateCaption();
    }
}

void MainWindow::Exit() {
    if (!Allowed(exitAction_)) return;
    close();
}

void MainWindow::closeEvent(QCloseEvent* event) {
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

void MainWindow::InsertFileCommand() {
    if (!Allowed(insertFileAction_)) return;
    std::int32_t filterIndex = 1;
    const std::string path =
        prompt_.ShowOpenDialog("Open", kAllFilesFilter, skn::ProgramFolder(), filterIndex);
    if (path.empty()) return;
    if (!InsertFileItem(path)) return;
    documentModified_ = 1;
    UpdateCaption();
}

bool MainWindow::InsertFileItem(const std::string& path) {
    const skn::Status status = skn::InsertFile(path, package_);
    if (!status) {
        prompt_.ShowMessage(status.message(), skn::MessageIcon::Exclamation,
                            skn::MessageButtons::Ok);
        return false;
    }
    const int row = names_->rowCount();
    names_->insertRows(row, 1);
    names_->setData(names_->index(row), ToQt(skn::ToCharacterView(package_.entries.back().name)));
    return true;
}

void MainWindow::InsertDropped(const QStringList& paths) {
    // Only an open document shows the list, but a drop can still be queued across Close.
    if (!HasDocument()) return;
    for (const QString& path : paths) {
        if (!InsertFileItem(path.toStdString())) continue;
        documentModified_ = 1;
        UpdateCaption();
    }
    UpdateMenus();
}

void MainWindow::Extract() {
    if (!Allowed(extractAction_)) return;
    std::string folder = prompt_.BrowseForFolder("Browser for Folder");
    if (folder.empty()) return;
    if (folder.back() != skn::PathSeparator()) folder += skn::PathSeparator();

    int n = 0;
    std::string failures;
    for (const std::int32_t row : SelectedRows()) {
        const std::string& name = package_.entries[static_cast<std::size_t>(row)].name;
        const skn::Status result =
            skn::ExtractEntry(folder + skn::ToCharacterView(name), name, package_);
        if (result.code() != skn::ErrorCode::NotFound && !result) {
            failures += kLineBreak + result.message();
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

void MainWindow::Delete() {
    if (!Allowed(deleteAction_)) return;
    const std::vector<std::int32_t> rows = SelectedRows();
    if (rows.empty()) return;
    skn::RemoveEntries(rows, package_);

    // One pass over the list as well: removing rows one at a time is quadratic.
    const QStringList old = names_->stringList();
    QStringList kept;
    kept.reserve(old.size() - static_cast<qsizetype>(rows.size()));
    std::size_t next = 0;
    for (qsizetype i = 0; i < old.size(); ++i) {
        if (next < rows.size() && rows[next] == i) {
            ++next;
            continue;
        }
        kept << old[i];
    }
    names_->setStringList(kept);
    documentModified_ = 1;
    UpdateCaption();
    UpdateMenus();
}

void MainWindow::SelectAll() {
    if (!Allowed(selectAllAction_)) return;
    const int count = names_->rowCount();
    if (count == 0) return;
    entryList_->selectionModel()->select(QItemSelection(names_->index(0), names_->index(count - 1)),
                                         QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

void MainWindow::About() {
    if (!Allowed(aboutAction_)) return;
    const std::string version = skn::kVersion;
    const std::string text = kProgramName + " (" + version + ")" + kLineBreak +
                             "A Quillfire2 Skin editor" + kLineBreak + kLineBreak +
                             "Written by the Quillfire2 Skin Editor developers." + kLineBreak +
                             kLineBreak + "Uses zLib to compress and decompress" + kLineBreak +
                             kLineBreak + "Released under the MIT License." + kLineBreak;
    prompt_.ShowMessage(text, skn::MessageIcon::Information, skn::MessageButtons::Ok, "About");
}

void MainWindow::ViewSelected() {
    if (!HasDocument()) return;
    std::vector<int> rows;
    for (const std::int32_t row : SelectedRows()) rows.push_back(row);
    if (rows.empty()) return;
    skn::ViewSelectedEntries(this, rows, package_, prompt_, viewerRunner_);
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (HasDocument() || EntryListView::LocalFiles(event->mimeData()).isEmpty()) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void MainWindow::dragMoveEvent(QDragMoveEvent* event) {
    if (HasDocument() || EntryListView::LocalFiles(event->mimeData()).isEmpty()) {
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
    if (HasDocument() || paths.isEmpty()) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    OpenDocument(paths.front().toStdString());
}
