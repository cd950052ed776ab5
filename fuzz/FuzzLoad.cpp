#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>

#include "core/Compression.h"
#include "core/Fields.h"
#include "core/PackageIo.h"
#include "fuzz/FuzzSupport.h"

// Input: a package file. What loads must agree with the file read by hand: the count, each
// record, each name and packed stream as stored, and each entry's data or damage code as
// zlib's own uncompress gives it. The directory alone must load the same.

namespace {

using skn::fuzz::Require;

std::uint32_t Word(std::span<const std::uint8_t> bytes, std::size_t at) {
    std::uint32_t value = 0;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

// zlib's own uncompress with `capacity` bytes of output: its code, and whether its output
// equals data. The buffer is not zeroed: only what zlib writes is read.
int Inflate(std::span<const std::uint8_t> packed, std::uint64_t capacity,
            const skn::ByteBuffer& data, bool& same) {
    std::unique_ptr<std::uint8_t[]> out(new std::uint8_t[capacity]);
    uLongf length = static_cast<uLongf>(capacity);
    const int code =
        uncompress(out.get(), &length, packed.data(), static_cast<uLong>(packed.size()));
    same = code == Z_OK && length == data.size() &&
           (length == 0 || std::memcmp(out.get(), data.data(), length) == 0);
    return code;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    skn::fuzz::UseOneThread();
    const std::span<const std::uint8_t> bytes(data, size);
    skn::SkinPackage package;
    const skn::Status status =
        skn::LoadPackageFromBytes(bytes, "fuzz.skn", package, skn::fuzz::kMemoryBudget);
    // A refusal must explain itself, naming the file.
    if (!status.ok()) {
        Require(status.message().starts_with("fuzz.skn: "));
        return 0;
    }
    skn::SkinPackage listed;
    Require(skn::LoadPackageDirectoryFromBytes(bytes, "fuzz.skn", listed, true).ok());

    const std::size_t idLength = bytes[0] - 2u;
    const std::size_t start = idLength + 12;
    Require(package.idLength == static_cast<std::int32_t>(idLength));
    Require(package.id == std::string(bytes.begin() + 1, bytes.begin() + 1 + idLength));
    const std::uint32_t count = Word(bytes, idLength + 4);
    Require(package.entryCount == static_cast<std::int32_t>(count));
    Require(package.directorySize == static_cast<std::int32_t>(Word(bytes, idLength + 8)));
    Require(package.entries.size() == count && package.directory.size() == count);
    Require(listed.entries.size() == count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = start + 16 * i;
        const skn::DirectoryRecord& r = package.directory[i];
        Require(r.nameOffset == static_cast<std::int32_t>(Word(bytes, at)) &&
                r.size == static_cast<std::int32_t>(Word(bytes, at + 4)) &&
                r.packedSize == static_cast<std::int32_t>(Word(bytes, at + 8)) &&
                r.dataOffset == static_cast<std::int32_t>(Word(bytes, at + 12)));
        const skn::SkinEntry& e = package.entries[i];
        const std::size_t nameAt = start + static_cast<std::size_t>(r.nameOffset);
        Require(e.name == std::string(bytes.begin() + nameAt + 1,
                                      bytes.begin() + nameAt + 1 + bytes[nameAt]));
        Require(e.size == r.size && e.packedSize == r.packedSize && e.dataOffset == r.dataOffset);
        const auto packed = bytes.subspan(static_cast<std::size_t>(r.dataOffset),
                                          static_cast<std::size_t>(r.packedSize));
        Require(std::equal(packed.begin(), packed.end(), e.packedData.begin(), e.packedData.end()));
        if (packed.size() < 2) {
            // Too short to be a stream: copied as it stands.
            Require(!e.damaged() && e.data == e.packedData);
        } else {
            const std::uint64_t capacity = std::min<std::uint64_t>(
                static_cast<std::uint64_t>(r.size) + 1, skn::MaxUnpackedSize(packed.size()));
            bool same = false;
            const int code = Inflate(packed, capacity, e.data, same);
            Require(e.damageCode == code);
            Require(e.damaged() ? e.data.empty() : same);
        }
        const skn::SkinEntry& l = listed.entries[i];
        Require(l.name == e.name && l.size == e.size && l.packedSize == e.packedSize);
        Require(l.damageCode == e.damageCode && l.data.empty() && l.packedData.empty());
    }
    return 0;
}
