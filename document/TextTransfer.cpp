#include "document/TextTransfer.h"

#include <algorithm>
#include <string_view>

#include "core/CodePage.h"
#include "core/Translation.h"
#include "core/Utf8.h"

namespace skn {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::string_view View(const ByteBuffer& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace

std::optional<std::string> TextForOtherPrograms(const ByteBuffer& bytes) {
    const std::string_view text = View(bytes);
    if (FirstNonAscii(text) < text.size() && IsValidUtf8(text)) return std::nullopt;
    const std::string stored(text);
    std::string utf8 = ToCharacterView(stored);
    // A character without a mapping shows as U+FFFD, which would not give the bytes back.
    const Result<std::string> back = FromCharacterView(utf8);
    if (!back || back.value() != stored) return std::nullopt;
    return utf8;
}

Result<ByteBuffer> TextFromOtherPrograms(const ByteBuffer& utf8) {
    std::string_view text = View(utf8);
    if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
    Result<std::string> bytes = FromCharacterView(std::string(text));
    if (!bytes) {
        // Name the line of the first character refused: the text up to it encodes, so the
        // line is the count of line feeds before the first line that does not.
        std::size_t line = 1;
        std::size_t start = 0;
        while (start < text.size()) {
            const std::size_t end = std::min(text.find('\n', start), text.size());
            if (!FromCharacterView(std::string(text.substr(start, end - start)))) break;
            start = end + 1;
            ++line;
        }
        return bytes.status().Within(
            FillIn(Translate("TextEdit", "line %1"), {std::to_string(line)}));
    }
    return ByteBuffer(bytes.value().begin(), bytes.value().end());
}

}  // namespace skn
