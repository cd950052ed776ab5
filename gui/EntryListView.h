#pragma once

#include <QListView>
#include <QStringList>

class QMimeData;

namespace skn {

// The entry list of the main window. It takes file drops and the Enter key itself, and leaves
// Ctrl+A and Delete to the window's commands so that their enabling rules always apply.
class EntryListView : public QListView {
    Q_OBJECT
  public:
    explicit EntryListView(QWidget* parent = nullptr);

    // The local files that the data carries, in its order; empty when it carries none.
    static QStringList LocalFiles(const QMimeData* data);

  signals:
    // Local files dropped on the list, in the order of the dropped data; never empty.
    void FilesDropped(const QStringList& paths);
    // Enter or Return while the list has the focus.
    void EnterPressed();

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};

}  // namespace skn
