#include "core/AtomicFile.h"

#include "core/FileSystem.h"
#include "core/Paths.h"
#include "core/SystemError.h"
#include "core/Translation.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <dirent.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string_view>

namespace skn {

namespace {

// Marks the names of temporary files; what follows it is the writer's process ID.
constexpr std::string_view kTemporaryMark = ".skn-tmp-";

// A name beside the target that no other writer is likely to pick; O_EXCL settles the rest.
// It carries the process ID, so that a later writer can tell a dead writer's file.
std::string TemporaryName(const std::string& target, unsigned attempt) {
    static std::atomic<unsigned> counter{0};
    thread_local std::minstd_rand random(std::random_device{}());
    std::string base = FileNameOf(target);
    // Keep the temporary name within NAME_MAX whatever the target's length.
    if (base.size() > 200) base.resize(200);
    return ContainingFolder(target) + "." + base + std::string(kTemporaryMark) +
           std::to_string(getpid()) + "-" + std::to_string(counter++) + "-" +
           std::to_string(random() ^ attempt);
}

// The writer's process ID in a temporary name, or 0 for any other name.
pid_t WriterOf(const std::string& name) {
    if (name.size() < 2 || name[0] != '.') return 0;
    const std::size_t mark = name.rfind(kTemporaryMark);
    if (mark == std::string::npos || mark < 1) return 0;
    // PID-COUNTER-RANDOM, all digits.
    const std::string_view rest = std::string_view(name).substr(mark + kTemporaryMark.size());
    long long pid = 0;
    int dashes = 0;
    bool digit = false;
    for (const char c : rest) {
        if (c == '-') {
            if (!digit) return 0;
            ++dashes;
            digit = false;
        } else if (c >= '0' && c <= '9') {
            if (dashes == 0) {
                pid = pid * 10 + (c - '0');
                if (pid > std::numeric_limits<pid_t>::max()) return 0;
            }
            digit = true;
        } else {
            return 0;
        }
    }
    if (dashes != 2 || !digit || pid <= 0) return 0;
    return static_cast<pid_t>(pid);
}

// Each folder is swept once a run: its dead writers do not come back.
void SweepOnce(const std::string& folder) {
    static std::mutex mutex;
    static std::set<std::string> swept;
    const std::lock_guard lock(mutex);
    if (!swept.insert(folder).second) return;
    RemoveStaleTemporaries(folder);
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

// What stands at the target before the write.
struct Target {
    std::string path;       // the file to replace: a followed link's file, else the path
    bool present = false;   // anything stands at the name
    bool existing = false;  // a file to replace stands there
    struct stat info {};
};

// Fills the new file: the old one's group and mode where asked, the bytes, the flush.
Status Fill(int fd, const std::string& path, Pieces bytes, const Target& target,
            const AtomicWriteOptions& options) {
    if (target.existing && options.keepPermissions) {
        // Root keeps the owner as well; anyone else can give only a group they belong to,
        // and otherwise the file keeps the user's own group, as any new file has.
        const bool root = geteuid() == 0;
        const uid_t owner = root ? target.info.st_uid : static_cast<uid_t>(-1);
        [[maybe_unused]] const int ignored = fchown(fd, owner, target.info.st_gid);
        // After the owner, whose change would clear the set-ID bits.
        if (fchmod(fd, target.info.st_mode & 07777) != 0) {
            return {ErrorCode::WriteFailed, path, Translate("Files", "cannot set its permissions"),
                    SystemErrorText(errno)};
        }
    }
    int error = 0;
    if (!WriteAll(fd, bytes, error)) {
        return {ErrorCode::WriteFailed, path, Translate("Files", "cannot write it"),
                SystemErrorText(error)};
    }
    if (options.sync && fsync(fd) != 0) {
        return {ErrorCode::WriteFailed, path, Translate("Files", "cannot flush it to disk"),
                SystemErrorText(errno)};
    }
    return {};
}

Status Taken(const std::string& path) {
    return {ErrorCode::Exists, path, Translate("Files", "it exists; kept as it is")};
}

// Moves the whole file from `temporary` to the target's name: over what stands there, or,
// without options.replace, only where nothing does. On failure the temporary name is gone.
Status Publish(const std::string& temporary, const std::string& path, const Target& target,
               const AtomicWriteOptions& options) {
    if (options.replace) {
        if (rename(temporary.c_str(), target.path.c_str()) == 0) return {};
        const int error = errno;
        unlink(temporary.c_str());
        return {ErrorCode::WriteFailed, path, Translate("Files", "cannot replace it"),
                SystemErrorText(error)};
    }
    // link fails on any name that stands there, and the temporary name goes either way.
    const int rc = link(temporary.c_str(), target.path.c_str());
    const int error = errno;
    unlink(temporary.c_str());
    if (rc == 0) return {};
    if (error == EEXIST) return Taken(path);
    return {ErrorCode::WriteFailed, path, Translate("Files", "cannot write it"),
            SystemErrorText(error)};
}

#ifdef O_TMPFILE
// Gives the unnamed file a name. Fails with errno set.
bool LinkUnnamed(int fd, const std::string& name) {
    // Naming the descriptor through /proc needs no privilege, unlike AT_EMPTY_PATH.
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        return true;
    }
    if (errno == EEXIST) return false;
    return linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0;
}

// Writes through an unnamed file in the target's folder, which gets a name only once whole,
// so that a writer killed on the way leaves nothing. Returns nothing, having left nothing
// behind, when the system or the file system cannot do it, so that the caller goes the named
// way.
std::optional<Status> WriteUnnamed(const std::string& path, Pieces bytes, const Target& target,
                                   const AtomicWriteOptions& options) {
    const std::string folder = ParentFolder(target.path);
    const int fd = open(folder.c_str(), O_WRONLY | O_TMPFILE | O_CLOEXEC, 0666);
    if (fd < 0) return std::nullopt;
    if (Status filled = Fill(fd, path, bytes, target, options); !filled) {
        close(fd);
        return filled;
    }
    std::optional<Status> result;
    if (!target.present) {
        // Nothing there: the final name at once.
        if (LinkUnnamed(fd, target.path)) {
            result = Status();
        } else if (errno == EEXIST && !options.replace) {
            result = Taken(path);
        }
    }
    if (!result) {
        // A rename is the only way over a name that stands: the temporary name lives from the
        // link to the rename, the short moment a dead writer can leave it.
        for (unsigned attempt = 0; attempt < 100 && !result; ++attempt) {
            const std::string temporary = TemporaryName(target.path, attempt);
            if (LinkUnnamed(fd, temporary)) {
                result = Publish(temporary, path, target, options);
            } else if (errno != EEXIST) {
                break;
            }
        }
    }
    if (!result) {
        close(fd);
        return std::nullopt;
    }
    if (close(fd) != 0 && result->ok()) {
        return Status(ErrorCode::WriteFailed, path, Translate("Files", "cannot write it"),
                      SystemErrorText(errno));
    }
    return result;
}
#endif

// Truncates the existing file and fills it through the same inode.
Status WriteInPlace(const std::string& path, Pieces bytes, const Target& target,
                    const AtomicWriteOptions& options) {
    const int fd = open(target.path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        return {ErrorCode::OpenFailed, path, Translate("Files", "cannot write it"),
                SystemErrorText(errno)};
    }
    AtomicWriteOptions plain = options;
    plain.keepPermissions = false;
    Status filled = Fill(fd, path, bytes, target, plain);
    if (close(fd) != 0 && filled.ok()) {
        filled = {ErrorCode::WriteFailed, path, Translate("Files", "cannot write it"),
                  SystemErrorText(errno)};
    }
    return filled;
}

}  // namespace

bool IsTemporaryName(const std::string& name) { return WriterOf(name) != 0; }

std::size_t RemoveStaleTemporaries(const std::string& folder) {
    const std::string name = folder.empty() ? "." : folder;
    DIR* dir = opendir(name.c_str());
    if (!dir) return 0;
    const std::string prefix = name.back() == '/' ? name : name + "/";
    std::size_t removed = 0;
    const pid_t self = getpid();
    while (const dirent* item = readdir(dir)) {
        const pid_t writer = WriterOf(item->d_name);
        if (writer == 0 || writer == self || ProcessIsRunning(writer)) continue;
        const std::string path = prefix + item->d_name;
        struct stat info {};
        if (lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && unlink(path.c_str()) == 0) {
            ++removed;
        }
    }
    closedir(dir);
    return removed;
}

Status WriteFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes,
                           const AtomicWriteOptions& options) {
    const std::span<const std::uint8_t> whole[] = {bytes};
    return WritePiecesAtomically(path, whole, options);
}

