/*
 * Answers questions about paths and processes from the system's present state, and changes nothing
 * in the file system. Comparisons of files rest on the device and inode numbers that IdentityOf
 * reads, not on spelling, so different paths and links to one file agree. An answer holds only for
 * the moment of the call, since another process may change the path right after it.
 */
#include "core/FileSystem.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <limits>

#include "core/Paths.h"
#include "core/Translation.h"

namespace skn {

namespace {

// '*' and '?' only, as a directory search takes them; '[' is an ordinary character.
bool MatchesPattern(const char* pattern, const char* name) {
    // star is the last '*' passed and resume the place up to which it covers the name. On a
    // mismatch that '*' takes one more character and matching restarts behind it. With "*ab" and
    // "aab", 'a' fits, then 'b' fails on the second 'a'; resume moves there and "ab" fits.
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*name) {
        // A '*' is a wildcard even where the name holds a '*' of its own.
        if (*pattern == '*') {
            star = pattern++;
            resume = name;
        } else if (*pattern == '?' || *pattern == *name) {
            ++pattern;
            ++name;
        } else if (star) {
            pattern = star + 1;
            name = ++resume;
        } else {
            return false;
        }
    }
    while (*pattern == '*') ++pattern;
    // The name is used up here, so the pattern fits only if nothing but stars was left of it.
    return *pattern == '\0';
}

// stat follows links, so a link to a regular file counts and a dangling one does not.
bool IsPlainFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

bool FileExists(const std::string& path, ExistsRule rule) {
    if (path.empty()) return false;
    const std::string name = FileNameOf(path);
    if (name.empty()) return false;
    if (rule == ExistsRule::Literal) return IsPlainFile(path);
    // The folder is put directly before each name found, so its text has to end in a separator; a
    // bare name is searched for in "./".
    std::string folder = ContainingFolder(path);
    if (folder.empty()) folder = "./";
    // Without wildcards one stat is enough, but the rule for hidden names still holds: ".rc" is
    // not found even when it exists.
    if (name.find_first_of("*?") == std::string::npos) {
        return name[0] != '.' && IsPlainFile(path);
    }
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return false;
    bool found = false;
    while (const dirent* item = ::readdir(dir)) {
        // A leading dot marks a hidden file.
        if (item->d_name[0] == '.') continue;
        if (!MatchesPattern(name.c_str(), item->d_name)) continue;
        // The pattern may also fit a folder, so the search goes on until a match is a plain file.
        if (IsPlainFile(folder + item->d_name)) {
            found = true;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

std::optional<FileIdentity> IdentityOf(const std::string& path, bool followLink) {
    struct stat st {};
    if ((followLink ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0) {
        return std::nullopt;
    }
    FileIdentity identity;
    identity.device = static_cast<std::uint64_t>(st.st_dev);
    identity.inode = static_cast<std::uint64_t>(st.st_ino);
    identity.size = static_cast<std::int64_t>(st.st_size);
    // Widened to 64 bits before multiplying: 2 s and 5 ns give 2000000005.
    identity.modifiedNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 +
                          static_cast<std::int64_t>(st.st_mtim.tv_nsec);
    return identity;
}

Status RefuseOwnInput(const std::string& target, const std::optional<FileIdentity>& input) {
    // An input without an identity cannot be matched with anything, so nothing is refused.
    if (!input) return {};
    // The name itself, and the file a link there names: a writer that follows the link would
    // write over the input, and one that replaces the link is refused the same, as cp does.
    for (const bool follow : {false, true}) {
        const std::optional<FileIdentity> there = IdentityOf(target, follow);
        if (there && there->SameFile(*input)) {
            return {ErrorCode::Exists, target,
                    Translate("Files", "it is the package being read; it is not written over")};
        }
    }
    return {};
}

bool IsSameFile(const std::string& first, const std::string& second) {
    const std::optional<FileIdentity> a = IdentityOf(first);
    const std::optional<FileIdentity> b = IdentityOf(second);
    // Both identities must exist first; two missing files do not count as the same.
    return a && b && a->SameFile(*b);
}

bool LiesInFolder(const std::string& file, const std::string& folder) {
    const std::optional<FileIdentity> dir = IdentityOf(folder);
    if (!dir) return false;
    // A link at the file's name counts where it leads; the rest of the path is the system's.
    std::string resolved = file;
    // Follows the links by hand, since the file at the end may not exist yet. readlink fails on a
    // name that is missing or no link, which ends the walk, and the hop limit ends a cycle. A
    // relative target counts from the link's own folder: "../b/y" at "a/x" becomes "a/../b/y".
    for (int hops = 0; hops < 40; ++hops) {
        char target[PATH_MAX];
        // readlink writes no terminating zero, so the text is built from the count it returns.
        const ssize_t n = ::readlink(resolved.c_str(), target, sizeof target - 1);
        if (n <= 0) break;
        const std::string next(target, static_cast<std::size_t>(n));
        resolved = next.front() == '/' ? next : ContainingFolder(resolved) + next;
    }
    // Only the direct parent is compared, so a file in a subfolder gives false.
    const std::optional<FileIdentity> holder = IdentityOf(ParentFolder(resolved));
    return holder && holder->SameFile(*dir);
}

Status RefuseOwnInput(const std::string& target, const std::string& input) {
    return RefuseOwnInput(target, IdentityOf(input));
}

std::size_t FileNameLimit(const std::string& folder) {
    errno = 0;
    // pathconf gives -1 both on an error and where there is no limit; either way 255 is used.
    const long limit = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
    return limit > 0 ? static_cast<std::size_t>(limit) : 255;
}

bool ProcessIsRunning(long pid) {
    // kill takes zero and negative numbers as process groups, and the cast would change a number
    // too large for pid_t, so neither may reach it.
    if (pid <= 0 || pid > std::numeric_limits<pid_t>::max()) return false;
    // Signal 0 delivers nothing and only tests the process; EPERM means that it exists but may not
    // be signalled.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

std::string ProgramFolder() {
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return ".";
    const std::string exe(buffer, static_cast<std::size_t>(n));
    const auto cut = exe.rfind('/');
    // "/app/bin/x" gives "/app/bin". For "/x" the cut is at 0, where substr would give an empty
    // text instead of the root.
    return cut == 0 ? "/" : exe.substr(0, cut);
}

std::string CurrentFolder() {
    std::string buffer(PATH_MAX, '\0');
    if (::getcwd(buffer.data(), buffer.size()) == nullptr) return {};
    // getcwd ends its text with a zero; the unused rest of the buffer is cut off there.
    buffer.resize(std::char_traits<char>::length(buffer.c_str()));
    return buffer;
}

}  // namespace skn
