#pragma once

#include <QListView>
#include <QStringList>
#include <functional>

class QMimeData;

namespace skn {

// The entry list of the main window. It takes file drops and the Enter key itself, and leaves
// Ctrl+A and Delete to the window's commands so that their enabling rules always apply. Home,
// End, Page Up, Page Down and the arrows select the entry they land on, also when it was the
// current one already.
// Dragging selected rows out offers what the drag provider makes of them; a drag that comes
// back to the list is refused, so it inserts nothing.
class EntryListView : public QListView {
    Q_OBJECT
  public:
    explicit EntryListView(QWidget* parent = nullptr);

    // The local files that the data carries, in its order; empty when it carries none.
    static QStringList LocalFiles(const QMimeData* data);

    // Makes the data of a drag of the selected rows (ascending); null cancels the drag.
    using DragProvider = std::function<QMimeData*(const std::vector<std::int32_t>& rows)>;
    void SetDragProvider(DragProvider provider) { dragProvider_ = std::move(provider); }

  signals:
    // The right button, the Menu key or Shift+F10: a context menu at pos (viewport
    // coordinates).
    void ContextMenuWanted(const QPoint& pos);
    // Local files dropped on the list, in the order of the dropped data; never empty.
    void FilesDropped(const QStringList& paths);
    // Enter or Return while the list has the focus.
    void EnterPressed();

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    bool FromHere(const QDropEvent* event) const;

    DragProvider dragProvider_;
};

}  // namespace skn
