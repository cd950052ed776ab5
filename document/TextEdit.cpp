#include "document/TextEdit.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "core/CodePage.h"
#include "document/EntryView.h"
#include "document/Translation.h"

namespace skn {

namespace {

const std::string kReplacementUtf8 = "\xEF\xBF\xBD";

bool HasHighByte(std::string_view bytes) {
    return std::any_of(bytes.begin(), bytes.end(),
                       [](char c) { return static_cast<std::uint8_t>(c) >= 0x80; });
}

bool IsControlByte(std::uint8_t b) {
    return (b < 0x20 && b != '\t' && b != '\r' && b != '\n') || b == 0x7F;
}

void AppendBreak(LineBreak lineBreak, std::string& out) {
    switch (lineBreak) {
        case LineBreak::Lf:
            out += '\n';
            break;
        case LineBreak::CrLf:
            out += "\r\n";
            break;
        case LineBreak::Cr:
            out += '\r';
            break;
        case LineBreak::None:
            break;
    }
}

// The byte after a lead byte is its trail in the code page, even a CR or LF, as the viewer
// and the player read it.
EditableText Split(const ByteBuffer& data, TextEncoding encoding) {
    EditableText text;
    text.encoding = encoding;
    const auto zero = std::find(data.begin(), data.end(), std::uint8_t{0});
    text.tail.assign(zero, data.end());
    const std::string bytes(data.begin(), zero);
    std::size_t lineStart = 0;
    std::size_t i = 0;
    const auto endLine = [&](std::size_t end, LineBreak lineBreak) {
        text.lines.push_back(bytes.substr(lineStart, end - lineStart));
        text.breaks.push_back(lineBreak);
    };
    while (i < bytes.size()) {
        const auto b = static_cast<std::uint8_t>(bytes[i]);
        if (encoding == TextEncoding::CodePage && b >= 0x80) {
            i += 2;
        } else if (b == '\n') {
            endLine(i, LineBreak::Lf);
            lineStart = ++i;
        } else if (b == '\r') {
            const bool pair = i + 1 < bytes.size() && bytes[i + 1] == '\n';
            endLine(i, pair ? LineBreak::CrLf : LineBreak::Cr);
            i += pair ? 2 : 1;
            lineStart = i;
        } else {
            ++i;
        }
    }
    endLine(bytes.size(), LineBreak::None);
    for (std::size_t k = 0; k < text.lines.size(); ++k) {
        if (k != 0) text.utf8 += '\n';
        text.utf8 +=
            encoding == TextEncoding::Utf8 ? text.lines[k] : ToCharacterView(text.lines[k]);
    }
    return text;
}

LineBreak MostFrequentBreak(const std::vector<LineBreak>& breaks) {
    const auto count = [&breaks](LineBreak b) {
        return std::count(breaks.begin(), breaks.end(), b);
    };
    const auto crLf = count(LineBreak::CrLf);
    const auto lf = count(LineBreak::Lf);
    const auto cr = count(LineBreak::Cr);
    if (crLf >= lf && crLf >= cr) return LineBreak::CrLf;
    return lf >= cr ? LineBreak::Lf : LineBreak::Cr;
}

// Lines of the editor's text; a CR LF or lone CR from another source breaks a line too.
std::vector<std::string> EditedLines(const std::string& utf8) {
    std::vector<std::string> lines(1);
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const char c = utf8[i];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n') ++i;
            lines.emplace_back();
        } else {
            lines.back() += c;
        }
    }
    return lines;
}

std::vector<std::string> ShownLines(const EditableText& text) {
    std::vector<std::string> lines(1);
    for (const char c : text.utf8) {
        if (c == '\n') {
            lines.emplace_back();
        } else {
            lines.back() += c;
        }
    }
    return lines;
}

Result<std::string> EncodeLine(const std::string& line, TextEncoding encoding) {
    if (line.find('\0') != std::string::npos) {
        return Status(ErrorCode::Encoding,
                      Translate("TextEdit",
                                "the character U+0000 cannot be stored in a text, it "
                                "would end the text"));
    }
    if (encoding == TextEncoding::Utf8) return line;
    return FromCharacterView(line);
}

}  // namespace

