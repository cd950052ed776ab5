#pragma once

#include <cstdint>
#include <string>

#include "core/Package.h"
#include "core/Status.h"

namespace skn {

// The whole regular file at path, at most maxBytes of it. Fails, naming no subject, with
// OpenFailed or ReadFailed giving the system's reason, NotAFile for a folder, FIFO or device
// (never waiting on one), and FormatLimit for a longer file.
Result<ByteBuffer> ReadRegularFile(const std::string& path, std::uint64_t maxBytes = kMaxField);

}  // namespace skn
