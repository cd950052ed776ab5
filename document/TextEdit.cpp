#include "document/TextEdit.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "core/CodePage.h"
#include "core/Translation.h"
#include "core/Utf8.h"
#include "document/EntryView.h"

namespace skn {

namespace {

const std::string kReplacementUtf8 = "\xEF\xBF\xBD";

constexpr std::size_t kNone = std::string_view::npos;

bool HasHighByte(std::string_view bytes) { return FirstNonAscii(bytes) != bytes.size(); }

// The first zero byte of the data, or its end.
ByteBuffer::const_iterator FirstZero(const ByteBuffer& data) {
    const void* zero = data.empty() ? nullptr : std::memchr(data.data(), 0, data.size());
    return zero ? data.begin() + (static_cast<const std::uint8_t*>(zero) - data.data())
                : data.end();
}

bool IsControlByte(std::uint8_t b) {
    return (b < 0x20 && b != '\t' && b != '\r' && b != '\n') || b == 0x7F;
}

std::size_t Find(std::string_view bytes, char c, std::size_t from) {
    if (from >= bytes.size()) return kNone;
    const void* at = std::memchr(bytes.data() + from, c, bytes.size() - from);
    return at ? static_cast<std::size_t>(static_cast<const char*>(at) - bytes.data()) : kNone;
}

// Finds the line breaks of a text in order: LF, CR LF and a lone CR. With `pairs`, a byte of
// 0x80 or above is a lead byte whose trail is never a break.
class BreakFinder {
  public:
    BreakFinder(std::string_view bytes, bool pairs)
        : bytes_(bytes), pairs_(pairs), lf_(Find(bytes, '\n', 0)), cr_(Find(bytes, '\r', 0)) {}

    // The next break at or after `from` (its offset and kind), or false at the text's end.
    bool Next(std::size_t from, std::size_t& at, LineBreak& kind) {
        for (;;) {
            if (lf_ != kNone && lf_ < from) lf_ = Find(bytes_, '\n', from);
            if (cr_ != kNone && cr_ < from) cr_ = Find(bytes_, '\r', from);
            const std::size_t brk = std::min(lf_, cr_);
            if (brk == kNone) return false;
            if (pairs_) {
                // Step over the characters before it; landing past it makes it a trail.
                const std::size_t reached = AfterCharacters(from, brk);
                if (reached != brk) {
                    from = reached;
                    continue;
                }
            }
            at = brk;
            if (bytes_[brk] == '\n') {
                kind = LineBreak::Lf;
            } else {
                kind = brk + 1 < bytes_.size() && bytes_[brk + 1] == '\n' ? LineBreak::CrLf
                                                                          : LineBreak::Cr;
            }
            return true;
        }
    }

  private:
    // Where the code page's characters from `from` on first reach `end` or beyond.
    std::size_t AfterCharacters(std::size_t from, std::size_t end) const {
        std::size_t i = from;
        for (;;) {
            i = FirstNonAscii(bytes_.substr(0, end), i);
            if (i >= end) return i;
            i += 2;
            if (i >= end) return i;
        }
    }

