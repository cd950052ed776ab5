#include "document/FolderManifest.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <new>
#include <set>

#include "core/Parallel.h"
#include "core/Translation.h"

namespace skn {

namespace {

// The reader compares the whole line, so changing this text makes manifests already written
// unreadable.
constexpr std::string_view kFirstLine = "skntool folder 1";
constexpr char kHex[] = "0123456789abcdef";

struct KindWord {
    FolderEntryKind kind;
    std::string_view word;
};
// Used for writing and for reading; a kind without a row here would be written as "other" and come
// back as Other.
constexpr KindWord kKinds[] = {{FolderEntryKind::Text, "text"},
                               {FolderEntryKind::B15, "b15"},
                               {FolderEntryKind::Tgf, "tgf"},
                               {FolderEntryKind::Other, "other"},
                               {FolderEntryKind::Damaged, "damaged"}};

std::string_view WordOf(FolderEntryKind kind) {
    for (const KindWord& k : kKinds) {
        if (k.kind == kind) return k.word;
    }
    return "other";
}

// Bytes that would break a line or a field, the backslash, and (for names) every byte
// outside printable ASCII become "\xHH"; the backslash alone is "\\".
std::string Escape(std::string_view bytes, bool asciiOnly) {
    std::string text;
    text.reserve(bytes.size());
    for (const char c : bytes) {
        // Where char is signed, a byte from 0x80 would be negative, pass the test for control
        // bytes and index kHex below its start.
        const auto b = static_cast<unsigned char>(c);
        if (c == '\\') {
            text += "\\\\";
        } else if (b < 0x20 || b == 0x7F || (asciiOnly && b >= 0x80)) {
            text += "\\x";
            text += kHex[b >> 4];
            text += kHex[b & 0xF];
        } else {
            text += c;
        }
    }
    return text;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Accepts more than Escape produces, such as upper-case digits or an escaped plain letter: "\x41"
// gives 4 * 16 + 1 = 65, "A". On failure, bytes holds the part decoded so far.
bool Unescape(std::string_view text, std::string& bytes) {
    bytes.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            bytes += text[i];
            continue;
        }
        if (i + 1 < text.size() && text[i + 1] == '\\') {
            bytes += '\\';
            ++i;
            continue;
        }
        // An escape needs four characters, so the index of its last digit, i + 3, must lie inside
        // the text.
        if (i + 3 >= text.size() || text[i + 1] != 'x') return false;
        const int high = HexValue(text[i + 2]);
        const int low = HexValue(text[i + 3]);
        if (high < 0 || low < 0) return false;
        bytes += static_cast<char>(high * 16 + low);
        i += 3;
    }
    return true;
}

std::string Hex(const ByteBuffer& bytes) {
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const std::uint8_t b : bytes) {
        text += kHex[b >> 4];
        text += kHex[b & 0xF];
    }
    return text;
}

// The lookup table is a function-local static, which C++ initialises once even when several
// threads arrive together, as they can from ReadManifest. On failure the contents of bytes are
// meaningless.
bool FromHex(std::string_view text, ByteBuffer& bytes) {
    if (text.size() % 2 != 0) return false;
    bytes.resize(text.size() / 2);
    // The data of pictures that the encoder would not give back can be megabytes.
    static const std::array<std::int8_t, 256> kValues = [] {
        std::array<std::int8_t, 256> values{};
        values.fill(-1);
        for (int c = 0; c < 256; ++c)
            values[static_cast<std::size_t>(c)] =
                static_cast<std::int8_t>(HexValue(static_cast<char>(c)));
        return values;
    }();
    // Collects faults without a branch per byte: digits are 0 to 15, while a bad character is -1,
    // whose sign bit stays set through every later OR.
    int bad = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const int high = kValues[static_cast<unsigned char>(text[2 * i])];
        const int low = kValues[static_cast<unsigned char>(text[2 * i + 1])];
        bad |= high | low;
        bytes[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return bad >= 0;
}

// The whole text must be the number: "", "12x", a leading space and a value too large for T all
// fail.
template <class T>
bool Number(std::string_view text, T& value, int base = 10) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

// Empty parts are kept and an empty line gives one empty part, so the result is never empty. The
// parts are views into the caller's text, which must outlive them.
std::vector<std::string_view> Split(std::string_view line, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = line.find(separator, start);
        parts.push_back(line.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos) return parts;
        start = end + 1;
    }
}

