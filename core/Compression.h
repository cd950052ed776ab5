#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "core/Package.h"

namespace skn {

// Replaces the buffer by its zlib stream at the default level. Buffers of fewer than two
// bytes are left as they are. Returns zlib's code (0 = Z_OK); on failure the buffer is
// unchanged.
std::int32_t PackBuffer(ByteBuffer& buffer);

// The output capacity PackBuffer gives zlib for n input bytes: n * 0.01 + n + 12 in double
// precision, rounded to the nearest whole number with a half going to the even neighbour.
double PackCapacity(std::size_t n);

// Replaces a zlib stream by its unpacked bytes, allowing at most size + 1 of them. Buffers
// of fewer than two bytes are left as they are. Returns zlib's code; on failure the buffer
// still holds the packed bytes.
std::int32_t UnpackBuffer(ByteBuffer& buffer, std::int32_t size);

// UnpackBuffer with an explicit output capacity in bytes.
std::int32_t UnpackBufferWithCapacity(ByteBuffer& buffer, std::size_t capacity);

// Unpacks `packed` into `out` (replaced) with at most `capacity` bytes of output, by the same
// rules as UnpackBufferWithCapacity, but without copying the input first: fewer than two
// bytes are copied as they are. Returns zlib's code; on failure `out` is left empty.
std::int32_t UnpackInto(std::span<const std::uint8_t> packed, std::size_t capacity,
                        ByteBuffer& out);

// Which inflater UnpackEntryInto uses: libdeflate first (the default), or zlib alone. Both
// give the same results; tests, the fuzz check and benchmarks compare them with this.
enum class Inflater { Fast, Zlib };
void SetInflater(Inflater inflater);

// UnpackInto for a package entry whose directory gives `size` unpacked bytes, with the same
// result and code: for a `size` of 2 KiB or more, libdeflate unpacks first, into `out` sized
// once, and its output stands only when the stream's block headers are all of a kind zlib
// accepts (see FastUnpackInto) and it holds exactly `size` bytes (size below capacity). Any
// other stream, damaged ones included, and every smaller one, is unpacked by zlib, so every
// code stays zlib's.
std::int32_t UnpackEntryInto(std::span<const std::uint8_t> packed, std::size_t size,
                             std::size_t capacity, ByteBuffer& out);

// The fast inflater alone, for the check that it never accepts what zlib refuses: unpacks the
// zlib stream `packed` into `out` (replaced) with libdeflate and returns true when it is sound
// and unpacks to at most `capacity` bytes, and when its block headers are ones zlib accepts
// too: stored blocks and one final dynamic block (libdeflate lets through some dynamic headers
// that zlib refuses). Otherwise returns false with `out` empty; zlib may still accept such a
// stream (several Huffman blocks, fixed blocks). Fewer than two bytes are refused.
bool FastUnpackInto(std::span<const std::uint8_t> packed, std::size_t capacity, ByteBuffer& out);

// The code that UnpackInto would return for `packed` and `capacity`, found by unpacking into a
// small scratch buffer that is reused, so that it needs no memory in proportion to the output.
std::int32_t CheckStream(std::span<const std::uint8_t> packed, std::size_t capacity);

// The most bytes that a deflate stream of packedSize bytes can unpack to, with margin.
std::uint64_t MaxUnpackedSize(std::uint64_t packedSize);

}  // namespace skn
