#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "core/Status.h"

namespace skn {

struct AtomicWriteOptions {
    // A symbolic link at the target: true replaces the file it points to (saving a package),
    // false replaces the link itself, so the write stays in the chosen folder (extraction).
    bool followLink = true;
    // An existing target's permission bits go to the new file, and its group where the user
    // may give it that group; otherwise it gets the usual ones (0666 less the umask).
    bool keepPermissions = true;
    // The file and its folder are flushed to disk before the call returns.
    bool sync = true;
    // Refuses an existing target that the user may not write (access W_OK), with OpenFailed,
    // or that has further hard links, which a replaced file would leave with the old content,
    // with WriteFailed. For saving a package, which must reach every name it has.
    bool guardTarget = false;
    // False keeps whatever stands at the name, a link or a folder included, even when it
    // appears while the bytes are written, and fails with Exists.
    bool replace = true;
    // False skips the unnamed file and goes the named way at once, as on a file system
    // without O_TMPFILE; for testing that way.
    bool allowUnnamed = true;
    // An existing regular file (after a followed link) is truncated and written in place
    // instead of replaced, so that a reader that opened it before sees the new bytes, as a
    // file manager's thumbnailer reads its output; not atomic then. A name where nothing
    // stands is still written atomically.
    bool inPlace = false;
    // The caller saw nothing at the name just before (a folder it found empty): the bytes go
    // through the unnamed file straight to the name, without looking at what stands there
    // first. Should a name appear meanwhile, the write starts again the usual way.
    bool expectAbsent = false;
};

// Replaces the file at path by exactly `bytes`, or leaves it as it was. The bytes go to an
// unnamed file in the same folder (O_TMPFILE), named only once whole; where the file system
// cannot do that, to a temporary name carrying this process's ID. Either is then renamed over
// the target. A temporary name of a writer that is no longer running is removed at the first
// write of this process into that folder.
// Fails with OpenFailed (the temporary file cannot be created), NotAFile (the target is a
// folder or another non-regular file) or WriteFailed, each with the system's reason as the
// detail, or as the options say. On failure no temporary file is left behind.
Status WriteFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes,
                           const AtomicWriteOptions& options = {});

// WriteFileAtomically for a file whose bytes are these pieces one after the other, written
// as they lie, without joining them in memory first. Fails as WriteFileAtomically does.
Status WritePiecesAtomically(const std::string& path,
                             std::span<const std::span<const std::uint8_t>> pieces,
                             const AtomicWriteOptions& options = {});

// A file that is to replace path, or to stand there anew, written a piece at a time, for bytes
// that are made as they are written. It follows WritePiecesAtomically's rules (options.inPlace
// and options.expectAbsent aside): the target is looked at and the new file opened by Open, and
// the file takes the name only at Commit, whole. A writer discarded, failed or destroyed before
// Commit leaves the target as it was and no temporary file behind.
class AtomicWriter {
  public:
    // Looks at what stands at path and opens the new file beside it. Fails as
    // WritePiecesAtomically fails before it writes: Exists, NotAFile, OpenFailed, or
    // WriteFailed for a target that options.guardTarget refuses.
    static Result<std::unique_ptr<AtomicWriter>> Open(const std::string& path,
                                                      const AtomicWriteOptions& options = {});
    ~AtomicWriter();
    AtomicWriter(const AtomicWriter&) = delete;
    AtomicWriter& operator=(const AtomicWriter&) = delete;

    // Appends the pieces after what Write and Skip have put so far. Fails with WriteFailed
    // (the system's reason as the detail); the writer is then of no further use.
    Status Write(std::span<const std::span<const std::uint8_t>> pieces);
    // Leaves `count` bytes, which read as zeros until WriteAt fills them, before the next
    // Write. Fails with WriteFailed.
    Status Skip(std::uint64_t count);
    // Writes the bytes at `offset` from the file's start, leaving where Write goes on as it
    // was. Fails with WriteFailed.
    Status WriteAt(std::uint64_t offset, std::span<const std::uint8_t> bytes);
    // Flushes the file (options.sync) and puts it in place of the target. Fails with
    // WriteFailed, or with Exists where options.replace is false and a name appeared
    // meanwhile; nothing is then left of the new file.
    Status Commit();
    // Drops the new file, leaving the target as it was. Safe to call more than once.
    void Discard();

    struct State;

  private:
    explicit AtomicWriter(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

// A file written whole under a temporary name beside its target and not yet put in place: the
// way to put many files in place together, or none of them.
struct StagedFile {
    std::string temporary;  // where the bytes are now
    std::string target;     // where PublishStaged puts them
};

// Writes the bytes to a new file under a temporary name in the folder of path (mode 0666 less
// the umask; flushed with options.sync), leaving path as it is. Fails with OpenFailed or
// WriteFailed, as WriteFileAtomically does, leaving no temporary file.
Result<StagedFile> StageFile(const std::string& path, std::span<const std::uint8_t> bytes,
                             const AtomicWriteOptions& options = {});

// Renames the staged file over its target, replacing what stands at the name (a link itself,
// never the file it names). Fails with WriteFailed, the temporary file then removed.
Status PublishStaged(const StagedFile& staged);

// Removes a staged file that is not to be published. Errors are ignored.
void DiscardStaged(const StagedFile& staged);

// True when `name` (a bare file name) is one of the temporary names that these writers give.
bool IsTemporaryName(const std::string& name);

// Removes, from the folder, the files under a temporary name of these writers whose process is
// no longer running; "" is the current folder. Errors are ignored. Returns how many went.
std::size_t RemoveStaleTemporaries(const std::string& folder);

// Flushes a folder's entries (new names, renames) to disk; "" is the current folder. Errors
// are ignored: the files are already in place.
void SyncFolder(const std::string& folder);

// Flushes everything written to the file system that holds folder, file contents and folder
// entries alike, in one call: the way to make many new files durable without a flush each.
// Fails with OpenFailed when the folder cannot be opened, or WriteFailed when the system
// reports a write that did not reach the disk, with the system's reason as the detail.
Status SyncFileSystem(const std::string& folder);

}  // namespace skn
