/*
 * Serves the entry names to the view from names_, a converted copy in the document's order, and
 * builds tooltips from the document itself on demand. After a change of the document the owner
 * makes the matching call, which reads the new state, brings names_ into step and tells the views.
 * Until that call the two may differ in length.
 */
#include "gui/EntryListModel.h"

#include "core/CodePage.h"
#include "document/EntryView.h"

namespace skn {

EntryListModel::EntryListModel(const Document& document, QObject* parent)
    : QAbstractListModel(parent), document_(document) {}

int EntryListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(names_.size());
}

QVariant EntryListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= names_.size()) return {};
    switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            return names_[index.row()];
        case Qt::ToolTipRole: {
            const auto row = static_cast<std::size_t>(index.row());
            // Between a removal and the call to Removed, names_ still has more rows than the
            // document.
            if (row >= document_.package().entries.size()) return {};
            return QString::fromStdString(EntrySummary(document_.package().entries[row]));
        }
        default:
            return {};
    }
}

Qt::ItemFlags EntryListModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsDragEnabled;
}

QString EntryListModel::NameAt(std::size_t row) const {
    return QString::fromStdString(ToCharacterView(document_.package().entries[row].name));
}

void EntryListModel::Reset() {
    beginResetModel();
    const std::size_t count = document_.package().entries.size();
    names_.clear();
    names_.reserve(static_cast<qsizetype>(count));
    for (std::size_t row = 0; row < count; ++row) names_ << NameAt(row);
    endResetModel();
}

void EntryListModel::Inserted(const std::vector<std::int32_t>& rows) {
    // An empty list of rows refills too.
    if (rows.size() != 1) {
        // Many rows at once (an undone Delete): one refill beats many shifts of the list.
        Reset();
        return;
    }
    const int row = rows.front();
    beginInsertRows({}, row, row);
    // The document already holds the new entry, so its name is read at its final row.
    names_.insert(row, NameAt(static_cast<std::size_t>(row)));
    endInsertRows();
}

void EntryListModel::Removed(const std::vector<std::int32_t>& rows) {
    if (rows.size() == 1) {
        const int row = rows.front();
        beginRemoveRows({}, row, row);
        names_.removeAt(row);
        endRemoveRows();
        return;
    }
    // One pass over the list: removing rows one at a time is quadratic.
    beginResetModel();
    QStringList kept;
    kept.reserve(names_.size() - static_cast<qsizetype>(rows.size()));
    std::size_t next = 0;
    for (qsizetype i = 0; i < names_.size(); ++i) {
        // With names A, B, C, D and rows 1 and 3, next steps on at B and at D, and A, C are kept.
        // The rows must ascend, since next does not go back.
        if (next < rows.size() && rows[next] == i) {
            ++next;
            continue;
        }
        kept << names_[i];
    }
    names_ = std::move(kept);
    endResetModel();
}

void EntryListModel::Changed(std::size_t row) {
    const int at = static_cast<int>(row);
    names_[at] = NameAt(row);
    // No roles are named, so views take the tooltip as changed along with the name.
    emit dataChanged(index(at), index(at));
}

}  // namespace skn
