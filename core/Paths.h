#pragma once

#include <cstdint>
#include <string>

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

// The n-th (1-based) field of text split at delimiter; "" when n is beyond the fields, below
// 1, or the delimiter is empty (only its first character is used otherwise).
std::string GetFilterToken(const std::string& text, const std::string& delimiter, std::int32_t n);

}  // namespace skn
