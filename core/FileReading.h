#pragma once

#include <cstdint>
#include <string>

#include "core/Package.h"
#include "core/Status.h"

namespace skn {

// The whole regular file at path, at most maxBytes of it. Fails, naming no subject (the
// caller names the file, as Within or ReportFailure do) and in the words that inserting a file
// uses: OpenFailed "cannot open the file" or ReadFailed "cannot read the file" with the
// system's reason, NotAFile "is a folder, not a file" or "is not a regular file" for a FIFO or
// device (decided on the file opened without waiting, so never waiting on one), FormatLimit for
// a longer file, OutOfMemory when its bytes cannot be had. With followLink false a symbolic
// link at path is refused as NotAFile "is a symbolic link, which is not followed" and never
// read through.
Result<ByteBuffer> ReadRegularFile(const std::string& path, std::uint64_t maxBytes = kMaxField,
                                   bool followLink = true);

// The first `most` bytes of the regular file at path, or all of a shorter one; the rest is not
// read. Fails as ReadRegularFile does, except that a longer file is no failure.
Result<ByteBuffer> ReadRegularFileStart(const std::string& path, std::uint64_t most,
                                        bool followLink = true);

}  // namespace skn
