#pragma once

#include <QString>
#include <functional>
#include <memory>

namespace skn {

// A folder of this run in the system's temporary folder, "PREFIXPID-XXXXXX", readable by the
// user alone (0700), for files handed to other programs. It goes with this object, and also
// when SIGTERM or SIGINT ends the program: the signal is taken to the event loop, every folder
// alive goes (unless its SetKeepOnEnding check keeps it), and the signal then ends the program
// as it would have (a second signal, or a loop that does not answer within 5 s, ends it at
// once; a signal the program was started to ignore stays ignored). Folders of processes that
// ended without removing theirs go by RemoveStale. Main thread only.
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

    // What an ending signal does with the folder: `note` runs on the event loop when the
    // signal has arrived; a text keeps the folder as Keep does and is written to standard
    // error as "PROGRAM: TEXT", "" lets the folder go. The folder is marked kept before
    // `note` runs, so that it stays should the grace end first. Unset, the folder goes.
    void SetKeepOnEnding(std::function<QString()> note) { keepNote_ = std::move(note); }

    // Removes from `parent` (the system's temporary folder when empty) the folders named
    // "PREFIXPID-XXXXXX" of processes that no longer run: real folders (no links) of this
    // user, named for a process ID that is not running, not kept. Returns how many went.
    static int RemoveStale(const QString& prefix, const QString& parent = {});

  private:
    explicit PrivateFolder(QString path);
    // Removes the folder now, whatever it holds.
    void Remove();
    // Writes kKeptMarker into the folder.
    void Mark() const;
    friend class EndingSignals;

    QString path_;
    std::function<QString()> keepNote_;
};

}  // namespace skn
