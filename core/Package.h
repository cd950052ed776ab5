#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Status.h"

namespace skn {

using ByteBuffer = std::vector<std::uint8_t>;

inline constexpr const char* kDefaultPackageId = "Skin files package for Quillfire2 type.3";

// What the format can hold: the ID's length byte stores its length + 2, a name's length byte
// its length, and every integer field is a signed 32-bit number that may not be negative.
inline constexpr std::size_t kMaxIdBytes = 253;
inline constexpr std::size_t kMaxNameBytes = 255;
inline constexpr std::uint64_t kMaxField = 2147483647;

// Texts (name, and the package ID) hold the bytes that the file stores, in the package
// code page; CodePage.h gives their character view. The content alone: where a file puts it
// is a PackageLayout (core/PackageLayout.h), which loading reports and saving computes.
struct SkinEntry {
    std::string name;
    // The unpacked size that the directory declares (insertion: the data's length).
    std::int32_t size = 0;
    ByteBuffer data;
    // The zlib stream that saving writes as it stands. Empty, as is data, in a package that
    // holds only a file's directory (LoadPackageDirectory, EntryReader).
    ByteBuffer packedData;
    // zlib's code when the stream failed to unpack at load time; 0 for a sound entry.
    // A damaged entry keeps its packed bytes and has empty data.
    int damageCode = 0;

    bool damaged() const { return damageCode != 0; }
};

struct SkinPackage {
    std::string id;
    std::vector<SkinEntry> entries;
};

// Makes the package empty with the default ID. Cannot fail.
void ResetPackage(SkinPackage& package);

// Indexes of the entries that failed to unpack when loaded, in package order.
std::vector<std::int32_t> DamagedEntries(const SkinPackage& package);

// A name (package bytes) as the player compares names: ASCII letters in lower case, the byte
// after a lead byte (0x80 or above) as it stands. Two names are equal so exactly when
// SameNameForPlayer takes them for one.
std::string FoldedEntryName(std::string_view nameBytes);

// How a damaged entry is described: "its stream is damaged (zlib error N)".
std::string DamageCause(const SkinEntry& entry);

// The Damaged failure of an entry whose stream did not unpack: subject "entry "NAME"" (as
// QuotedEntryName quotes it), cause DamageCause.
Status DamagedEntryFault(const SkinEntry& entry);

// True when the player takes the two entry names (package bytes) for the same file: equal
// once ASCII letters are of one case. The byte after a lead byte (0x80 or above) belongs to
// its double-byte character and is compared as it stands.
bool SameNameForPlayer(std::string_view a, std::string_view b);

// The first entry, from `from` on, whose name the player takes for `nameBytes`; nothing when
// none does.
std::optional<std::size_t> FindEntryForPlayer(const SkinPackage& package,
                                              std::string_view nameBytes, std::size_t from = 0);

}  // namespace skn
