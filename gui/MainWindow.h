#pragma once

#include <QMainWindow>
#include <cstdint>
#include <string>
#include <vector>

#include "core/Package.h"
#include "document/Prompt.h"
#include "gui/ViewerDispatch.h"

class QAction;
class QMenu;
class QStringListModel;
class EntryListView;

namespace skn {

enum class DocumentState : std::int32_t { NoDocument = 0, NewDocument = 1, OpenedDocument = 2 };

}  // namespace skn

// The editor's one window: the entry list of the one package, the File, Edit and Help menus
// and the document state. Every message and dialog of its commands goes through `prompt`,
// which must outlive the window. Starts in NoDocument with the list hidden.
class MainWindow : public QMainWindow {
    Q_OBJECT
  public:
    explicit MainWindow(skn::Prompt& prompt, QWidget* parent = nullptr);
    ~MainWindow() override;

    skn::DocumentState documentState() const { return documentState_; }
    std::int32_t documentModified() const { return documentModified_; }
    const std::string& documentPath() const { return documentPath_; }
    const skn::SkinPackage& package() const { return package_; }

    // Sets the caption and the application title from the document state.
    void UpdateCaption();

    // Loads the package at path and shows it as an opened document. When loading fails, an
    // exclamation message names the file and the cause and nothing changes. Damaged entries
    // are opened and named in a warning.
    void OpenDocument(const std::string& path);

    // Writes the package to path, or to a path asked for with the Save As dialog when path is
    // empty. True when it was written; false when the dialog was cancelled or writing failed
    // (then after an exclamation message), with the document state unchanged.
    bool SaveDocument(const std::string& path);

    // Appends the file at path as a new entry and its name to the list. False, after an
    // exclamation message with the cause, when the file could not be inserted; then nothing
    // was added.
    bool InsertFileItem(const std::string& path);

    // Recomputes which menu items are enabled from the document state and the selection.
    void UpdateMenus();

    // Replaces the modal loop of each viewer that a double-click or Enter opens; empty
    // restores it.
    void SetViewerRunner(skn::ViewerRunner run) { viewerRunner_ = std::move(run); }

  protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    void CreateMenus();
    QAction* AddItem(QMenu* menu, const char* objectName, const char* caption,
                     const QKeySequence& shortcut, void (MainWindow::*command)());
    bool Allowed(QAction* action);
    void FillList();
    std::vector<std::int32_t> SelectedRows() const;
    bool HasDocument() const { return documentState_ != skn::DocumentState::NoDocument; }

    void New();
    void Open();
    void Save();
    void SaveAs();
    void Close();
    void Properties();
    void Exit();
    void InsertFileCommand();
    void Extract();
    void Delete();
    void SelectAll();
    void About();
    void ViewSelected();
    void InsertDropped(const QStringList& paths);

    skn::Prompt& prompt_;
    skn::SkinPackage package_;
    skn::DocumentState documentState_ = skn::DocumentState::NoDocument;
    std::int32_t documentModified_ = 0;
    std::string documentPath_;
    bool shownOnce_ = false;
    skn::ViewerRunner viewerRunner_;

    EntryListView* entryList_ = nullptr;
    QStringListModel* names_ = nullptr;
    QAction* newAction_ = nullptr;
    QAction* openAction_ = nullptr;
    QAction* saveAction_ = nullptr;
    QAction* saveAsAction_ = nullptr;
    QAction* closeAction_ = nullptr;
    QAction* propertiesAction_ = nullptr;
    QAction* exitAction_ = nullptr;
    QAction* insertFileAction_ = nullptr;
    QAction* extractAction_ = nullptr;
    QAction* deleteAction_ = nullptr;
    QAction* selectAllAction_ = nullptr;
    QAction* aboutAction_ = nullptr;
};
