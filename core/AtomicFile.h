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
// temporary file in the same folder, which is written whole and renamed over the target.
// Fails with OpenFailed (the temporary file cannot be created), NotAFile (the target is a
// folder or another non-regular file) or WriteFailed, each with the system's reason as the
// detail. On failure no temporary file is left behind.
Status WriteFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes,
                           const AtomicWriteOptions& options = {});

// Flushes a folder's entries (new names, renames) to disk; "" is the current folder. Errors
// are ignored: the files are already in place.
void SyncFolder(const std::string& folder);

}  // namespace skn
