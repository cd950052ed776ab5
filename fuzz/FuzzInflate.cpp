#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <span>

#include "core/Compression.h"

namespace {

void Require(bool condition) {
    if (!condition) __builtin_trap();
}

}  // namespace

// Unpacking and checking give what zlib's own uncompress gives; the fast inflater never
// accepts what zlib refuses and gives zlib's bytes when it accepts; and an entry unpacks to
// what zlib alone gives, with zlib's code. The first two bytes give the entry's declared size
// (little-endian), the rest is its stream.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::size_t declared = data[0] | (data[1] << 8);
    const std::span<const std::uint8_t> stream(data + 2, size - 2);

    skn::ByteBuffer zlibOut;
    const std::int32_t zlibCode = skn::UnpackInto(stream, declared + 1, zlibOut);
    // Unpacking is zlib's own uncompress, code and bytes, and so is the check of a stream;
    // fewer than two bytes are no stream and are copied as they stand.
    if (stream.size() >= 2) {
        static std::uint8_t uncompressed[65537];
        uLongf length = static_cast<uLongf>(declared + 1);
        const int code =
            uncompress(uncompressed, &length, stream.data(), static_cast<uLong>(stream.size()));
        Require(zlibCode == code && skn::CheckStream(stream, declared + 1) == code);
        Require(code != Z_OK ||
                std::equal(zlibOut.begin(), zlibOut.end(), uncompressed, uncompressed + length));
    } else {
        Require(zlibCode == 0 &&
                std::equal(zlibOut.begin(), zlibOut.end(), stream.begin(), stream.end()));
    }
    skn::ByteBuffer fastOut;
    if (skn::FastUnpackInto(stream, declared + 1, fastOut)) {
        Require(zlibCode == 0 && fastOut == zlibOut);
    }
    // Both with the declared size: the size at which libdeflate's output counts.
    skn::ByteBuffer entryOut;
    Require(skn::UnpackEntryInto(stream, declared, declared + 1, entryOut) == zlibCode);
    Require(entryOut == zlibOut);
    if (zlibCode == 0 && zlibOut.size() != declared) {
        Require(skn::UnpackEntryInto(stream, zlibOut.size(), zlibOut.size() + 1, entryOut) == 0);
        Require(entryOut == zlibOut);
    }
    return 0;
}
