/*
 * Turns key, menu and drop events into signals and leaves the acting on them to whoever is
 * connected. A drag out runs from startDrag through the drag provider, which makes the data for
 * the sorted rows. A drag in passes the same test at entering, moving and dropping: it must carry
 * a local file and not come from this list. Other keys go to QListView, after which the selection
 * is put right where the cursor stayed in place.
 */
#include "gui/EntryListView.h"

#include <QContextMenuEvent>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPersistentModelIndex>
#include <QUrl>
#include <algorithm>

namespace skn {

EntryListView::EntryListView(QWidget* parent) : QListView(parent) {
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::CopyAction);
    setDropIndicatorShown(false);
}

QStringList EntryListView::LocalFiles(const QMimeData* data) {
    QStringList paths;
    if (!data || !data->hasUrls()) return paths;
    for (const QUrl& url : data->urls()) {
        // Other URLs are skipped, so a mixed drop is taken with its local files alone.
        if (url.isLocalFile()) paths << url.toLocalFile();
    }
    return paths;
}

bool EntryListView::FromHere(const QDropEvent* event) const {
    return event->source() == this || event->source() == viewport();
}

void EntryListView::startDrag(Qt::DropActions /*supportedActions*/) {
    if (!dragProvider_) return;
    std::vector<std::int32_t> rows;
    for (const QModelIndex& index : selectionModel()->selectedIndexes())
        rows.push_back(index.row());
    // The selection gives its indexes in no promised order, but the provider is to get ascending
    // rows.
    std::sort(rows.begin(), rows.end());
    if (rows.empty()) return;
    QMimeData* data = dragProvider_(rows);
    if (!data) return;
    auto* drag = new QDrag(this);
    // The drag takes ownership of the data, and Qt deletes the drag itself when it is over.
    drag->setMimeData(data);
    drag->exec(Qt::CopyAction, Qt::CopyAction);
}

void EntryListView::contextMenuEvent(QContextMenuEvent* event) {
    const QPoint pos = event->reason() == QContextMenuEvent::Mouse
                           ? viewport()->mapFrom(this, event->pos())
                           : visualRect(currentIndex()).center();
    emit ContextMenuWanted(pos);
    event->accept();
}

void EntryListView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Menu ||
        (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier)) {
        emit ContextMenuWanted(visualRect(currentIndex()).center());
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        emit EnterPressed();
        event->accept();
        return;
    }
    // Reaching here means the window's command did not take the key (it is disabled), so
    // the view must not act on it by itself either.
    if (event->matches(QKeySequence::SelectAll) || event->key() == Qt::Key_Delete) {
        event->ignore();
        return;
    }
    // Handling the key may run code that changes the model; a persistent index follows its row or
    // turns invalid, where a plain one would go stale.
    const QPersistentModelIndex before = currentIndex();
    QListView::keyPressEvent(event);
    // The view selects only when the cursor moves; a list box also selects the entry that the
    // key lands on when the cursor was there already (Home on the first entry after Open).
    const bool moves = event->key() == Qt::Key_Home || event->key() == Qt::Key_End ||
                       event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown ||
                       event->key() == Qt::Key_Up || event->key() == Qt::Key_Down ||
                       event->key() == Qt::Key_Left || event->key() == Qt::Key_Right;
    // Control with a cursor key moves without selecting, so that case is left as QListView made
    // it.
    if (moves && !event->modifiers().testFlag(Qt::ControlModifier) && before.isValid() &&
        currentIndex() == before) {
        // With rows 0 and 3 selected and row 0 current, Home leaves row 0 alone selected, while
        // Shift+Home keeps both.
        const QItemSelectionModel::SelectionFlags how =
            event->modifiers().testFlag(Qt::ShiftModifier) ? QItemSelectionModel::Select
                                                           : QItemSelectionModel::ClearAndSelect;
        selectionModel()->select(before, how | QItemSelectionModel::Rows);
    }
}

void EntryListView::dragEnterEvent(QDragEnterEvent* event) {
    if (FromHere(event) || LocalFiles(event->mimeData()).isEmpty()) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

// QListView would ask the model whether it takes the data; without a call to it, the test here
// decides alone.
void EntryListView::dragMoveEvent(QDragMoveEvent* event) {
    if (FromHere(event) || LocalFiles(event->mimeData()).isEmpty()) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void EntryListView::dropEvent(QDropEvent* event) {
    const QStringList paths = LocalFiles(event->mimeData());
    if (FromHere(event) || paths.isEmpty()) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    emit FilesDropped(paths);
}

}  // namespace skn
