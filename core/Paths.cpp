#include "core/Paths.h"

namespace skn {

char PathSeparator(PathStyle style) { return style == PathStyle::Windows ? '\\' : '/'; }

std::string FileNameOf(const std::string& path, PathStyle style) {
    const auto cut = path.rfind(PathSeparator(style));
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

std::string FolderOf(const std::string& path, PathStyle style) {
    const auto cut = path.rfind(PathSeparator(style));
    return cut == std::string::npos ? path : path.substr(0, cut + 1);
}

std::string ContainingFolder(const std::string& path, PathStyle style) {
    const auto cut = path.rfind(PathSeparator(style));
    return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

std::string ParentFolder(const std::string& path, PathStyle style) {
    const auto cut = path.rfind(PathSeparator(style));
    if (cut == std::string::npos) return ".";
    return path.substr(0, cut == 0 ? 1 : cut);
}

}  // namespace skn
