#include <cstring>
#include <limits>
#include <new>
#include <span>
#include <vector>

#include "core/AtomicFile.h"
#include "core/Fields.h"
#include "core/Names.h"
#include "core/PackageIo.h"
#include "core/PackageLayout.h"
#include "core/Translation.h"

namespace skn {

namespace {

// The file as pieces: the head (header, directory, name table) built here, then each
// entry's packed data as the package holds it, with the zero bytes that pad it to 4.
struct Layout {
    ByteBuffer head;
    std::vector<std::span<const std::uint8_t>> pieces;
};

constexpr std::uint8_t kPadding[3] = {0, 0, 0};

Status Limit(const std::string& cause) { return {ErrorCode::FormatLimit, cause}; }

std::uint64_t PaddedTo4(std::uint64_t n) { return (n + 3) & ~std::uint64_t{3}; }

// Where every name and stream goes: the whole layout, computed from the content alone.
Result<PackageLayout> Plan(const SkinPackage& package) {
    // Texts are written as the bytes they hold, and their length bytes count those bytes.
    if (const auto tooLong = CheckTextLength(package.id.size(), PackageText::PackageId)) {
        return Limit(
            FillIn(Translate("Package",
                             "the package ID takes %1 bytes, more than the %2 a package can hold"),
                   {std::to_string(tooLong->bytes), std::to_string(tooLong->limit)}));
    }
    const std::size_t count = package.entries.size();
    if (count > kMaxField)
        return Limit(Translate("Package", "the package has more entries than the format can hold"));

    PackageLayout layout;
    layout.idLength = static_cast<std::int32_t>(package.id.size());
    layout.entryCount = static_cast<std::int32_t>(count);
    layout.directory.resize(count);
    const std::uint64_t directoryStart = package.id.size() + 12;
    std::uint64_t p = directoryStart + 16 * static_cast<std::uint64_t>(count);
    for (std::size_t i = 0; i < count; ++i) {
        const SkinEntry& e = package.entries[i];
        if (const auto tooLong = CheckTextLength(e.name.size(), PackageText::EntryName)) {
            return Limit(FillIn(
                Translate("Package", "entry %1: its name takes %2 bytes, more than the %3 allowed"),
                {std::to_string(i + 1), std::to_string(tooLong->bytes),
                 std::to_string(tooLong->limit)}));
        }
        if (e.size < 0) {
            return Limit(FillIn(Translate("Package", "entry %1: its size is negative"),
                                {std::to_string(i + 1)}));
        }
        layout.directory[i].nameOffset = static_cast<std::int32_t>(p - directoryStart);
        layout.directory[i].size = e.size;
        p += e.name.size() + 2;
    }
    p = PaddedTo4(p);
    if (p - directoryStart > kMaxField)
        return Limit(Translate("Package", "the name table is too large for the format"));
    layout.directorySize = static_cast<std::int32_t>(p - directoryStart);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint64_t packed = package.entries[i].packedData.size();
        if (p > kMaxField || packed > kMaxField) {
            return Limit(FillIn(Translate("Package",
                                          "entry %1: the package grows beyond the 2 GiB "
                                          "that the format can address"),
                                {std::to_string(i + 1)}));
        }
        layout.directory[i].packedSize = static_cast<std::int32_t>(packed);
        layout.directory[i].dataOffset = static_cast<std::int32_t>(p);
        p = PaddedTo4(p + packed);
    }
    if (p > std::numeric_limits<std::size_t>::max())
        return Limit(Translate("Package", "the package is too large"));
    return layout;
}

// Lays the package out as pieces of a file without touching it. The pieces point into the
// package, which must stay as it is while they are used.
Result<Layout> Build(const SkinPackage& package) {
    Result<PackageLayout> planned = Plan(package);
    if (!planned) return planned.status();
    const PackageLayout& plan = planned.value();
    const std::size_t count = package.entries.size();
    const std::uint64_t directoryStart = package.id.size() + 12;
    const std::uint64_t headSize = directoryStart + static_cast<std::uint64_t>(plan.directorySize);
    Layout layout;

    // Sized at once and filled in place; the gaps (the ID's three bytes, the byte after each
    // name, the padding) are the zeros it starts with.
    layout.head.resize(static_cast<std::size_t>(headSize));
    FieldWriter w(layout.head);
    w.WriteByte(static_cast<std::uint8_t>(package.id.size() + 2));
    w.WriteText(package.id);
    for (int k = 0; k < 3; ++k) w.WriteByte(0);
    w.WriteInt32(plan.entryCount);
    w.WriteInt32(plan.directorySize);
    for (const DirectoryRecord& r : plan.directory) {
        w.WriteInt32(r.nameOffset);
        w.WriteInt32(r.size);
        w.WriteInt32(r.packedSize);
        w.WriteInt32(r.dataOffset);
    }
    for (const SkinEntry& e : package.entries) {
        w.WriteByte(static_cast<std::uint8_t>(e.name.size()));
        w.WriteText(e.name);
        w.WriteByte(0);
    }
    while (w.position() % 4 != 0) w.WriteByte(0);

    layout.pieces.reserve(1 + 2 * count);
    layout.pieces.emplace_back(layout.head);
    for (const SkinEntry& e : package.entries) {
        layout.pieces.emplace_back(e.packedData);
        if (const std::size_t pad = PaddedTo4(e.packedData.size()) - e.packedData.size(); pad > 0) {
            layout.pieces.emplace_back(kPadding, pad);
        }
    }
    return layout;
}

Result<Layout> TryBuild(const SkinPackage& package) {
    try {
        return Build(package);
    } catch (const std::bad_alloc&) {
        return Status(ErrorCode::OutOfMemory,
                      Translate("Package", "there is not enough memory to lay it out"));
    }
}

}  // namespace

Result<PackageLayout> SavedLayout(const SkinPackage& package) {
    try {
        return Plan(package);
    } catch (const std::bad_alloc&) {
        return Status(ErrorCode::OutOfMemory,
                      Translate("Package", "there is not enough memory to lay it out"));
    }
}

Result<ByteBuffer> SerializePackage(const SkinPackage& package) {
    Result<Layout> layout = TryBuild(package);
    if (!layout) return layout.status();
    ByteBuffer bytes;
    try {
        std::size_t total = 0;
        for (const auto& piece : layout.value().pieces) total += piece.size();
        bytes.resize(total);
        std::uint8_t* out = bytes.data();
        for (const auto& piece : layout.value().pieces) {
            if (piece.empty()) continue;
            std::memcpy(out, piece.data(), piece.size());
            out += piece.size();
        }
    } catch (const std::bad_alloc&) {
        return Status(ErrorCode::OutOfMemory,
                      Translate("Package", "there is not enough memory to lay it out"));
    }
    return bytes;
}

Status SavePackage(const std::string& path, const SkinPackage& package) {
    Result<Layout> layout = TryBuild(package);
    if (!layout) return layout.status().Within(path);
    AtomicWriteOptions options;
    options.guardTarget = true;
    return WritePiecesAtomically(path, layout.value().pieces, options);
}

}  // namespace skn
