#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "document/FolderManifest.h"
#include "fuzz/FuzzSupport.h"

// Input: a mode byte, then the rest. Even: the rest is a manifest's text, which either is
// refused with a message naming its line or reads as a manifest that writes back as exactly
// that text: the reader takes nothing that the writer would not write. Odd: the rest picks a
// manifest of the shapes unpacking makes (kinds, odd names and file names, checks, zeros, encoding,
// header, tail, data, size, code), which writes, reads back equal and writes again the same.

namespace {

using skn::fuzz::Require;

class Input {
  public:
    explicit Input(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    bool empty() const { return at_ >= bytes_.size(); }
    std::uint8_t Byte() { return at_ < bytes_.size() ? bytes_[at_++] : 0; }
    std::uint64_t Word() {
        std::uint64_t value = 0;
        for (int i = 0; i < 8; ++i) value = value << 8 | Byte();
        return value;
    }
    std::string Text(std::size_t limit) {
        const std::size_t n = Byte() % (limit + 1);
        std::string text;
        for (std::size_t i = 0; i < n && !empty(); ++i) text += static_cast<char>(Byte());
        return text;
    }
    skn::ByteBuffer Bytes(std::size_t limit) {
        const std::string text = Text(limit);
        return skn::ByteBuffer(text.begin(), text.end());
    }

  private:
    std::span<const std::uint8_t> bytes_;
    std::size_t at_ = 0;
};

bool Same(const skn::ManifestEntry& a, const skn::ManifestEntry& b) {
    return a.kind == b.kind && a.file == b.file && a.name == b.name && a.check == b.check &&
           a.zeros == b.zeros && a.header == b.header && a.tail == b.tail && a.data == b.data &&
           a.size == b.size && a.damageCode == b.damageCode && a.utf8 == b.utf8;
}

// A file name as unpacking gives one: no separator, no control character, never the manifest
// nor "." or "..", unique by its index.
std::string FileName(Input& in, std::size_t index) {
    std::string file;
    for (char c : in.Text(12)) {
        const auto b = static_cast<unsigned char>(c);
        if (c != '/' && c != '\\' && b >= 0x20 && b != 0x7F && b < 0x80) file += c;
    }
    return file + "~" + std::to_string(index);
}

void CheckGenerated(Input& in) {
    skn::FolderManifest manifest;
    manifest.id = in.Text(48);
    const std::size_t count = in.Byte() % 9;
    for (std::size_t i = 0; i < count; ++i) {
        skn::ManifestEntry entry;
        entry.kind = static_cast<skn::FolderEntryKind>(in.Byte() % 5);
        entry.file = FileName(in, i);
        entry.name = in.Text(24);
        entry.check = {in.Word(), in.Word()};
        const std::uint8_t shape = in.Byte();
        if ((shape & 1) != 0 || entry.kind == skn::FolderEntryKind::Damaged) {
            entry.size = static_cast<std::int32_t>(in.Word() & 0x7FFFFFFF);
        }
        switch (entry.kind) {
            case skn::FolderEntryKind::Text:
                entry.zeros = static_cast<std::uint32_t>(in.Word());
                entry.utf8 = (shape & 16) != 0;
                break;
            case skn::FolderEntryKind::B15:
            case skn::FolderEntryKind::Tgf:
                if ((shape & 2) != 0) {
                    entry.data = in.Bytes(32);
                    break;
                }
                if (entry.kind == skn::FolderEntryKind::B15 && (shape & 4) != 0) {
                    entry.header = {in.Byte(), in.Byte(), in.Byte(), 1};
                }
                if ((shape & 8) != 0) {
                    entry.tail = in.Bytes(8);
                    if (entry.tail.empty()) entry.tail.push_back(0);
                }
                break;
            case skn::FolderEntryKind::Damaged:
                entry.damageCode = -1 - static_cast<int>(in.Byte() % 5);
                break;
            case skn::FolderEntryKind::Other:
                break;
        }
        manifest.entries.push_back(std::move(entry));
    }
    const std::string written = skn::WriteManifest(manifest);
    const skn::Result<skn::FolderManifest> read = skn::ReadManifest(written);
    Require(read.ok());
    Require(read.value().id == manifest.id &&
            read.value().entries.size() == manifest.entries.size());
    for (std::size_t i = 0; i < manifest.entries.size(); ++i) {
        Require(Same(read.value().entries[i], manifest.entries[i]));
    }
    Require(skn::WriteManifest(read.value()) == written);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    skn::fuzz::UseOneThread();
    if (size == 0) return 0;
    const std::span<const std::uint8_t> rest(data + 1, size - 1);
    if ((data[0] & 1) != 0) {
        Input in(rest);
        CheckGenerated(in);
        return 0;
    }
    const std::string_view text(reinterpret_cast<const char*>(rest.data()), rest.size());
    const skn::Result<skn::FolderManifest> read = skn::ReadManifest(text);
    if (!read.ok()) {
        Require(read.status().code() == skn::ErrorCode::Malformed);
        Require(read.status().message().find("line ") != std::string::npos);
        return 0;
    }
    const std::string written = skn::WriteManifest(read.value());
    Require(written == text);
    const skn::Result<skn::FolderManifest> again = skn::ReadManifest(written);
    Require(again.ok() && again.value().entries.size() == read.value().entries.size());
    for (std::size_t i = 0; i < read.value().entries.size(); ++i) {
        Require(Same(again.value().entries[i], read.value().entries[i]));
    }
    return 0;
}