bool IsTextEntry(const SkinEntry& entry) {
    if (entry.damaged()) return false;
    const ViewerKind kind = ViewerFor(ToCharacterView(entry.name));
    if (kind == ViewerKind::Text) return true;
    if (kind != ViewerKind::None) return false;

    const ByteBuffer& data = entry.data;
    const auto zero = std::find(data.begin(), data.end(), std::uint8_t{0});
    if (zero == data.begin()) return false;
    if (std::any_of(zero, data.end(), [](std::uint8_t b) { return b != 0; })) return false;
    const std::string bytes(data.begin(), zero);

    if (IsValidUtf8(bytes)) {
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            const auto b = static_cast<std::uint8_t>(bytes[i]);
            if (IsControlByte(b)) return false;
            // U+0080 to U+009F are C2 80 to C2 9F.
            if (b == 0xC2 && static_cast<std::uint8_t>(bytes[i + 1]) < 0xA0) return false;
        }
        return true;
    }
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<std::uint8_t>(bytes[i]);
        if (b >= 0x80) {
            ++i;
        } else if (IsControlByte(b)) {
            return false;
        }
    }
    // Unmapped pairs and a final lead byte read as U+FFFD, which GBK itself never gives.
    return ToCharacterView(bytes).find(kReplacementUtf8) == std::string::npos;
}

EditableText OpenTextForEditing(const SkinEntry& entry) {
    if (entry.damaged()) return Split({}, TextEncoding::CodePage);
    const ByteBuffer& data = entry.data;
    const auto zero = std::find(data.begin(), data.end(), std::uint8_t{0});
    const std::string bytes(data.begin(), zero);
    const TextEncoding encoding =
        IsValidUtf8(bytes) && HasHighByte(bytes) ? TextEncoding::Utf8 : TextEncoding::CodePage;
    EditableText text = Split(data, encoding);
    text.lineBreak = MostFrequentBreak(text.breaks);
    return text;
}

Result<ByteBuffer> EncodeEditedText(const EditableText& original, const std::string& utf8) {
    if (!IsValidUtf8(utf8))
        return Status(ErrorCode::Encoding, Translate("TextEdit", "the text is not valid UTF-8"));
    const std::vector<std::string> edited = EditedLines(utf8);
    const std::vector<std::string> shown = ShownLines(original);
    const std::size_t m = edited.size();
    // Without a line-for-line match of the stored lines every line counts as changed.
    const std::size_t n =
        shown.size() == original.lines.size() && original.breaks.size() == original.lines.size()
            ? shown.size()
            : 0;

    std::size_t prefix = 0;
    while (prefix < m && prefix < n && edited[prefix] == shown[prefix]) ++prefix;
    std::size_t suffix = 0;
    while (suffix < m - prefix && suffix < n - prefix &&
           edited[m - 1 - suffix] == shown[n - 1 - suffix]) {
        ++suffix;
    }

    // Changed lines that replace as many stored lines, one for one, keep those lines' breaks.
    const bool oneForOne = m == n;
    std::string out;
    for (std::size_t i = 0; i < m; ++i) {
        const bool kept = i < prefix || i >= m - suffix;
        const bool stored = kept || oneForOne;
        const std::size_t j = !stored || i < prefix ? i : i + n - m;  // the stored line there
        if (kept) {
            out += original.lines[j];
        } else {
            Result<std::string> encoded = EncodeLine(edited[i], original.encoding);
            if (!encoded)
                return encoded.status().Within(
                    FillIn(Translate("TextEdit", "line %1"), {std::to_string(i + 1)}));
            out += encoded.value();
        }
        LineBreak lineBreak = original.lineBreak;
        if (stored && original.breaks[j] != LineBreak::None) {
            lineBreak = original.breaks[j];
        }
        const bool last = i + 1 == m;
        if (!last) AppendBreak(lineBreak, out);
    }
    ByteBuffer data(out.begin(), out.end());
    data.insert(data.end(), original.tail.begin(), original.tail.end());
    return data;
}

EditableText OpenSavedText(const EditableText& original, const ByteBuffer& data) {
    EditableText text = Split(data, original.encoding);
    text.lineBreak = original.lineBreak;
    return text;
}

}  // namespace skn
