/*
 * Handles the rename editor's keys and focus itself, so that the commit_ callback decides whether
 * a name is taken. createEditor notes the row, and eventFilter later passes it with the text to
 * commit_. setModelData is empty so that the base class writes nothing.
 */
#include "gui/RenameDelegate.h"

#include <QKeyEvent>
#include <QLineEdit>

namespace skn {

RenameDelegate::RenameDelegate(Commit commit, QObject* parent)
    : QStyledItemDelegate(parent), commit_(std::move(commit)) {}

QWidget* RenameDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                      const QModelIndex& index) const {
    // eventFilter gets no index, so the row is remembered here.
    row_ = index.row();
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    editor->setObjectName(QStringLiteral("txtRename"));
    return editor;
}

void RenameDelegate::setModelData(QWidget* /*editor*/, QAbstractItemModel* /*model*/,
                                  const QModelIndex& /*index*/) const {}

bool RenameDelegate::eventFilter(QObject* object, QEvent* event) {
    auto* editor = qobject_cast<QLineEdit*>(object);
    if (!editor) return QStyledItemDelegate::eventFilter(object, event);
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            const int row = row_;
            // Set around commit_, because a message box it opens takes the focus and the FocusOut
            // branch would otherwise close the editor.
            asking_ = true;
            const bool taken = row >= 0 && commit_(row, editor->text().toStdString());
            asking_ = false;
            if (taken) emit closeEditor(editor, QAbstractItemDelegate::NoHint);
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            emit closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
            return true;
        }
    }
    if (event->type() == QEvent::FocusOut) {
        if (!asking_) emit closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
        // Swallowed, as the base class would commit on losing focus.
        return true;
    }
    return QStyledItemDelegate::eventFilter(object, event);
}

}  // namespace skn
