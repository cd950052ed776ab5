#pragma once

#include <cstdint>
#include <vector>

#include "core/Package.h"
#include "core/Status.h"

namespace skn {

// One 16-byte directory record as it stands in the file.
struct DirectoryRecord {
    std::int32_t nameOffset = 0;  // from the directory start
    std::int32_t size = 0;
    std::int32_t packedSize = 0;
    std::int32_t dataOffset = 0;  // from the start of the file
};

// Where a package file puts its content: the header's fields and the directory as the file
// stores them. Loading reports the file's own; SavedLayout gives the one that saving writes.
// The package itself holds none of this, so nothing has to keep it in step with the entries.
struct PackageLayout {
    std::int32_t idLength = 0;  // the ID length byte minus 2
    std::int32_t entryCount = 0;
    std::int32_t directorySize = 0;  // the header's field, which loading reads and never uses
    std::vector<DirectoryRecord> directory;  // one per entry, in entry order
};

// The layout that SavePackage would write for the package as it stands. Fails with
// FormatLimit, as saving does, when the ID, a name, a size or an offset does not fit the format,
// or OutOfMemory.
Result<PackageLayout> SavedLayout(const SkinPackage& package);

}  // namespace skn
