#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "core/Status.h"

namespace skn {

// How FileExists reads a path. SearchPattern is the Windows directory search: '*' and '?' in
// the last component are wildcards and names starting with '.' count as hidden. Literal takes
// the path as it stands, which is what a POSIX file system means by it.
enum class ExistsRule { Literal, SearchPattern };
#ifdef _WIN32
inline constexpr ExistsRule kNativeExistsRule = ExistsRule::SearchPattern;
#else
inline constexpr ExistsRule kNativeExistsRule = ExistsRule::Literal;
#endif

// True when the path names at least one plain file (not a folder) by the rule. Every error
// counts as false.
bool FileExists(const std::string& path, ExistsRule rule = kNativeExistsRule);

// What tells one file from another and a changed file from the same one unchanged.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedNs = 0;  // modification time, nanoseconds since the epoch

    // The same file, whatever its content: device and inode agree.
    bool SameFile(const FileIdentity& other) const {
        return device == other.device && inode == other.inode;
    }
    bool operator==(const FileIdentity&) const = default;
};

// The identity of what stands at path: the file a symbolic link names with followLink, the
// link itself without. Nothing when nothing stands there or it cannot be examined.
std::optional<FileIdentity> IdentityOf(const std::string& path, bool followLink = true);

// Refuses to write at target when what stands there is the file `input` names, whether as the
// name itself (lstat) or as the file that a link there leads to: writing would destroy the
// input while it is read, as cp refuses two names of the same file. Fails with Exists, naming
// the target; success when they differ or either is missing.
Status RefuseOwnInput(const std::string& target, const std::string& input);

// RefuseOwnInput with the input's identity known already.
Status RefuseOwnInput(const std::string& target, const std::optional<FileIdentity>& input);

// True when both paths lead to one file after links are resolved (device and inode agree);
// false when either is missing.
bool IsSameFile(const std::string& first, const std::string& second);

// True when `file`, after links are resolved, lies directly in `folder` (the folder that holds
// it is `folder` by device and inode), whether or not the file exists yet.
bool LiesInFolder(const std::string& file, const std::string& folder);

// The longest file name, in bytes, that the file system of `folder` takes (NAME_MAX there); 255
// when it cannot be told.
std::size_t FileNameLimit(const std::string& folder);

// True while a process of that ID runs (or exists and belongs to another user).
bool ProcessIsRunning(long pid);

// The folder that holds the running program, with no trailing separator.
std::string ProgramFolder();

// The process's current folder, with no trailing separator (a root keeps its own); "" when it
// cannot be read (removed meanwhile, or a path too long).
std::string CurrentFolder();

}  // namespace skn