// Serves only to compare file names, so "A.txt" and "a.txt" count as the same file; the entry
// keeps its own spelling.
std::string Folded(std::string_view text) {
    std::string folded(text);
    for (char& c : folded) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return folded;
}

Status LineFault(std::size_t line, const std::string& cause) {
    return {ErrorCode::Malformed,
            FillIn(Translate("FolderManifest", "line %1: %2"), {std::to_string(line), cause})};
}

void AppendIdLine(const std::string& id, std::string& text) {
    text += "id\t" + Escape(id, true) + "\n";
}

void AppendEntryLine(const ManifestEntry& entry, std::string& text) {
    text += WordOf(entry.kind);
    text += "\t" + Escape(entry.file, false) + "\t" + Escape(entry.name, true);
    char hash[17];
    for (int i = 0; i < 16; ++i) hash[i] = kHex[(entry.check.hash >> (60 - 4 * i)) & 0xF];
    hash[16] = '\0';
    text += "\tcheck=" + std::to_string(entry.check.length) + ":" + hash;
    if (entry.kind == FolderEntryKind::Text) text += "\tzeros=" + std::to_string(entry.zeros);
    if (entry.utf8) text += "\tencoding=utf8";
    if (!entry.header.empty()) text += "\theader=" + Hex(entry.header);
    if (!entry.tail.empty()) text += "\ttail=" + Hex(entry.tail);
    if (entry.data) text += "\tdata=" + Hex(*entry.data);
    if (entry.size) text += "\tsize=" + std::to_string(*entry.size);
    if (entry.kind == FolderEntryKind::Damaged) {
        text += "\tcode=" + std::to_string(entry.damageCode);
    }
    text += "\n";
}

}  // namespace

// This is 64-bit FNV-1a, with unsigned overflow wrapping as the algorithm needs. Another order of
// the two steps or other constants would no longer match the checks in existing manifests.
FileCheck CheckOf(const ByteBuffer& bytes) {
    std::uint64_t hash = 14695981039346656037ULL;
    for (const std::uint8_t b : bytes) {
        hash ^= b;
        hash *= 1099511628211ULL;
    }
    return {bytes.size(), hash};
}

std::string WriteManifest(const FolderManifest& manifest) {
    std::string text;
    text += kFirstLine;
    text += "\n";
    AppendIdLine(manifest.id, text);
    for (const ManifestEntry& entry : manifest.entries) AppendEntryLine(entry, text);
    return text;
}

