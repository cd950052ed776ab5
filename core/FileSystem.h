#pragma once

#include <string>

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

// The folder that holds the running program, with no trailing separator.
std::string ProgramFolder();

// The process's current folder, with no trailing separator (a root keeps its own); "" when it
// cannot be read (removed meanwhile, or a path too long).
std::string CurrentFolder();

}  // namespace skn
