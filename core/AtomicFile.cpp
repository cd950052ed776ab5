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
#include <vector>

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

// The old file's group and mode on the new one, where asked.
Status KeepPermissions(int fd, const std::string& path, const Target& target,
                       const AtomicWriteOptions& options) {
    if (!target.existing || !options.keepPermissions) return {};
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
    return {};
}

// Fills the new file: the old one's group and mode where asked, the bytes, the flush.
Status Fill(int fd, const std::string& path, Pieces bytes, const Target& target,
            const AtomicWriteOptions& options) {
    if (Status kept = KeepPermissions(fd, path, target, options); !kept) return kept;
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
    // Naming the descriptor itself spares the look-up of its /proc name, a tenth of the cost
    // of a small file; before Linux 6.10 it needs a privilege that most users lack, and /proc
    // none. Where it was refused and /proc then worked, /proc alone is tried from then on.
    static std::atomic<bool> throughProc{false};
    const bool direct = !throughProc.load(std::memory_order_relaxed);
    if (direct) {
        if (linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0) return true;
        if (errno == EEXIST) return false;
    }
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) != 0) {
        return false;
    }
    if (direct) throughProc.store(true, std::memory_order_relaxed);
    return true;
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

namespace {

// What stands at the target, looked at by the options' rules; fails where the write must not
// go on.
Result<Target> LookAt(const std::string& path, const AtomicWriteOptions& options) {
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
            return Status{ErrorCode::NotAFile, path, Translate("Files", "it is not a file")};
        }
    }
    if (target.existing && options.guardTarget) {
        if (access(target.path.c_str(), W_OK) != 0) {
            return Status{ErrorCode::OpenFailed, path, Translate("Files", "you may not write it"),
                          SystemErrorText(errno)};
        }
        if (target.info.st_nlink > 1) {
            return Status{ErrorCode::WriteFailed, path,
                          FillIn(Translate("Files",
                                           "it has %1 hard links, and replacing it would leave "
                                           "the others with the old content; save it under "
                                           "another name"),
                                 {std::to_string(target.info.st_nlink)})};
        }
    }
    return target;
}

// A new file under a temporary name beside the target (O_EXCL), or -1 with errno set.
int OpenTemporary(const std::string& target, std::string& temporary) {
    int fd = -1;
    for (unsigned attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temporary = TemporaryName(target, attempt);
        // 0666 lets the umask decide, as for any file the user creates.
        fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    return fd;
}

Status CannotCreate(const std::string& path, const std::string& folder, int error) {
    return {ErrorCode::OpenFailed, path,
            FillIn(Translate("Files", "cannot create a file in %1"), {folder}),
            SystemErrorText(error)};
}

Status CannotWrite(const std::string& path, int error) {
    return {ErrorCode::WriteFailed, path, Translate("Files", "cannot write it"),
            SystemErrorText(error)};
}

}  // namespace

struct AtomicWriter::State {
    std::string path;  // as the caller named it, for messages
    Target target;
    AtomicWriteOptions options;
    int fd = -1;
    bool unnamed = false;   // an O_TMPFILE, which vanishes with its descriptor
    std::string temporary;  // the named file's name otherwise
    bool committed = false;
};

AtomicWriter::AtomicWriter(std::unique_ptr<State> state) : state_(std::move(state)) {}

AtomicWriter::~AtomicWriter() { Discard(); }

Result<std::unique_ptr<AtomicWriter>> AtomicWriter::Open(const std::string& path,
                                                         const AtomicWriteOptions& options) {
    Result<Target> looked = LookAt(path, options);
    if (!looked) return looked.status();
    auto state = std::make_unique<State>();
    state->path = path;
    state->target = std::move(looked).value();
    state->options = options;
    const std::string folder = ParentFolder(state->target.path);
    SweepOnce(folder);
#ifdef O_TMPFILE
    if (options.allowUnnamed) {
        state->fd = open(folder.c_str(), O_WRONLY | O_TMPFILE | O_CLOEXEC, 0666);
        state->unnamed = state->fd >= 0;
    }
#endif
    if (state->fd < 0) {
        state->fd = OpenTemporary(state->target.path, state->temporary);
        if (state->fd < 0) return CannotCreate(path, folder, errno);
    }
    std::unique_ptr<AtomicWriter> writer(new AtomicWriter(std::move(state)));
    if (Status kept = KeepPermissions(writer->state_->fd, path, writer->state_->target, options);
        !kept) {
        return kept;
    }
    return writer;
}

Status AtomicWriter::Write(Pieces pieces) {
    int error = 0;
    if (state_->fd < 0) return CannotWrite(state_->path, EBADF);
    if (!WriteAll(state_->fd, pieces, error)) return CannotWrite(state_->path, error);
    return {};
}

Status AtomicWriter::Skip(std::uint64_t count) {
    if (state_->fd < 0) return CannotWrite(state_->path, EBADF);
    // Past what an offset can say, the file could never hold the gap.
    if (count > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) {
        return CannotWrite(state_->path, EFBIG);
    }
    if (lseek(state_->fd, static_cast<off_t>(count), SEEK_CUR) < 0) {
        return CannotWrite(state_->path, errno);
    }
    return {};
}

