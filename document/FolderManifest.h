#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Package.h"
#include "core/PackageIo.h"
#include "core/Status.h"

namespace skn {

// The manifest's file name in an unpacked folder. No entry's file takes it: unpacking gives
// an entry that would have it another name.
inline constexpr const char* kManifestFileName = "skntool.manifest";

// How an entry lies in the folder.
enum class FolderEntryKind {
    Text,     // the data less its trailing zero bytes
    B15,      // a PNG of the picture's RGB view
    Tgf,      // a PNG of the picture's RGBA view
    Other,    // the data as it is
    Damaged,  // the stored stream as it is
};

// What the folder's file of one entry was when it was written: its length and a 64-bit hash.
struct FileCheck {
    std::uint64_t length = 0;
    std::uint64_t hash = 0;
    friend bool operator==(const FileCheck&, const FileCheck&) = default;
};

// The check of these bytes (FNV-1a over the bytes). Never fails.
FileCheck CheckOf(const ByteBuffer& bytes);

// One entry of the manifest, in package order.
struct ManifestEntry {
    FolderEntryKind kind = FolderEntryKind::Other;
    std::string file;  // the file's name in the folder, UTF-8, no separator
    std::string name;  // the entry's name bytes
    FileCheck check;   // of the file as written
    // Text: how many zero bytes followed the text.
    std::uint32_t zeros = 0;
    // Text: the file holds the text in UTF-8, converted from the package code page
    // (TextForOtherPrograms); false, as in manifests written before, for the bytes as they are.
    bool utf8 = false;
    // B15 and TGF: the bytes after the picture; B15: header bytes 4 to 7.
    ByteBuffer tail;
    ByteBuffer header;
    // B15 and TGF whose data the picture's encoder would not give back: the whole data.
    std::optional<ByteBuffer> data;
    // The entry's size field when it is not the length of its data (a short or damaged
    // stream).
    std::optional<std::int32_t> size;
    // Damaged: zlib's code from loading.
    int damageCode = 0;
};

struct FolderManifest {
    std::string id;  // the package ID's bytes
    std::vector<ManifestEntry> entries;
};

// The manifest as text: a first line naming the format, a line with the ID, then one line
// per entry with tab-separated fields. Name and ID bytes outside printable ASCII, and the
// backslash, are written as C-style escapes, so the text is ASCII apart from file names,
// which are UTF-8. Never fails.
std::string WriteManifest(const FolderManifest& manifest);

// The manifest that WriteManifest wrote. Fails with Malformed, the cause naming the line,
// for any other text, including a file field that is empty, ".", "..", holds a separator or
// names the manifest itself, and a file named twice (ASCII letter case ignored). Fails with
// OutOfMemory, before reading a line, when its entries would take more than memoryBudget
// bytes, or when memory runs out on the way.
Result<FolderManifest> ReadManifest(std::string_view text,
                                    std::uint64_t memoryBudget = DefaultMemoryBudget());

}  // namespace skn
