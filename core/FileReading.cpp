/*
 * Reads a regular file into memory under a byte limit, either whole or only its start. Both public
 * functions go through one helper, which opens the path once and then takes type, size and content
 * from that descriptor, so a path replaced meanwhile cannot mix two files. Failures come back as a
 * Status, and the descriptor is closed on every way out.
 */
#include "core/FileReading.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "core/SystemError.h"
#include "core/Translation.h"

namespace skn {

namespace {

// ReadRegularFile; with `startOnly` a longer file gives its first maxBytes instead of failing.
Result<ByteBuffer> ReadFile(const std::string& path, std::uint64_t maxBytes, bool followLink,
                            bool startOnly) {
    // Non-blocking, so that a FIFO is refused below instead of waiting for a writer.
    const int fd =
        ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW));
    // Tested before the general failure, because O_NOFOLLOW makes open fail with ELOOP when the
    // last component is a link.
    if (fd < 0 && !followLink && errno == ELOOP) {
        return Status{ErrorCode::NotAFile,
                      Translate("Files", "is a symbolic link, which is not followed")};
    }
    if (fd < 0) {
        return Status{ErrorCode::OpenFailed,
                      {},
                      Translate("Files", "cannot open the file"),
                      SystemErrorText(errno)};
    }
    // Declared as soon as the open has succeeded, so that each return below, and an exception too,
    // closes the descriptor.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        return Status{ErrorCode::ReadFailed,
                      {},
                      Translate("Files", "cannot read the file"),
                      SystemErrorText(errno)};
    }
    if (S_ISDIR(info.st_mode)) {
        return Status{ErrorCode::NotAFile, Translate("Files", "is a folder, not a file")};
    }
    if (!S_ISREG(info.st_mode)) {
        return Status{ErrorCode::NotAFile, Translate("Files", "is not a regular file")};
    }
    // With startOnly the length is cut to the limit, so the check below cannot fail. With a limit
    // of 10 and a file of 25 bytes this gives 10; a whole read keeps 25 and is refused before any
    // memory is taken.
    const auto length = startOnly ? std::min<std::uint64_t>(info.st_size, maxBytes)
                                  : static_cast<std::uint64_t>(info.st_size);
    if (length > maxBytes) {
        return Status{ErrorCode::FormatLimit,
                      FillIn(Translate("Files", "the file has %1 bytes, more than %2"),
                             {std::to_string(length), std::to_string(maxBytes)})};
    }
    ByteBuffer bytes;
    try {
        bytes.resize(static_cast<std::size_t>(length));
    } catch (const std::bad_alloc&) {
        return Status{ErrorCode::OutOfMemory,
                      Translate("Files", "not enough memory to read the file")};
    }
    std::size_t done = 0;
    // read may give fewer bytes than asked, so each round goes on at done. A file that grows
    // meanwhile is read only up to the size fstat told, and an empty one skips the loop.
    while (done < bytes.size()) {
        const ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
        // A signal that came before any byte was read is no failure; the same range is asked for
        // again.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            return Status{ErrorCode::ReadFailed,
                          {},
                          Translate("Files", "cannot read the file"),
                          SystemErrorText(errno)};
        }
        // The file shrank while it was read: what is there is the file now.
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    // Cuts off the zero-filled tail that remains when the file ended early.
    bytes.resize(done);
    return bytes;
}

}  // namespace

Result<ByteBuffer> ReadRegularFile(const std::string& path, std::uint64_t maxBytes,
                                   bool followLink) {
    return ReadFile(path, maxBytes, followLink, false);
}

Result<ByteBuffer> ReadRegularFileStart(const std::string& path, std::uint64_t most,
                                        bool followLink) {
    return ReadFile(path, most, followLink, true);
}

}  // namespace skn
