/*
 * Splits paths purely as text and makes names fit for a message line or a length limit. The path
 * functions look for the style's last separator and keep the text on one side of it, so the disk
 * is never consulted and "." or ".." is not resolved. EscapedForLine gathers its output in a
 * StackChunk, and QuotedEntryName builds on it. FitFileName measures in bytes, not characters.
 */
#include "core/Paths.h"

#include "core/CodePage.h"
#include "core/StackChunk.h"

namespace skn {

char PathSeparator(PathStyle style) { return style == PathStyle::Windows ? '\\' : '/'; }

std::string FileNameOf(const std::string& path, PathStyle style) {
    const auto cut = path.rfind(PathSeparator(style));
    // A path that ends in a separator gives "", since substr accepts a start equal to the size.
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
    // A cut at 0 keeps the separator: "/a" gives "/", while "/a/b" gives "/a".
    return path.substr(0, cut == 0 ? 1 : cut);
}

std::string EscapedForLine(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string escaped;
    escaped.reserve(text.size());
    StackChunk chunk;
    char* out = chunk.begin();
    for (const char ch : text) {
        // The cases below write without checking, so a longer escape would need a larger number
        // here.
        out = chunk.Room(out, 4, escaped);  // a byte takes at most four ("\xNN")
        // Where char is signed, bytes from 0x80 up would be negative and pass the test for control
        // characters.
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '\n':
                *out++ = '\\';
                *out++ = 'n';
                break;
            case '\t':
                *out++ = '\\';
                *out++ = 't';
                break;
            case '\r':
                *out++ = '\\';
                *out++ = 'r';
                break;
            case '\\':
                *out++ = '\\';
                *out++ = '\\';
                break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    *out++ = '\\';
                    *out++ = 'x';
                    *out++ = kHex[c >> 4];
                    *out++ = kHex[c & 0x0F];
                } else {
                    *out++ = ch;
                }
        }
    }
    // Without this the text since the last full buffer would be lost.
    chunk.Finish(out, escaped);
    return escaped;
}

std::string QuotedEntryName(const std::string& nameBytes) {
    return "\"" + EscapedForLine(ToCharacterView(nameBytes)) + "\"";
}

std::string FitFileName(const std::string& head, const std::string& tail, std::size_t maxBytes) {
    if (head.size() + tail.size() <= maxBytes) return head + tail;
    if (tail.size() >= maxBytes) return tail;
    // The extension says what the file is; the end of a long name says least.
    std::string extension;
    std::string stem = head;
    // The strict comparison leaves at least one byte for the stem, and dot > 0 keeps a name like
    // ".profile" from being all extension.
    if (const std::size_t dot = head.rfind('.'); dot != std::string::npos && dot > 0 &&
                                                 head.size() - dot <= 16 &&
                                                 head.size() - dot + tail.size() < maxBytes) {
        extension = head.substr(dot);
        stem = head.substr(0, dot);
    }
    // Cannot wrap below zero, given the checks above. For "abcdefgh.txt" + ".tmp" in 12 bytes, 12
    // - 4 - 4 keeps "abcd", giving "abcd.txt.tmp".
    std::size_t keep = maxBytes - tail.size() - extension.size();
    if (keep > stem.size()) keep = stem.size();
    // Back to the start of a character: continuation bytes are 10xxxxxx.
    while (keep > 0 && keep < stem.size() &&
           (static_cast<unsigned char>(stem[keep]) & 0xC0) == 0x80) {
        --keep;
    }
    return stem.substr(0, keep) + extension + tail;
}

}  // namespace skn