namespace {

// One entry line read alone. `fileRead` tells that the kind and file field were good, so
// that a file named twice is reported before a fault further on in the line.
struct EntryLine {
    ManifestEntry entry;
    bool fileRead = false;
    // Stays a success unless the line has a fault.
    Status fault;
};

EntryLine ReadEntryLine(std::string_view line, std::size_t lineNumber) {
    EntryLine read;
    ManifestEntry& entry = read.entry;
    const auto fail = [&](const std::string& cause) {
        read.fault = LineFault(lineNumber, cause);
        return read;
    };
    const std::vector<std::string_view> fields = Split(line, '\t');
    if (fields.size() < 4)
        return fail(Translate("FolderManifest", "an entry needs kind, file, name, check"));
    bool known = false;
    for (const KindWord& k : kKinds) {
        if (fields[0] == k.word) {
            entry.kind = k.kind;
            known = true;
        }
    }
    if (!known)
        return fail(FillIn(Translate("FolderManifest", "unknown kind \"%1\""), {fields[0]}));
    if (!Unescape(fields[1], entry.file) || entry.file.empty() || entry.file == "." ||
        entry.file == ".." || entry.file.find('/') != std::string::npos ||
        entry.file.find('\\') != std::string::npos || entry.file.find('\0') != std::string::npos) {
        return fail(Translate("FolderManifest", "the file field is no file name of the folder"));
    }
    read.fileRead = true;
    if (!Unescape(fields[2], entry.name))
        return fail(Translate("FolderManifest", "the name is garbled"));
    bool checked = false;
    std::set<std::string_view> keys;
    for (std::size_t f = 3; f < fields.size(); ++f) {
        const std::size_t equals = fields[f].find('=');
        if (equals == std::string_view::npos)
            return fail(Translate("FolderManifest", "a field is not KEY=VALUE"));
        const std::string_view key = fields[f].substr(0, equals);
        const std::string_view value = fields[f].substr(equals + 1);
        if (!keys.insert(key).second) {
            return fail(
                FillIn(Translate("FolderManifest", "the field \"%1\" is given twice"), {key}));
        }
        bool good = true;
        if (key == "check") {
            const std::size_t colon = value.find(':');
            good = colon != std::string_view::npos &&
                   Number(value.substr(0, colon), entry.check.length) &&
                   Number(value.substr(colon + 1), entry.check.hash, 16);
            checked = good;
        } else if (key == "zeros") {
            good = Number(value, entry.zeros);
        } else if (key == "encoding") {
            good = value == "utf8";
            entry.utf8 = good;
        } else if (key == "header") {
            good = FromHex(value, entry.header) && entry.header.size() == 4;
        } else if (key == "tail") {
            good = FromHex(value, entry.tail);
        } else if (key == "data") {
            entry.data.emplace();
            good = FromHex(value, *entry.data);
        } else if (key == "size") {
            std::int32_t size = 0;
            good = Number(value, size) && size >= 0;
            entry.size = size;
        } else if (key == "code") {
            good = Number(value, entry.damageCode);
        } else {
            return fail(FillIn(Translate("FolderManifest", "unknown field \"%1\""), {key}));
        }
        if (!good)
            return fail(FillIn(Translate("FolderManifest", "the field \"%1\" is garbled"), {key}));
    }
    if (!checked) return fail(Translate("FolderManifest", "the entry has no check"));
    // Each kind has the fields that unpacking gives it, and no others.
    const bool picture = entry.kind == FolderEntryKind::B15 || entry.kind == FolderEntryKind::Tgf;
    const std::string_view word = WordOf(entry.kind);
    const auto misplaced = [&](std::string_view key) {
        return fail(
            FillIn(Translate("FolderManifest", "the field \"%1\" does not belong to a %2 entry"),
                   {key, word}));
    };
    const auto missing = [&](std::string_view key) {
        return fail(
            FillIn(Translate("FolderManifest", "a %1 entry needs the field \"%2\""), {word, key}));
    };
    const bool text = entry.kind == FolderEntryKind::Text;
    const bool damaged = entry.kind == FolderEntryKind::Damaged;
    if (keys.contains("zeros") != text) return text ? missing("zeros") : misplaced("zeros");
    if (keys.contains("encoding") && !text) return misplaced("encoding");
    if (keys.contains("code") != damaged) return damaged ? missing("code") : misplaced("code");
    if (damaged && !keys.contains("size")) return missing("size");
    if (keys.contains("header") && entry.kind != FolderEntryKind::B15) return misplaced("header");
    if (keys.contains("tail") && !picture) return misplaced("tail");
    if (keys.contains("data") && !picture) return misplaced("data");
    if (keys.contains("data") && (keys.contains("header") || keys.contains("tail"))) {
        return fail(Translate("FolderManifest",
                              "the field \"data\" holds the whole picture, header and tail too"));
    }
    if ((keys.contains("tail") && entry.tail.empty()) ||
        (keys.contains("header") && entry.header == ByteBuffer(4, 0)) ||
        (damaged && entry.damageCode == 0)) {
        return fail(Translate("FolderManifest", "a field holds what goes without saying"));
    }
    // Anything else that reads but that the writer spells otherwise (the order of the fields,
    // a number with leading zeros, capital hex digits, a byte escaped that needs no escape or
    // one left bare that needs one) would not survive a write: refused too.
    std::string written;
    written.reserve(line.size() + 1);
    AppendEntryLine(entry, written);
    if (std::string_view(written).substr(0, written.size() - 1) != line) {
        return fail(Translate("FolderManifest", "it is not written as skntool writes it"));
    }
    return read;
}

}  // namespace

