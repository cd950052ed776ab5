#include <limits>
#include <new>

#include "core/AtomicFile.h"
#include "core/Fields.h"
#include "core/PackageIo.h"

namespace skn {

namespace {

struct Layout {
    ByteBuffer bytes;
    std::vector<std::int32_t> nameOffsets;
    std::vector<std::int32_t> dataOffsets;
};

Status Limit(const std::string& cause) { return {ErrorCode::FormatLimit, cause}; }

std::uint64_t PaddedTo4(std::uint64_t n) { return (n + 3) & ~std::uint64_t{3}; }

// Lays the package out without touching it, so that a failed save changes nothing.
Result<Layout> Build(const SkinPackage& package) {
    // Texts are written as the bytes they hold, and their length bytes count those bytes.
    if (package.id.size() > kMaxIdBytes) {
        return Limit("the package ID takes " + std::to_string(package.id.size()) +
                     " bytes, more than the " + std::to_string(kMaxIdBytes) +
                     " a package can hold");
    }
    const std::size_t count = package.entries.size();
    if (count > kMaxField) return Limit("the package has more entries than the format can hold");

    const std::uint64_t directoryStart = package.id.size() + 12;
    std::uint64_t p = directoryStart + 16 * static_cast<std::uint64_t>(count);
    for (std::size_t i = 0; i < count; ++i) {
        const SkinEntry& e = package.entries[i];
        if (e.name.size() > kMaxNameBytes) {
            return Limit("entry " + std::to_string(i + 1) + ": its name takes " +
                         std::to_string(e.name.size()) + " bytes, more than the " +
                         std::to_string(kMaxNameBytes) + " allowed");
        }
        if (e.size < 0) {
            return Limit("entry " + std::to_string(i + 1) + ": its size is negative");
        }
        p += e.name.size() + 2;
    }
    p = PaddedTo4(p);
    if (p - directoryStart > kMaxField) return Limit("the name table is too large for the format");
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint64_t packed = package.entries[i].packedData.size();
        if (p > kMaxField || packed > kMaxField) {
            return Limit("entry " + std::to_string(i + 1) +
                         ": the package grows beyond the 2 GiB that the format can address");
        }
        p = PaddedTo4(p + packed);
    }
    if (p > std::numeric_limits<std::size_t>::max()) return Limit("the package is too large");

    Layout layout;
    layout.bytes.reserve(static_cast<std::size_t>(p));
    layout.nameOffsets.resize(count);
    layout.dataOffsets.resize(count);
    FieldWriter w(layout.bytes);
    const auto S = static_cast<std::size_t>(directoryStart);

    w.WriteByte(static_cast<std::uint8_t>(package.id.size() + 2));
    w.WriteText(package.id);
    for (int k = 0; k < 3; ++k) w.WriteByte(0);
    w.WriteInt32(static_cast<std::int32_t>(count));
    w.WriteInt32(package.directorySize);  // placeholder, patched below
    // Placeholder directory: the package's records where it has them, patched below.
    for (std::size_t i = 0; i < count; ++i) {
        const DirectoryRecord r =
            i < package.directory.size() ? package.directory[i] : DirectoryRecord{};
        w.WriteInt32(r.nameOffset);
        w.WriteInt32(r.size);
        w.WriteInt32(r.packedSize);
        w.WriteInt32(r.dataOffset);
    }
    for (std::size_t i = 0; i < count; ++i) {
        const SkinEntry& e = package.entries[i];
        layout.nameOffsets[i] = static_cast<std::int32_t>(w.position() - S);
        w.WriteByte(static_cast<std::uint8_t>(e.name.size()));
        w.WriteText(e.name);
        w.WriteByte(0);
    }
    while (w.position() % 4 != 0) w.WriteByte(0);
    const auto D = static_cast<std::int32_t>(w.position() - S);
    for (std::size_t i = 0; i < count; ++i) {
        const SkinEntry& e = package.entries[i];
        layout.dataOffsets[i] = static_cast<std::int32_t>(w.position());
        w.WriteBytes(e.packedData);
        while (w.position() % 4 != 0) w.WriteByte(0);
    }
    for (std::size_t i = 0; i < count; ++i) {
        const SkinEntry& e = package.entries[i];
        if (i == 0) {
            w.WriteInt32At(S, layout.nameOffsets[0]);
        } else {
            w.WriteInt32(layout.nameOffsets[i]);
        }
        w.WriteInt32(e.size);
        w.WriteInt32(static_cast<std::int32_t>(e.packedData.size()));
        w.WriteInt32(layout.dataOffsets[i]);
    }
    w.WriteInt32At(S - 4, D);
    return layout;
}

void ApplyOffsets(const Layout& layout, SkinPackage& package) {
    for (std::size_t i = 0; i < package.entries.size(); ++i) {
        package.entries[i].nameOffset = layout.nameOffsets[i];
        package.entries[i].dataOffset = layout.dataOffsets[i];
    }
}

}  // namespace

Result<ByteBuffer> SerializePackage(SkinPackage& package) {
    Result<Layout> layout = [&]() -> Result<Layout> {
        try {
            return Build(package);
        } catch (const std::bad_alloc&) {
            return Status(ErrorCode::OutOfMemory, "there is not enough memory to lay it out");
        }
    }();
    if (!layout) return layout.status();
    ApplyOffsets(layout.value(), package);
    return std::move(layout.value().bytes);
}

Status SavePackage(const std::string& path, SkinPackage& package) {
    Result<Layout> layout = [&]() -> Result<Layout> {
        try {
            return Build(package);
        } catch (const std::bad_alloc&) {
            return Status(ErrorCode::OutOfMemory, "there is not enough memory to lay it out");
        }
    }();
    if (!layout) return layout.status().Within(path);
    if (Status s = WriteFileAtomically(path, layout.value().bytes); !s) return s;
    ApplyOffsets(layout.value(), package);
    return {};
}

}  // namespace skn