Status AtomicWriter::WriteAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    if (state_->fd < 0) return CannotWrite(state_->path, EBADF);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = pwrite(state_->fd, bytes.data() + done, bytes.size() - done,
                                 static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return CannotWrite(state_->path, n < 0 ? errno : ENOSPC);
        done += static_cast<std::size_t>(n);
    }
    return {};
}

namespace {

#ifdef O_TMPFILE
// Copies the unnamed file into a named one beside the target, for a system where the unnamed
// file cannot be given a name. -1 with errno set on failure, nothing then left.
int CopyToNamed(int from, const std::string& target, std::string& temporary) {
    const int to = OpenTemporary(target, temporary);
    if (to < 0) return -1;
    struct stat info {};
    // Should the mode not go over, the file has the umask's, as any new file.
    [[maybe_unused]] const int mode =
        fstat(from, &info) == 0 ? fchmod(to, info.st_mode & 07777) : 0;
    const auto copied = [&] {
        std::vector<std::uint8_t> buffer(1 << 20);
        off_t at = 0;
        for (;;) {
            const ssize_t n = pread(from, buffer.data(), buffer.size(), at);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return n == 0;
            std::size_t done = 0;
            while (done < static_cast<std::size_t>(n)) {
                const ssize_t w =
                    write(to, buffer.data() + done, static_cast<std::size_t>(n) - done);
                if (w < 0 && errno == EINTR) continue;
                if (w <= 0) {
                    if (w == 0) errno = ENOSPC;
                    return false;
                }
                done += static_cast<std::size_t>(w);
            }
            at += n;
        }
    };
    if (copied()) return to;
    const int error = errno;
    close(to);
    unlink(temporary.c_str());
    errno = error;
    return -1;
}
#endif

}  // namespace

Status AtomicWriter::Commit() {
    State& s = *state_;
    if (s.fd < 0 || s.committed) return CannotWrite(s.path, EBADF);
    const std::string folder = ParentFolder(s.target.path);
    if (s.options.sync && fsync(s.fd) != 0) {
        const Status failed{ErrorCode::WriteFailed, s.path,
                            Translate("Files", "cannot flush it to disk"), SystemErrorText(errno)};
        Discard();
        return failed;
    }
    std::optional<Status> result;
#ifdef O_TMPFILE
    if (s.unnamed) {
        if (!s.target.present) {
            // Nothing there: the final name at once.
            if (LinkUnnamed(s.fd, s.target.path)) {
                result = Status();
            } else if (errno == EEXIST && !s.options.replace) {
                result = Taken(s.path);
            }
        }
        // A rename is the only way over a name that stands: the temporary name lives from
        // the link to the rename, the short moment a dead writer can leave it.
        for (unsigned attempt = 0; attempt < 100 && !result; ++attempt) {
            const std::string temporary = TemporaryName(s.target.path, attempt);
            if (LinkUnnamed(s.fd, temporary)) {
                result = Publish(temporary, s.path, s.target, s.options);
            } else if (errno != EEXIST) {
                break;
            }
        }
        if (!result) {
            // The unnamed file cannot get a name here: its bytes go to a named one.
            const int copy = CopyToNamed(s.fd, s.target.path, s.temporary);
            const int error = errno;
            close(s.fd);
            s.fd = copy;
            s.unnamed = false;
            if (copy < 0) {
                s.temporary.clear();
                return CannotCreate(s.path, folder, error);
            }
            if (s.options.sync && fsync(s.fd) != 0) {
                const Status failed{ErrorCode::WriteFailed, s.path,
                                    Translate("Files", "cannot flush it to disk"),
                                    SystemErrorText(errno)};
                Discard();
                return failed;
            }
        }
    }
#endif
    if (!result) {
        const int rc = close(s.fd);
        s.fd = -1;
        if (rc != 0) {
            const Status failed = CannotWrite(s.path, errno);
            Discard();
            return failed;
        }
        result = Publish(s.temporary, s.path, s.target, s.options);
        s.temporary.clear();
    } else {
        const int rc = close(s.fd);
        s.fd = -1;
        if (rc != 0 && result->ok()) result = CannotWrite(s.path, errno);
    }
    s.committed = true;
    // The new name is in place; flushing the folder makes it durable. A folder that cannot
    // be flushed does not undo a save that has already happened.
    if (result->ok() && s.options.sync) SyncFolder(folder);
    return *result;
}

void AtomicWriter::Discard() {
    if (!state_) return;
    if (state_->fd >= 0) close(state_->fd);
    state_->fd = -1;
    if (!state_->temporary.empty()) unlink(state_->temporary.c_str());
    state_->temporary.clear();
}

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
    if (options.inPlace) {
        Result<Target> target = LookAt(path, options);
        if (!target) return target.status();
        if (target.value().existing) return WriteInPlace(path, bytes, target.value(), options);
    }
    Result<std::unique_ptr<AtomicWriter>> writer = AtomicWriter::Open(path, options);
    if (!writer) return writer.status();
    if (Status written = writer.value()->Write(bytes); !written) return written;
    return writer.value()->Commit();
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
