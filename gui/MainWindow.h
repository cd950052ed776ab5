#pragma once

#include <QMainWindow>
#include <QPointer>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "document/Document.h"
#include "editor/DocumentCommands.h"
#include "editor/MenuRules.h"
#include "editor/Prompt.h"
#include "gui/ExternalEditor.h"
#include "gui/PictureCommands.h"
#include "gui/ViewerDispatch.h"

class QAction;
class QMenu;
class QMimeData;

namespace skn {

class DragFolder;
class EntryListModel;
class FindingsWindow;
class EntryListView;

// The editor's one window: the entry list of the document, the File, Edit and Help menus,
// and the caption. The document and its commands do the work; the window maps their changes
// to the list, the caption and the menus. Every message and dialog goes through `prompt`,
// which must outlive the window. Starts with no document and the list hidden.
class MainWindow : public QMainWindow, private DocumentObserver {
    Q_OBJECT
  public:
    explicit MainWindow(Prompt& prompt, QWidget* parent = nullptr);
    ~MainWindow() override;

    const Document& document() const { return document_; }
    DocumentCommands& commands() { return commands_; }
    PictureCommands& pictureCommands() { return pictures_; }
    ExternalEditor& externalEditor() { return *external_; }

    // Enables every menu item, context menu item and key of the window by the document's
    // rules (EnabledCommandsFor) for the selection of this moment.
    void UpdateMenus();

    // Replaces the modal loop of each viewer that a double-click or Enter opens; empty
    // restores it.
    void SetViewerRunner(ViewerRunner run) { viewerRunner_ = std::move(run); }

    // Opens the first argument (after the program's own) as Open would; a file that fails to
    // load is reported and the window stays empty. No argument does nothing.
    void OpenArguments(const std::vector<std::string>& arguments);

    // The list's context menu, with its items enabled for the selection of this moment.
    QMenu* ContextMenu();

    // What dragging the entries at the rows out of the list offers: the files of the window's
    // drag folder (DragFolder) that hold them, under the names Extract gives them, as file
    // URLs; an entry dragged before unchanged is not written again. The folder lives until the
    // window goes. Null when none could be written.
    QMimeData* DragData(const std::vector<std::int32_t>& rows);

    // The findings window of Check Package (F7), opened and refreshed; it stays open beside
    // the window.
    FindingsWindow* CheckPackage();

  protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    void EntriesReset() override;
    void EntriesInserted(const std::vector<std::int32_t>& rows) override;
    void EntriesRemoved(const std::vector<std::int32_t>& rows) override;
    void EntryChanged(std::size_t row) override;
    void StateChanged() override;

    // Every menu item, context menu item and key of the window, from one table.
    void CreateActions();
    // The only selected row, or -1 unless exactly one is selected.
    int SingleSelectedRow() const;
    void SelectRows(const std::vector<std::int32_t>& rows);
    // Whether the command may run by the rules of this moment; its action follows them too.
    bool Allowed(MenuCommand command);
    QAction* ActionFor(MenuCommand command) const;
    std::vector<std::int32_t> SelectedRows() const;

    // The commands. Each runs only through its actions, which check Allowed first.
    void New();
    void Open();
    void Save();
    void SaveAs();
    void Close();
    void Properties();
    void Exit();
    void InsertFile();
    void Extract();
    void Delete();
    void SelectAll();
    void About();
    void Rename();
    void Replace();
    void Undo();
    void Redo();
    void EditText();
    void EditExternal();
    void OpenWith();
    void ImportPicture();
    void ExportPng();
    void Check();

    void ViewSelected();
    void InsertDropped(const QStringList& paths);
    // Selects the finding's entry; a text's line opens it there, any other in its viewer.
    void ShowFinding(int entryIndex, int line);
    // The text editor over the entry at row, at the 1-based line (0: the first), modal.
    void EditTextAt(std::size_t row, int line);

    Prompt& prompt_;
    Document document_;
    DocumentCommands commands_;
    PictureCommands pictures_;
    ExternalEditor* external_ = nullptr;
    DragFolder* dragFolder_ = nullptr;
    bool shownOnce_ = false;
    ViewerRunner viewerRunner_;

    EntryListView* entryList_ = nullptr;
    EntryListModel* names_ = nullptr;
    QMenu* contextMenu_ = nullptr;
    QPointer<FindingsWindow> findings_;
    // Each command's action, in the order of MenuCommand.
    std::array<QAction*, kMenuCommandCount> actions_{};
};

}  // namespace skn
