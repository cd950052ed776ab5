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

std::string GetFilterToken(const std::string& text, const std::string& delimiter, std::int32_t n) {
    if (n < 1 || delimiter.empty()) return {};
    const char d = delimiter[0];
    std::size_t start = 0;
    for (std::int32_t field = 1; field < n; ++field) {
        const auto next = text.find(d, start);
        if (next == std::string::npos) return {};
        start = next + 1;
    }
    const auto end = text.find(d, start);
    return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

}  // namespace skn
