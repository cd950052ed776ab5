#pragma once

#include <QStyledItemDelegate>
#include <functional>
#include <string>

namespace skn {

// The in-place editor of an entry's name. Enter offers the text to `commit`, which renames
// the entry (after any message or question) and answers whether the name was taken; a
// refused name keeps the editor open with the text. Escape, or leaving the editor, cancels.
// The model is never written here: the document's change reaches the list by itself.
class RenameDelegate : public QStyledItemDelegate {
    Q_OBJECT
  public:
    using Commit = std::function<bool(int row, const std::string& utf8)>;

    RenameDelegate(Commit commit, QObject* parent);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override;

  protected:
    bool eventFilter(QObject* object, QEvent* event) override;

  private:
    Commit commit_;
    // While a message about the name is up, the editor loses the focus without being left.
    bool asking_ = false;
    mutable int row_ = -1;
};

}  // namespace skn
