#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "core/Status.h"

namespace skn {

struct AtomicWriteOptions {
    // A symbolic link at the target: true replaces the file it points to (saving a package),
    // false replaces the link itself, so the write stays in the chosen folder (extraction).
    bool followLink = true;
    // An existing target's permission bits go to the new file; otherwise it gets the usual
    // ones (0666 less the umask).
    bool keepPermissions = true;
    // The file and its folder are flushed to disk before the call returns.
    bool sync = true;
};

// Replaces the file at path by exactly `bytes`, or leaves it as it was: the bytes go to a
// temporary file in the same folder, which is written whole and renamed over the target
// (where nothing stands at path, an unnamed file that is given the name once whole).
// Fails with OpenFailed (the temporary file cannot be created), NotAFile (the target is a
// folder or another non-regular file) or WriteFailed, each with the system's reason as the
// detail. On failure no temporary file is left behind.
Status WriteFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes,
                           const AtomicWriteOptions& options = {});

// WriteFileAtomically for a file whose bytes are these pieces one after the other, written
// as they lie, without joining them in memory first. Fails as WriteFileAtomically does.
Status WritePiecesAtomically(const std::string& path,
                             std::span<const std::span<const std::uint8_t>> pieces,
                             const AtomicWriteOptions& options = {});

// Flushes a folder's entries (new names, renames) to disk; "" is the current folder. Errors
// are ignored: the files are already in place.
void SyncFolder(const std::string& folder);

// Flushes everything written to the file system that holds folder, file contents and folder
// entries alike, in one call: the way to make many new files durable without a flush each.
// Fails with OpenFailed when the folder cannot be opened, or WriteFailed when the system
// reports a write that did not reach the disk, with the system's reason as the detail.
Status SyncFileSystem(const std::string& folder);

}  // namespace skn