#ifdef O_TMPFILE
// The unnamed file linked to a name where nothing stood a moment ago: no look at the name
// first, and no rename. Nothing when a name stands there after all, or the file system cannot
// make unnamed files, so that the caller goes the usual way; a failure to write otherwise.
std::optional<Status> WriteWhereAbsent(const std::string& path, Pieces bytes,
                                       const AtomicWriteOptions& options) {
    const std::string folder = ParentFolder(path);
    const int fd = open(folder.c_str(), O_WRONLY | O_TMPFILE | O_CLOEXEC, 0666);
    if (fd < 0) return std::nullopt;
    Status filled = Fill(fd, path, bytes, Target{}, options);
    if (filled && !LinkUnnamed(fd, path)) {
        close(fd);
        return std::nullopt;
    }
    if (close(fd) != 0 && filled.ok()) {
        filled = {ErrorCode::WriteFailed, path, Translate("Files", "cannot write it"),
                  SystemErrorText(errno)};
    }
    return filled;
}
#endif

Status WritePiecesAtomically(const std::string& path, Pieces bytes,
                             const AtomicWriteOptions& options) {
#ifdef O_TMPFILE
    if (options.expectAbsent && options.allowUnnamed && !options.inPlace) {
        if (std::optional<Status> written = WriteWhereAbsent(path, bytes, options)) {
            if (written->ok() && options.sync) SyncFolder(ParentFolder(path));
            return *written;
        }
    }
#endif
    Target target;
    target.path = path;
    if (lstat(path.c_str(), &target.info) == 0) {
        target.present = true;
        if (!options.replace) return Taken(path);
        if (S_ISLNK(target.info.st_mode) && options.followLink) {
            // Replacing the link itself would cut it loose from the file it names.
            char* resolved = realpath(path.c_str(), nullptr);
            if (resolved) {
                target.path = resolved;
                std::free(resolved);
            }
            target.existing = stat(target.path.c_str(), &target.info) == 0;
            target.present = target.existing || lstat(target.path.c_str(), &target.info) == 0;
        } else {
            target.existing = !S_ISLNK(target.info.st_mode);
        }
        if (target.existing && !S_ISREG(target.info.st_mode)) {
            return {ErrorCode::NotAFile, path, Translate("Files", "it is not a file")};
        }
    }
    if (target.existing && options.guardTarget) {
        if (access(target.path.c_str(), W_OK) != 0) {
            return {ErrorCode::OpenFailed, path, Translate("Files", "you may not write it"),
                    SystemErrorText(errno)};
        }
        if (target.info.st_nlink > 1) {
            return {ErrorCode::WriteFailed, path,
                    FillIn(Translate("Files",
                                     "it has %1 hard links, and replacing it would leave "
                                     "the others with the old content; save it under "
                                     "another name"),
                           {std::to_string(target.info.st_nlink)})};
        }
    }
    if (target.existing && options.inPlace) return WriteInPlace(path, bytes, target, options);
    SweepOnce(ParentFolder(target.path));

#ifdef O_TMPFILE
    if (options.allowUnnamed) {
        if (std::optional<Status> written = WriteUnnamed(path, bytes, target, options)) {
            if (written->ok() && options.sync) SyncFolder(ParentFolder(target.path));
            return *written;
        }
    }
#endif

    std::string temporary;
    int fd = -1;
    for (unsigned attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temporary = TemporaryName(target.path, attempt);
        // 0666 lets the umask decide, as for any file the user creates.
        fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        return {
            ErrorCode::OpenFailed, path,
            FillIn(Translate("Files", "cannot create a file in %1"), {ParentFolder(target.path)}),
            SystemErrorText(errno)};
    }
    Status filled = Fill(fd, path, bytes, target, options);
    if (close(fd) != 0 && filled.ok()) {
        filled = {ErrorCode::WriteFailed, path, Translate("Files", "cannot write it"),
                  SystemErrorText(errno)};
    }
    if (!filled) {
        unlink(temporary.c_str());
        return filled;
    }
    if (Status published = Publish(temporary, path, target, options); !published) {
        return published;
    }
    // The new name is in place; flushing the folder makes the rename itself durable. A
    // folder that cannot be flushed does not undo a save that has already happened.
    if (options.sync) SyncFolder(ParentFolder(target.path));
    return {};
}