namespace {

Result<FolderManifest> ReadLines(std::string_view text, std::uint64_t memoryBudget);

}  // namespace

Result<FolderManifest> ReadManifest(std::string_view text, std::uint64_t memoryBudget) {
    try {
        return ReadLines(text, memoryBudget);
    } catch (const std::bad_alloc&) {
        return Status{ErrorCode::OutOfMemory,
                      Translate("FolderManifest", "there is not enough memory to read it")};
    }
}

namespace {

Result<FolderManifest> ReadLines(std::string_view text, std::uint64_t memoryBudget) {
    // What each line costs while it is read, besides its text: its place in the list of
    // lines, the line read alone, the entry kept and its file's name in the set of names.
    constexpr std::uint64_t kLineCost =
        sizeof(std::string_view) + sizeof(EntryLine) + sizeof(ManifestEntry) + 96;
    const auto lineCount =
        static_cast<std::uint64_t>(std::count(text.begin(), text.end(), '\n')) + 1;
    if (lineCount > memoryBudget / kLineCost) {
        return Status{
            ErrorCode::OutOfMemory,
            FillIn(Translate("FolderManifest", "its %1 lines need more memory than there is"),
                   {std::to_string(lineCount)})};
    }
    std::vector<std::string_view> lines = Split(text, '\n');
    if (!lines.empty() && lines.back().empty()) lines.pop_back();
    if (lines.empty() || lines[0] != kFirstLine) {
        return LineFault(
            1, FillIn(Translate("FolderManifest", "it does not begin with \"%1\""), {kFirstLine}));
    }
    FolderManifest manifest;
    std::string idLine;
    if (lines.size() < 2 || !lines[1].starts_with("id\t") ||
        !Unescape(lines[1].substr(3), manifest.id) ||
        (AppendIdLine(manifest.id, idLine), idLine.substr(0, idLine.size() - 1) != lines[1])) {
        return LineFault(2, Translate("FolderManifest", "it is not the package ID"));
    }
    if (!text.ends_with('\n'))
        return LineFault(lines.size(),
                         Translate("FolderManifest", "it has no line break at its end"));
    // The lines are read on their own, in parallel; the faults are taken in line order.
    constexpr std::size_t kFirstEntryLine = 2;
    const std::size_t count = lines.size() - kFirstEntryLine;
    std::vector<EntryLine> read(count);
    ParallelForBytes(
        count, [&](std::size_t i) { return lines[kFirstEntryLine + i].size(); },
        [&](std::size_t i) {
            read[i] = ReadEntryLine(lines[kFirstEntryLine + i], kFirstEntryLine + i + 1);
        });
    std::set<std::string> files{Folded(kManifestFileName)};
    manifest.entries.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        if (!read[i].fileRead) return read[i].fault;
        if (!files.insert(Folded(read[i].entry.file)).second) {
            return LineFault(kFirstEntryLine + i + 1,
                             FillIn(Translate("FolderManifest", "the file \"%1\" is named twice"),
                                    {read[i].entry.file}));
        }
        if (!read[i].fault) return read[i].fault;
        manifest.entries.push_back(std::move(read[i].entry));
    }
    return manifest;
}

}  // namespace

}  // namespace skn
