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

// What zlib's uncompress gives with `capacity` bytes of output: its code, and whether its
// output equals data. The same steps as uncompress, with all the input and output given at
// once, on one stream that is reset for each entry (zlib's reset equals a new stream) and
// into a buffer kept from entry to entry, so that the check costs no allocation an entry. The
// buffer is not cleared: only what zlib writes is read. The inflate target holds UnpackInto to
// uncompress itself.
int Inflate(std::span<const std::uint8_t> packed, std::uint64_t capacity,
            const skn::ByteBuffer& data, bool& same) {
    static z_stream stream = [] {
        z_stream fresh{};
        Require(inflateInit(&fresh) == Z_OK);
        return fresh;
    }();
    // Kept up to 1 MiB; a larger one goes with its entry, so that it pins no memory.
    static std::unique_ptr<std::uint8_t[]> kept(new std::uint8_t[1 << 20]);
    std::unique_ptr<std::uint8_t[]> large;
    if (capacity > (1u << 20)) large.reset(new std::uint8_t[capacity]);
    std::uint8_t* const out = large ? large.get() : kept.get();
    std::uint8_t one = 0;
    Require(inflateReset(&stream) == Z_OK);
    stream.next_in = const_cast<Bytef*>(packed.data());
    stream.avail_in = static_cast<uInt>(packed.size());
    // uncompress gives a zero capacity one byte of its own.
    stream.next_out = capacity == 0 ? &one : out;
    stream.avail_out = capacity == 0 ? 1 : static_cast<uInt>(capacity);
    int code = Z_OK;
    do {
        code = inflate(&stream, Z_NO_FLUSH);
    } while (code == Z_OK);
    const std::uint64_t length = capacity == 0 ? 0 : stream.total_out;
    std::uint64_t left = stream.avail_out;
    if (capacity == 0 && code == Z_BUF_ERROR && stream.total_out != 0) left = 1;
    code = code == Z_STREAM_END               ? Z_OK
           : code == Z_NEED_DICT              ? Z_DATA_ERROR
           : code == Z_BUF_ERROR && left != 0 ? Z_DATA_ERROR
                                              : code;
    same = code == Z_OK && length == data.size() &&
           (length == 0 || std::memcmp(out, data.data(), length) == 0);
    return code;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    skn::fuzz::UseOneThread();
    const std::span<const std::uint8_t> bytes(data, size);
    skn::SkinPackage package;
    skn::PackageLayout layout;
    const skn::Status status =
        skn::LoadPackageFromBytes(bytes, "fuzz.skn", package, skn::fuzz::kMemoryBudget, &layout);
    // A refusal must explain itself, naming the file.
    if (!status.ok()) {
        Require(status.message().starts_with("fuzz.skn: "));
        return 0;
    }
    skn::SkinPackage listed;
    skn::PackageLayout listedLayout;
    Require(
        skn::LoadPackageDirectoryFromBytes(bytes, "fuzz.skn", listed, true, &listedLayout).ok());

    const std::size_t idLength = bytes[0] - 2u;
    const std::size_t start = idLength + 12;
    Require(layout.idLength == static_cast<std::int32_t>(idLength));
    Require(package.id == std::string(bytes.begin() + 1, bytes.begin() + 1 + idLength));
    const std::uint32_t count = Word(bytes, idLength + 4);
    Require(layout.entryCount == static_cast<std::int32_t>(count));
    Require(layout.directorySize == static_cast<std::int32_t>(Word(bytes, idLength + 8)));
    Require(package.entries.size() == count && layout.directory.size() == count);
    Require(listed.entries.size() == count && listedLayout.directory.size() == count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = start + 16 * i;
        const skn::DirectoryRecord& r = layout.directory[i];
        Require(r.nameOffset == static_cast<std::int32_t>(Word(bytes, at)) &&
                r.size == static_cast<std::int32_t>(Word(bytes, at + 4)) &&
                r.packedSize == static_cast<std::int32_t>(Word(bytes, at + 8)) &&
                r.dataOffset == static_cast<std::int32_t>(Word(bytes, at + 12)));
        const skn::SkinEntry& e = package.entries[i];
        const std::size_t nameAt = start + static_cast<std::size_t>(r.nameOffset);
        Require(e.name == std::string(bytes.begin() + nameAt + 1,
                                      bytes.begin() + nameAt + 1 + bytes[nameAt]));
        Require(e.size == r.size && e.packedData.size() == static_cast<std::size_t>(r.packedSize));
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
        const skn::DirectoryRecord& lr = listedLayout.directory[i];
        Require(l.name == e.name && l.size == e.size && lr.size == r.size &&
                lr.packedSize == r.packedSize && lr.dataOffset == r.dataOffset &&
                lr.nameOffset == r.nameOffset);
        Require(l.damageCode == e.damageCode && l.data.empty() && l.packedData.empty());
    }
    return 0;
}
