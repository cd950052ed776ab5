/*
 * Turns rows of the document into file URLs for a drag. The first call to Files makes the private
 * folder and the DragFiles object that writes into it; later calls reuse both. The writing itself
 * is one callable, run through the prompt's RunWork or directly.
 */
#include "gui/DragFolder.h"

#include <QCoreApplication>

#include <QFile>

#include "gui/PrivateFolder.h"

namespace skn {

namespace {

const QString kPrefix = QStringLiteral("skineditor-drag-");

class NoProgress : public WorkProgress {
  public:
    bool Advance(std::size_t /*done*/) override { return true; }
};

}  // namespace

DragFolder::DragFolder(QObject* parent) : QObject(parent) {}

DragFolder::~DragFolder() = default;

QString DragFolder::path() const { return folder_ ? folder_->path() : QString(); }

int DragFolder::RemoveStale(const QString& parent) {
    return PrivateFolder::RemoveStale(kPrefix, parent);
}

bool DragFolder::Make() {
    // Set last, files_ shows that both members are ready; after a failure the next drag tries
    // again.
    if (files_) return true;
    QString cause;
    folder_ = PrivateFolder::Make(kPrefix, cause);
    if (!folder_) return false;
    files_ = std::make_unique<DragFiles>(QFile::encodeName(folder_->path()).toStdString());
    return true;
}

QList<QUrl> DragFolder::Files(const Document& document, const std::vector<std::int32_t>& rows,
                              Prompt* prompt) {
    if (!Make()) return {};
    std::vector<std::size_t> indexes;
    for (const std::int32_t row : rows) {
        // Negative rows are dropped before the cast, which would make them huge indexes: 2, -1, 0
        // becomes 2, 0.
        if (row >= 0) indexes.push_back(static_cast<std::size_t>(row));
    }
    std::vector<DragFile> files;
    const auto write = [&](WorkProgress& work) {
        files = files_->Files(document.package(), indexes,
                              [&work](std::size_t done) { return work.Advance(done); });
    };
    if (prompt != nullptr) {
        // Off the window's thread: large pictures take seconds to encode.
        prompt->RunWork(
            QCoreApplication::translate("DragFolder", "Preparing the drag").toStdString(),
            indexes.size(), true, write);
    } else {
        // Without a prompt nobody can cancel, so each Advance answers true.
        NoProgress none;
        write(none);
    }
    QList<QUrl> urls;
    for (const DragFile& file : files) {
        urls << QUrl::fromLocalFile(QFile::decodeName(QByteArray::fromStdString(file.path)));
    }
    return urls;
}

}  // namespace skn
