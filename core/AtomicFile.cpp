#include "core/AtomicFile.h"

#include "core/Paths.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>

namespace skn {

namespace {

std::string Reason(int error) { return std::strerror(error); }

// A name beside the target that no other writer is likely to pick; O_EXCL settles the rest.
std::string TemporaryName(const std::string& target, unsigned attempt) {
    static std::atomic<unsigned> counter{0};
    thread_local std::minstd_rand random(std::random_device{}());
    std::string base = FileNameOf(target);
    // Keep the temporary name within NAME_MAX whatever the target's length.
    if (base.size() > 200) base.resize(200);
    return ContainingFolder(target) + "." + base + ".tmp" + std::to_string(getpid()) + "-" +
           std::to_string(counter++) + "-" + std::to_string(random() ^ attempt);
}

using Pieces = std::span<const std::span<const std::uint8_t>>;

// Writes the pieces in order with as few calls as the system's vector limit allows.
bool WriteAll(int fd, Pieces pieces, int& error) {
    constexpr std::size_t kBatch = IOV_MAX < 1024 ? IOV_MAX : 1024;
    iovec vectors[kBatch];
    std::size_t next = 0;    // the first piece not wholly written
    std::size_t offset = 0;  // how much of it is written
    while (next < pieces.size()) {
        std::size_t used = 0;
        for (std::size_t i = next; i < pieces.size() && used < kBatch; ++i) {
            const std::size_t skip = i == next ? offset : 0;
            if (pieces[i].size() == skip) continue;
            vectors[used++] = {const_cast<std::uint8_t*>(pieces[i].data()) + skip,
                               pieces[i].size() - skip};
        }
        if (used == 0) return true;
        const ssize_t n = writev(fd, vectors, static_cast<int>(used));
        if (n < 0) {
            if (errno == EINTR) continue;
            error = errno;
            return false;
        }
        if (n == 0) {
            // No progress would loop for ever; a full disk reports itself this way at times.
            error = ENOSPC;
            return false;
        }
        // Moves past what was written, whole pieces first.
        auto left = static_cast<std::size_t>(n);
        while (next < pieces.size() && pieces[next].size() - offset <= left) {
            left -= pieces[next].size() - offset;
            offset = 0;
            ++next;
        }
        offset += left;
    }
    return true;
}

#ifdef O_TMPFILE
// Writes the bytes to an unnamed file in the target's folder and gives it the target's name
// once it is whole: one change to the folder where a named temporary file and its rename make
// two. Only for a target where nothing stands. Returns nothing, having left nothing behind,
// when the system or the file system cannot do it or the name was taken meanwhile, so that
// the caller goes the named way.
std::optional<Status> WriteUnnamed(const std::string& path, Pieces bytes, bool sync) {
    const std::string folder = ParentFolder(path);
    const int fd = open(folder.c_str(), O_WRONLY | O_TMPFILE | O_CLOEXEC, 0666);
    if (fd < 0) return std::nullopt;
    int error = 0;
    if (!WriteAll(fd, bytes, error)) {
        close(fd);
        return Status(ErrorCode::WriteFailed, path, "cannot write it", Reason(error));
    }
    if (sync && fsync(fd) != 0) {
        error = errno;
        close(fd);
        return Status(ErrorCode::WriteFailed, path, "cannot flush it to disk", Reason(error));
    }
    // Naming the descriptor through /proc needs no privilege, unlike AT_EMPTY_PATH.
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) != 0) {
        close(fd);
        return std::nullopt;
    }
    if (close(fd) != 0) {
        error = errno;
        unlink(path.c_str());
        return Status(ErrorCode::WriteFailed, path, "cannot write it", Reason(error));
    }
    if (sync) SyncFolder(folder);
    return Status();
}
#endif

}  // namespace

Status WriteFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes,
                           const AtomicWriteOptions& options) {
    const std::span<const std::uint8_t> whole[] = {bytes};
    return WritePiecesAtomically(path, whole, options);
}

Status WritePiecesAtomically(const std::string& path, Pieces bytes,
                             const AtomicWriteOptions& options) {
    std::string target = path;
    struct stat info {};
    bool exists = false;
    if (lstat(path.c_str(), &info) != 0) {
#ifdef O_TMPFILE
        if (errno == ENOENT) {
            if (std::optional<Status> written = WriteUnnamed(path, bytes, options.sync)) {
                return *written;
            }
        }
#endif
    } else {
        if (S_ISLNK(info.st_mode) && options.followLink) {
            // Replacing the link itself would cut it loose from the file it names.
            char* resolved = realpath(path.c_str(), nullptr);
            if (resolved) {
                target = resolved;
                std::free(resolved);
            }
            exists = stat(target.c_str(), &info) == 0;
        } else {
            exists = !S_ISLNK(info.st_mode);
        }
        if (exists && !S_ISREG(info.st_mode)) {
            return {ErrorCode::NotAFile, path, "it is not a file"};
        }
    }

    std::string temporary;
    int fd = -1;
    for (unsigned attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temporary = TemporaryName(target, attempt);
        // 0666 lets the umask decide, as for any file the user creates.
        fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        return {ErrorCode::OpenFailed, path, "cannot create a file in " + ParentFolder(target),
                Reason(errno)};
    }

    auto fail = [&](const std::string& what, int error) {
        if (fd >= 0) close(fd);
        unlink(temporary.c_str());
        return Status(ErrorCode::WriteFailed, path, what, Reason(error));
    };

    int error = 0;
    if (exists && options.keepPermissions && fchmod(fd, info.st_mode & 07777) != 0)
        return fail("cannot set its permissions", errno);
    if (!WriteAll(fd, bytes, error)) return fail("cannot write it", error);
    if (options.sync && fsync(fd) != 0) return fail("cannot flush it to disk", errno);
    if (close(fd) != 0) {
        fd = -1;
        return fail("cannot write it", errno);
    }
    fd = -1;
    if (rename(temporary.c_str(), target.c_str()) != 0) return fail("cannot replace it", errno);

    // The new name is in place; flushing the folder makes the rename itself durable. A
    // folder that cannot be flushed does not undo a save that has already happened.
    if (options.sync) SyncFolder(ParentFolder(target));
    return {};
}

void SyncFolder(const std::string& folder) {
    const int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

Status SyncFileSystem(const std::string& folder) {
    const std::string name = folder.empty() ? "." : folder;
    const int fd = open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return {ErrorCode::OpenFailed, name, "cannot open the folder", Reason(errno)};
#ifdef __linux__
    const int rc = syncfs(fd);
#else
    sync();
    const int rc = fsync(fd);
#endif
    const int error = errno;
    close(fd);
    if (rc != 0) return {ErrorCode::WriteFailed, name, "cannot flush it to disk", Reason(error)};
    return {};
}

}  // namespace skn
