#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "core/Package.h"

namespace skn {

// Replaces the buffer by its zlib stream at the default level. Buffers of fewer than two
// bytes are left as they are. Returns zlib's code (0 = Z_OK); on failure the buffer is
// unchanged.
std::int32_t PackBuffer(ByteBuffer& buffer);

// PackBuffer's stream of `data` (two bytes or more) in `out` (replaced), the same bytes,
// without copying the input first. Returns zlib's code; on failure `out` is left empty.
std::int32_t PackInto(std::span<const std::uint8_t> data, ByteBuffer& out);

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

// The next 1 to `most` bytes of a stream's packed input, or an empty span when they cannot be
// had (which ends the unpacking with Z_ERRNO). Valid until the next call.
using StreamInput = std::function<std::span<const std::uint8_t>(std::uint64_t most)>;

// What checking a stream found: zlib's code, and the length of the output, as uncompress
// would report it, when the capacity was not 0.
struct StreamCheck {
    std::int32_t code = 0;
    std::uint64_t written = 0;
};

// CheckStream over a stream of packedSize bytes that `input` hands over piece by piece, so
// that neither the input nor the output needs to be in memory whole.
StreamCheck CheckStreamFrom(std::uint64_t packedSize, const StreamInput& input,
                            std::size_t capacity);

// CheckStreamFrom that also keeps the first `keep` bytes of the output in `out` (replaced),
// whatever the code: memory follows `keep`, not the stream. A stream of fewer than two bytes
// is copied as UnpackInto copies it.
StreamCheck UnpackStreamFrom(std::uint64_t packedSize, const StreamInput& input,
                             std::size_t capacity, std::size_t keep, ByteBuffer& out);

// The code that CheckStream would return with `capacity` for a stream of two bytes or more
// whose check with `checkedCapacity` gave `check`; nothing when only checking it again can tell
// (a damaged stream whose output would fill `capacity` exactly, for one). Lets records that
// share one stream but declare different sizes have it unpacked once.
std::optional<std::int32_t> CodeForCapacity(const StreamCheck& check, std::size_t checkedCapacity,
                                            std::size_t capacity);

// The codes that CheckStream would return for one stream of packedSize bytes with each of
// the capacities, found by unpacking it once (twice at most): `open` gives a fresh reading of
// the stream from its start each time it is called.
std::vector<std::int32_t> CheckSharedStream(std::uint64_t packedSize,
                                            const std::function<StreamInput()>& open,
                                            std::span<const std::size_t> capacities);

// The most bytes that a deflate stream of packedSize bytes can unpack to, with margin.
std::uint64_t MaxUnpackedSize(std::uint64_t packedSize);

}  // namespace skn
