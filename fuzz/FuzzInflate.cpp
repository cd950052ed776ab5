#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "core/Compression.h"
#include "fuzz/FuzzSupport.h"

// Unpacking and checking give what zlib's own uncompress gives; the fast inflater never
// accepts what zlib refuses and gives zlib's bytes when it accepts; and an entry unpacks to
// what zlib alone gives, with zlib's code, at its declared size and at the size that zlib
// really gives, where libdeflate's answer is taken. Input: a mode byte. Even: two bytes of
// declared size (little-endian), then the stream. Odd: a count and a level byte, then bytes
// that zlib packs at that level after repeating them count times (so that streams of
// kilobytes are valid and reach libdeflate), with the bit that a fourth byte picks flipped
// when the mode's bit 1 is set. The buffer forms and zlib alone as the entry's inflater give
// the same, and the unpacked bytes packed again give themselves back.

namespace {

using skn::fuzz::Require;

void Check(std::span<const std::uint8_t> stream, std::size_t declared) {
    skn::ByteBuffer zlibOut;
    const std::int32_t zlibCode = skn::UnpackInto(stream, declared + 1, zlibOut);
    // Unpacking is zlib's own uncompress, code and bytes, and so is the check of a stream;
    // fewer than two bytes are no stream and are copied as they stand.
    if (stream.size() >= 2) {
        static std::vector<std::uint8_t> uncompressed;
        uncompressed.resize(declared + 1);
        uLongf length = static_cast<uLongf>(declared + 1);
        const int code = uncompress(uncompressed.data(), &length, stream.data(),
                                    static_cast<uLong>(stream.size()));
        Require(zlibCode == code && skn::CheckStream(stream, declared + 1) == code);
        Require(code != Z_OK || std::equal(zlibOut.begin(), zlibOut.end(), uncompressed.begin(),
                                           uncompressed.begin() + length));
    } else {
        Require(zlibCode == 0 &&
                std::equal(zlibOut.begin(), zlibOut.end(), stream.begin(), stream.end()));
    }
    skn::ByteBuffer fastOut;
    if (skn::FastUnpackInto(stream, declared + 1, fastOut)) {
        Require(zlibCode == 0 && fastOut == zlibOut);
    }
    skn::ByteBuffer entryOut;
    Require(skn::UnpackEntryInto(stream, declared, declared + 1, entryOut) == zlibCode);
    Require(entryOut == zlibOut);
    // At the size that zlib gives: where libdeflate succeeds, its bytes are taken; with zlib
    // alone asked for, the same.
    if (zlibCode == 0 && zlibOut.size() != declared) {
        Require(skn::UnpackEntryInto(stream, zlibOut.size(), zlibOut.size() + 1, entryOut) == 0);
        Require(entryOut == zlibOut);
        skn::SetInflater(skn::Inflater::Zlib);
        Require(skn::UnpackEntryInto(stream, zlibOut.size(), zlibOut.size() + 1, entryOut) == 0);
        skn::SetInflater(skn::Inflater::Fast);
        Require(entryOut == zlibOut);
    }
    // No stream unpacks to more than the bound says, nor does the bound wrap for any size.
    Require(zlibCode != 0 || zlibOut.size() <= skn::MaxUnpackedSize(stream.size()));
    const std::uint64_t huge = std::uint64_t{declared} << 48 | stream.size();
    Require(skn::MaxUnpackedSize(huge) >= huge);

    // The buffer forms: the output replaces the stream, which a failure leaves in place.
    const skn::ByteBuffer packed(stream.begin(), stream.end());
    skn::ByteBuffer buffer = packed;
    Require(skn::UnpackBuffer(buffer, static_cast<std::int32_t>(declared)) == zlibCode);
    Require(buffer == (zlibCode == 0 ? zlibOut : packed));
    buffer = packed;
    Require(skn::UnpackBufferWithCapacity(buffer, declared + 1) == zlibCode);
    Require(buffer == (zlibCode == 0 ? zlibOut : packed));
    // Packed again, the unpacked bytes are a stream that gives them back; fewer than two
    // bytes stay as they are.
    if (zlibCode == 0) {
        skn::ByteBuffer repacked = zlibOut;
        Require(skn::PackBuffer(repacked) == 0);
        if (zlibOut.size() < 2) {
            Require(repacked == zlibOut);
        } else {
            Require(skn::UnpackBuffer(repacked, static_cast<std::int32_t>(zlibOut.size())) == 0 &&
                    repacked == zlibOut);
        }
    }
    // A size below -1 leaves no room for a single byte: zlib's "no room", the buffer as it was.
    buffer = packed;
    const std::int32_t code = skn::UnpackBuffer(buffer, -2 - static_cast<std::int32_t>(declared));
    Require(buffer == packed && (stream.size() < 2 || code == Z_BUF_ERROR));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    if ((data[0] & 1) == 0) {
        Check(std::span(data + 3, size - 3), data[1] | (data[2] << 8));
        return 0;
    }
    if (size < 4) return 0;
    // Up to 32 KiB of output from repeats: libdeflate inflates an entry from 2 KiB on, and
    // packing more would cost most of the run.
    const std::size_t count = 1 + data[1];
    const std::span<const std::uint8_t> piece(data + 4, size - 4);
    if (piece.size() * count > (std::size_t{32} << 10)) return 0;
    static std::vector<std::uint8_t> plain;
    plain.clear();
    for (std::size_t i = 0; i < count; ++i) plain.insert(plain.end(), piece.begin(), piece.end());
    static std::vector<std::uint8_t> packed;
    uLongf length = compressBound(static_cast<uLong>(plain.size()));
    packed.resize(length);
    Require(compress2(packed.data(), &length, plain.data(), static_cast<uLong>(plain.size()),
                      data[2] % 10) == Z_OK);
    packed.resize(length);
    if ((data[0] & 2) != 0) packed[data[3] % packed.size()] ^= 1u << (data[3] >> 5);
    // The declared size as a package would give it: the true one, or one byte off.
    const std::size_t declared =
        plain.size() + ((data[0] & 4) != 0) - ((data[0] & 8) != 0 && !plain.empty());
    Check(packed, declared);
    return 0;
}