Result<StagedFile> StageFile(const std::string& path, std::span<const std::uint8_t> bytes,
                             const AtomicWriteOptions& options) {
    SweepOnce(ParentFolder(path));
    StagedFile staged;
    staged.target = path;
    int fd = -1;
    for (unsigned attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        staged.temporary = TemporaryName(path, attempt);
        fd = open(staged.temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        return Status{
            ErrorCode::OpenFailed, path,
            FillIn(Translate("Files", "cannot create a file in %1"), {ParentFolder(path)}),
            SystemErrorText(errno)};
    }
    const std::span<const std::uint8_t> whole[] = {bytes};
    Status filled = Fill(fd, path, whole, Target{}, options);
    if (close(fd) != 0 && filled.ok()) {
        filled = {ErrorCode::WriteFailed, path, Translate("Files", "cannot write it"),
                  SystemErrorText(errno)};
    }
    if (!filled) {
        unlink(staged.temporary.c_str());
        return filled;
    }
    return staged;
}

Status PublishStaged(const StagedFile& staged) {
    if (rename(staged.temporary.c_str(), staged.target.c_str()) == 0) return {};
    const int error = errno;
    unlink(staged.temporary.c_str());
    return {ErrorCode::WriteFailed, staged.target, Translate("Files", "cannot replace it"),
            SystemErrorText(error)};
}

void DiscardStaged(const StagedFile& staged) { unlink(staged.temporary.c_str()); }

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
    if (fd < 0)
        return {ErrorCode::OpenFailed, name, Translate("Files", "cannot open the folder"),
                SystemErrorText(errno)};
#ifdef __linux__
    const int rc = syncfs(fd);
#else
    sync();
    const int rc = fsync(fd);
#endif
    const int error = errno;
    close(fd);
    if (rc != 0)
        return {ErrorCode::WriteFailed, name, Translate("Files", "cannot flush it to disk"),
                SystemErrorText(error)};
    return {};
}

}  // namespace skn
