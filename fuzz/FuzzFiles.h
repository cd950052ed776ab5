#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz/FuzzSupport.h"

// The files of targets that work on real files. Making and removing a file costs several times
// what writing over one does, and std::filesystem's removal looks at every name twice, so a
// target keeps one folder for the whole run, writes its fixture files over the ones of the
// input before and removes only what that input left.

namespace skn::fuzz {

// Removes the name in the folder open as `dir`, a folder with everything in it. A name that is
// not there is no error.
inline void RemoveAt(int dir, const char* name);

// The names in the folder open as `dir`, each with whether it is a folder, read through that
// descriptor from its start: two system calls where opendir takes seven.
inline std::vector<std::pair<std::string, bool>> ListFolder(int dir) {
    Require(::lseek(dir, 0, SEEK_SET) == 0);
    std::vector<std::pair<std::string, bool>> names;
    alignas(8) static thread_local char buffer[32768];
    for (;;) {
        const long got = ::syscall(SYS_getdents64, dir, buffer, sizeof buffer);
        Require(got >= 0);
        if (got == 0) return names;
        for (long at = 0; at < got;) {
            // struct linux_dirent64: inode, offset, record length, type, name.
            const char* record = buffer + at;
            unsigned short length = 0;
            std::memcpy(&length, record + 16, sizeof length);
            const unsigned char type = static_cast<unsigned char>(record[18]);
            const std::string_view name(record + 19);
            at += length;
            if (name == "." || name == "..") continue;
            bool folder = type == DT_DIR;
            if (type == DT_UNKNOWN) {
                struct stat info {};
                folder = ::fstatat(dir, record + 19, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                         S_ISDIR(info.st_mode);
            }
            names.emplace_back(name, folder);
        }
    }
}

// Removes everything in the folder open as `dir`.
inline void EmptyFolder(int dir) {
    for (const auto& entry : ListFolder(dir)) RemoveAt(dir, entry.first.c_str());
}

inline void RemoveAt(int dir, const char* name) {
    if (::unlinkat(dir, name, 0) == 0 || errno == ENOENT) return;
    Require(errno == EISDIR);
    const int inner = ::openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    Require(inner >= 0);
    EmptyFolder(inner);
    ::close(inner);
    Require(::unlinkat(dir, name, AT_REMOVEDIR) == 0);
}

// Removes everything in the folder open as `dir` whose name `keep` does not accept; `keep` is
// given the name and whether it is a folder (a folder kept is emptied). Links are removed, never
// followed.
template <typename Keep>
void ClearFolder(int dir, const Keep& keep) {
    for (const auto& [name, folder] : ListFolder(dir)) {
        if (!keep(std::string_view(name), folder)) {
            RemoveAt(dir, name.c_str());
        } else if (folder) {
            const int inner =
                ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            Require(inner >= 0);
            EmptyFolder(inner);
            ::close(inner);
        }
    }
}

// Makes the file at name in the folder open as `dir` hold exactly `bytes`, mode 0600, writing
// over a regular file there (which ClearFolder kept) or making one. Nothing happens at a name
// that the file system refuses.
inline void PutFile(int dir, const char* name, std::string_view bytes) {
    const int fd = ::openat(dir, name, O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return;
    // Only what differs from a fresh file is set: each call costs as much as the write.
    struct stat info {};
    Require(::fstat(fd, &info) == 0);
    if ((info.st_mode & 07777) != 0600) Require(::fchmod(fd, 0600) == 0);
    Require(::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()));
    if (info.st_size > static_cast<off_t>(bytes.size())) {
        Require(::ftruncate(fd, static_cast<off_t>(bytes.size())) == 0);
    }
    ::close(fd);
}

// A private folder under TMPDIR for the whole run, open as fd(); removed at exit.
class ScratchFolder {
  public:
    explicit ScratchFolder(const char* tag) {
        const char* temp = std::getenv("TMPDIR");
        path_ = std::string(temp && *temp ? temp : "/tmp") + "/skn-fuzz-" + tag + "-XXXXXX";
        Require(::mkdtemp(path_.data()) != nullptr);
        fd_ = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        Require(fd_ >= 0);
    }
    ~ScratchFolder() {
        EmptyFolder(fd_);
        ::close(fd_);
        ::rmdir(path_.c_str());
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& path() const { return path_; }
    int fd() const { return fd_; }

  private:
    std::string path_;
    int fd_ = -1;
};

}  // namespace skn::fuzz
