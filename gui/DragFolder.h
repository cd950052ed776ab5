#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <cstdint>
#include <memory>
#include <vector>

#include "document/Document.h"
#include "editor/DragFiles.h"
#include "editor/Prompt.h"

namespace skn {

class PrivateFolder;

// The one folder of a run into which dragged entries are written for the file manager to copy
// from: "skineditor-drag-PID-XXXXXX" in the system's temporary folder, readable by the user
// alone, made at the first drag. What goes in it is DragFiles' plan, so an unchanged entry is
// written once however often it is dragged. The folder is a PrivateFolder: it goes with this
// object, and also when SIGTERM or SIGINT ends the program; the folders of processes that
// ended without removing theirs go by RemoveStale at start-up.
class DragFolder : public QObject {
    Q_OBJECT
  public:
    explicit DragFolder(QObject* parent = nullptr);
    ~DragFolder() override;

    // The files of the entries at the rows (in that order), written where needed, as file
    // URLs; an entry that cannot be written (a name that extraction refuses or that an earlier
    // row takes, a damaged stream, a failed write) is left out. Empty when the folder cannot
    // be made, and when the user stopped the writing (which then leaves no file of it). With a
    // prompt, the files are written through its RunWork (off the window's thread, with
    // progress shown and a Cancel).
    QList<QUrl> Files(const Document& document, const std::vector<std::int32_t>& rows,
                      Prompt* prompt = nullptr);

    // The folder's path, "" before the first drag.
    QString path() const;

    // Removes from `parent` (the system's temporary folder when empty) the drag folders of
    // processes that no longer run: real folders (no links) of this user, named for a process
    // ID that is not running. Returns how many went.
    static int RemoveStale(const QString& parent = {});

  private:
    bool Make();

    // Declared first, so that the plan of its files goes before the folder.
    std::unique_ptr<PrivateFolder> folder_;
    std::unique_ptr<DragFiles> files_;
};

}  // namespace skn
