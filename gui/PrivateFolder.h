#pragma once

#include <QString>
#include <memory>

namespace skn {

// A folder of this run in the system's temporary folder, "PREFIXPID-XXXXXX", readable by the
// user alone (0700), for files handed to other programs. It goes with this object, and also
// when SIGTERM or SIGINT ends the program: the signal is taken to the event loop, every folder
// alive goes, and the signal then ends the program as it would have (a second signal, or a
// loop that does not answer within 5 s, ends it at once; a signal the program was started to
// ignore stays ignored). Folders of processes that ended without removing theirs go by
// RemoveStale. Main thread only.
class PrivateFolder {
  public:
    // Makes the folder; nullptr with the system's reason in `cause` when it cannot be made.
    static std::unique_ptr<PrivateFolder> Make(const QString& prefix, QString& cause);
    ~PrivateFolder();
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;

    QString path() const { return path_; }
    // The path of `name` inside the folder.
    QString FilePath(const QString& name) const;

    // Leaves the folder where it is for good: neither this object, an ending signal nor
    // RemoveStale removes it (a file named kKeptMarker in it says so); path() is "" after.
    void Keep();
    static constexpr const char* kKeptMarker = ".skineditor-kept";

    // Removes from `parent` (the system's temporary folder when empty) the folders named
    // "PREFIXPID-XXXXXX" of processes that no longer run: real folders (no links) of this
    // user, named for a process ID that is not running, not kept. Returns how many went.
    static int RemoveStale(const QString& prefix, const QString& parent = {});

  private:
    explicit PrivateFolder(QString path);
    // Removes the folder now, whatever it holds.
    void Remove();
    friend class EndingSignals;

    QString path_;
};

}  // namespace skn
