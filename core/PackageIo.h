#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/Package.h"
#include "core/Status.h"

namespace skn {

// Default cap on what loading may allocate: a share of the machine's physical memory.
std::uint64_t DefaultMemoryBudget();

// Reads the package file at path into package, unpacking every entry. On failure the
// message names the file and the fault, and package is left untouched. Entries whose
// stream fails to unpack are loaded as damaged (see SkinEntry::damageCode), not refused.
Status LoadPackage(const std::string& path, SkinPackage& package);

// The same over bytes already in memory; `fileName` only names the source in messages.
Status LoadPackageFromBytes(std::span<const std::uint8_t> bytes, const std::string& fileName,
                            SkinPackage& package, std::uint64_t memoryBudget);

// Lays the package out as a file image and sets every entry's name and data offset to the
// positions written. Fails with FormatLimit (nothing changed) when the ID, a name, a size or
// an offset does not fit the format.
Result<ByteBuffer> SerializePackage(SkinPackage& package);

// Writes the package to path atomically: a temporary file beside the target, flushed and
// renamed over it. On failure the earlier file and the package's offsets stay as they were.
Status SavePackage(const std::string& path, SkinPackage& package);

// Appends the file at path as a new last entry named after the path's last component,
// packed with the FLG byte set to 0x01. Fails, with the package unchanged, for a file that
// cannot be read, a folder, a file too large, or a name that cannot be stored.
Status InsertFile(const std::string& path, SkinPackage& package);

// Checks an entry name for use as a file name in a folder: refuses "", ".", "..", names
// holding '/', '\\', ':' or control characters, and Windows device names. The file gets the
// name's character view, so the checks apply to it, and a view holding U+FFFD (no mapping)
// is refused too. Fails with NameRefused, the message quoting the name.
Status CheckExtractName(const std::string& name);

struct ExtractResult {
    std::int32_t code = 0;  // 0: an entry was found (see status), 1: no entry of that name
    Status status;          // NotFound with code 1; otherwise why nothing was written, if so
};

// Writes the data of the first entry called name (bytes compared exactly) to path, which
// must be a folder, '/' and ToCharacterView(name). Refuses unsafe names (NameRefused) and
// damaged entries (Damaged). Writes a temporary file in the folder and renames it over the
// target (a symbolic link there is replaced, not followed); on failure the earlier file
// stays and no temporary file is left.
ExtractResult ExtractEntry(const std::string& path, const std::string& name,
                           const SkinPackage& package);

// Removes the entry at index and its directory record; an index out of range does nothing.
void RemoveEntry(std::int32_t index, SkinPackage& package);

// Removes every entry whose index is listed (any order, duplicates allowed, out-of-range
// ones ignored), in one pass, with the result of removing them one at a time from the
// highest index down.
void RemoveEntries(const std::vector<std::int32_t>& indexes, SkinPackage& package);

}  // namespace skn
