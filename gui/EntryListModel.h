#pragma once

#include <QAbstractListModel>
#include <QStringList>
#include <cstdint>
#include <vector>

#include "document/Document.h"

namespace skn {

// The rows of the entry list: row i shows the name of entry i of the document, as its
// character view, with the entry's summary as its tooltip. The names are kept converted, so
// painting never converts; the owner keeps them in step through the calls below.
class EntryListModel : public QAbstractListModel {
    Q_OBJECT
  public:
    // The document must outlive the model.
    EntryListModel(const Document& document, QObject* parent);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Rereads every name.
    void Reset();
    // The document has new entries at these rows (ascending).
    void Inserted(const std::vector<std::int32_t>& rows);
    // The document lost the entries at these rows (ascending).
    void Removed(const std::vector<std::int32_t>& rows);
    // The entry at row has a new name or new data.
    void Changed(std::size_t row);

  private:
    QString NameAt(std::size_t row) const;

    const Document& document_;
    QStringList names_;
};

}  // namespace skn