    std::string_view bytes_;
    bool pairs_;
    // Where the next of each break byte lies; kNone once there is none.
    std::size_t lf_;
    std::size_t cr_;
};

std::size_t BreakLength(LineBreak lineBreak) {
    return lineBreak == LineBreak::CrLf ? 2 : lineBreak == LineBreak::None ? 0 : 1;
}

void AppendBreak(LineBreak lineBreak, ByteBuffer& out) {
    switch (lineBreak) {
        case LineBreak::Lf:
            out.push_back('\n');
            break;
        case LineBreak::CrLf:
            out.push_back('\r');
            out.push_back('\n');
            break;
        case LineBreak::Cr:
            out.push_back('\r');
            break;
        case LineBreak::None:
            break;
    }
}

void Append(std::string_view bytes, ByteBuffer& out) {
    out.insert(out.end(), bytes.begin(), bytes.end());
}

std::string_view TextOf(const ByteBuffer& data, ByteBuffer::const_iterator end) {
    return {reinterpret_cast<const char*>(data.data()),
            static_cast<std::size_t>(end - data.begin())};
}

// The byte after a lead byte is its trail in the code page, even a CR or LF, as the viewer
// and the player read it.
EditableText Split(const ByteBuffer& data, TextEncoding encoding) {
    EditableText text;
    text.encoding = encoding;
    const auto zero = FirstZero(data);
    text.tail.assign(zero, data.end());
    const std::string_view bytes = TextOf(data, zero);
    const bool codePage = encoding == TextEncoding::CodePage;
    text.utf8.reserve(bytes.size() + 1);
    // Each line is followed by "\n" here, and the last one's is taken off at the end.
    const auto endLine = [&](std::size_t start, std::size_t end, LineBreak lineBreak) {
        const std::string_view line(bytes.data() + start, end - start);
        // ASCII reads the same in the code page.
        if (codePage && HasHighByte(line)) {
            text.utf8 += ToCharacterView(std::string(line));
        } else {
            text.utf8 += line;
        }
        text.utf8 += '\n';
        text.lines.emplace_back(line);
        text.breaks.push_back(lineBreak);
    };
    BreakFinder breaks(bytes, codePage);
    std::size_t lineStart = 0;
    std::size_t at = 0;
    LineBreak kind = LineBreak::None;
    while (breaks.Next(lineStart, at, kind)) {
        endLine(lineStart, at, kind);
        lineStart = at + BreakLength(kind);
    }
    // A final lead byte may reach past the end.
    endLine(std::min(lineStart, bytes.size()), bytes.size(), LineBreak::None);
    text.utf8.pop_back();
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
std::vector<std::string_view> EditedLines(std::string_view utf8) {
    std::vector<std::string_view> lines;
    BreakFinder breaks(utf8, false);
    std::size_t lineStart = 0;
    std::size_t at = 0;
    LineBreak kind = LineBreak::None;
    while (breaks.Next(lineStart, at, kind)) {
        lines.push_back(utf8.substr(lineStart, at - lineStart));
        lineStart = at + BreakLength(kind);
    }
    lines.push_back(utf8.substr(lineStart));
    return lines;
}

std::vector<std::string_view> ShownLines(const EditableText& text) {
    const std::string_view utf8 = text.utf8;
    std::vector<std::string_view> lines;
    lines.reserve(text.lines.size());
    std::size_t lineStart = 0;
    for (std::size_t at = Find(utf8, '\n', 0); at != kNone; at = Find(utf8, '\n', lineStart)) {
        lines.push_back(utf8.substr(lineStart, at - lineStart));
        lineStart = at + 1;
    }
    lines.push_back(utf8.substr(lineStart));
    return lines;
}

// Whether `utf8` is the text as opened, line for line, so that every line is kept.
bool IsOpenedText(const EditableText& original, const std::string& utf8) {
    if (utf8 != original.utf8 || Find(utf8, '\r', 0) != kNone) return false;
    std::size_t lines = 1;
    for (std::size_t at = Find(utf8, '\n', 0); at != kNone; at = Find(utf8, '\n', at + 1)) {
        ++lines;
    }
    return lines == original.lines.size() && original.breaks.size() == lines;
}

// The stored lines with their own breaks (new lines' break where one has none), as
// EncodeEditedText writes a text whose lines all stayed. Sized first and copied line by
// line, the breaks looked up rather than tested, as texts can have many short lines.
ByteBuffer KeptText(const EditableText& original) {
    const std::size_t m = original.lines.size();
    // By LineBreak: the break written after a line that has it, and its bytes.
    const LineBreak written[4] = {original.lineBreak, LineBreak::Lf, LineBreak::CrLf,
                                  LineBreak::Cr};
    static constexpr char kBytes[4][2] = {{0, 0}, {'\n', 0}, {'\r', '\n'}, {'\r', 0}};
    static constexpr std::size_t kLengths[4] = {0, 1, 2, 1};
    const auto breakAfter = [&](std::size_t i) {
        return static_cast<std::size_t>(written[static_cast<std::size_t>(original.breaks[i])]);
    };
    std::size_t total = original.tail.size() + original.lines[m - 1].size();
    for (std::size_t i = 0; i + 1 < m; ++i) {
        total += original.lines[i].size() + kLengths[breakAfter(i)];
    }
    // One byte more, so that each break may be copied as two bytes.
    ByteBuffer data(total + 1);
    char* out = reinterpret_cast<char*>(data.data());
    for (std::size_t i = 0; i + 1 < m; ++i) {
        const std::string& line = original.lines[i];
        std::memcpy(out, line.data(), line.size());
        out += line.size();
        const std::size_t lineBreak = breakAfter(i);
        std::memcpy(out, kBytes[lineBreak], 2);
        out += kLengths[lineBreak];
    }
    const std::string& last = original.lines[m - 1];
    std::memcpy(out, last.data(), last.size());
    out += last.size();
    if (!original.tail.empty()) std::memcpy(out, original.tail.data(), original.tail.size());
    data.pop_back();
    return data;
}

Result<std::string> EncodeLine(std::string_view line, TextEncoding encoding) {
    if (line.find('\0') != std::string_view::npos) {
        return Status(ErrorCode::Encoding,
                      Translate("TextEdit",
                                "the character U+0000 cannot be stored in a text, it "
                                "would end the text"));
    }
    if (encoding == TextEncoding::Utf8) return std::string(line);
    return FromCharacterView(std::string(line));
}

}  // namespace

bool IsTextEntry(const SkinEntry& entry) {
    if (entry.damaged()) return false;
    const ViewerKind kind = ViewerFor(ToCharacterView(entry.name));
    if (kind == ViewerKind::Text) return true;
    if (kind != ViewerKind::None) return false;

    const ByteBuffer& data = entry.data;
    const auto zero = FirstZero(data);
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
    const std::string_view bytes = TextOf(data, FirstZero(data));
    const TextEncoding encoding =
        IsValidUtf8(bytes) && HasHighByte(bytes) ? TextEncoding::Utf8 : TextEncoding::CodePage;
    EditableText text = Split(data, encoding);
    text.lineBreak = MostFrequentBreak(text.breaks);
    return text;
}

Result<ByteBuffer> EncodeEditedText(const EditableText& original, const std::string& utf8) {
    if (!IsValidUtf8(utf8))
        return Status(ErrorCode::Encoding, Translate("TextEdit", "the text is not valid UTF-8"));
    if (IsOpenedText(original, utf8)) return KeptText(original);
    const std::vector<std::string_view> edited = EditedLines(utf8);
    const std::vector<std::string_view> shown = ShownLines(original);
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
    ByteBuffer data;
    data.reserve(utf8.size() + m + original.tail.size());
    for (std::size_t i = 0; i < m; ++i) {
        const bool kept = i < prefix || i >= m - suffix;
        const bool stored = kept || oneForOne;
        const std::size_t j = !stored || i < prefix ? i : i + n - m;  // the stored line there
        if (kept) {
            Append(original.lines[j], data);
        } else {
            Result<std::string> encoded = EncodeLine(edited[i], original.encoding);
            if (!encoded)
                return encoded.status().Within(
                    FillIn(Translate("TextEdit", "line %1"), {std::to_string(i + 1)}));
            Append(encoded.value(), data);
        }
        LineBreak lineBreak = original.lineBreak;
        if (stored && original.breaks[j] != LineBreak::None) {
            lineBreak = original.breaks[j];
        }
        const bool last = i + 1 == m;
        if (!last) AppendBreak(lineBreak, data);
    }
    data.insert(data.end(), original.tail.begin(), original.tail.end());
    return data;
}

EditableText OpenSavedText(const EditableText& original, const ByteBuffer& data) {
    EditableText text = Split(data, original.encoding);
    text.lineBreak = original.lineBreak;
    return text;
}

}  // namespace skn
