#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "core/Status.h"

namespace skn {

// Replaces the file at path by exactly `bytes`, or leaves it as it was: the bytes go to a
// temporary file in the same folder, which is flushed to disk and renamed over the target.
// A target that is a symbolic link has the file it points to replaced. An existing
// target's permission bits are kept; a new file gets the usual ones (0666 less the umask).
// Fails with OpenFailed (the temporary file cannot be created), NotAFile (the target is a
// folder or another non-regular file) or WriteFailed; the message names the path and
// gives the system's reason. On failure no temporary file is left behind.
Status WriteFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes);

}  // namespace skn
