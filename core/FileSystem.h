#pragma once

#include <string>

namespace skn {

// True when the path, taken as a pattern ('*' and '?' in its last component), matches at
// least one plain file: not a folder and not hidden (a name starting with '.'). Every error
// counts as false.
bool FileExists(const std::string& path);

// The folder that holds the running program, with no trailing separator.
std::string ProgramFolder();

}  // namespace skn
