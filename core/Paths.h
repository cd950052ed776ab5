#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace skn {

// Windows paths split at '\' only; POSIX paths at '/' only. Native is the running system's.
enum class PathStyle { Windows, Posix };
#ifdef _WIN32
inline constexpr PathStyle kNativePathStyle = PathStyle::Windows;
#else
inline constexpr PathStyle kNativePathStyle = PathStyle::Posix;
#endif

// The separator that the style splits at.
char PathSeparator(PathStyle style = kNativePathStyle);

// The text after the last separator; the whole path when it holds none.
std::string FileNameOf(const std::string& path, PathStyle style = kNativePathStyle);

// The text up to and including the last separator; the whole path when it holds none.
std::string FolderOf(const std::string& path, PathStyle style = kNativePathStyle);

// The text up to and including the last separator; "" for a bare name. Unlike FolderOf, this
// is always a folder to put a file name after.
std::string ContainingFolder(const std::string& path, PathStyle style = kNativePathStyle);

// The folder that holds path, to open or sync: ContainingFolder without its trailing
// separator, the separator alone for the root, "." for a bare name.
std::string ParentFolder(const std::string& path, PathStyle style = kNativePathStyle);

// The text with every character that would break a line or a tab-separated column, or steer
// a terminal, written as a C-style escape: "\n", "\t", "\r", "\\" for the backslash itself,
// and "\xHH" (two lower-case hex digits) for every other byte below 0x20 and for 0x7F. Other
// bytes pass unchanged, so a text without these characters is returned as it is.
std::string EscapedForLine(std::string_view text);

// An entry name (package bytes) as messages quote it: its character view, escaped as
// EscapedForLine does, in double quotes.
std::string QuotedEntryName(const std::string& nameBytes);

// The file name `head` + `tail` within maxBytes bytes: whole when it fits, else with `head` cut
// at the start of a UTF-8 character (keeping the extension of head, up to 16 bytes, after the
// cut) so that the whole fits; `tail` is never cut. Never fails; a `tail` alone longer than
// maxBytes is returned as it is.
std::string FitFileName(const std::string& head, const std::string& tail, std::size_t maxBytes);

}  // namespace skn
