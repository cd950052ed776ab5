#include "core/Compression.h"

#include <zlib.h>

#include <cmath>
#include <limits>

namespace skn {

namespace {

// zlib's length types are uLong; on a platform where they are narrower than size_t a larger
// request cannot be expressed, which zlib would report as a full buffer.
constexpr std::size_t kMaxZlibLength = std::numeric_limits<uLong>::max();

}  // namespace

double PackCapacity(std::size_t n) {
    const double length = static_cast<double>(n);
    // nearbyint under the default rounding mode rounds a half to the even neighbour.
    return std::nearbyint(length * 0.01 + length + 12);
}

std::int32_t PackBuffer(ByteBuffer& buffer) {
    if (buffer.size() < 2) return Z_OK;
    const double capacity = PackCapacity(buffer.size());
    if (capacity > static_cast<double>(kMaxZlibLength)) return Z_MEM_ERROR;
    ByteBuffer output;
    try {
        output.resize(static_cast<std::size_t>(capacity));
    } catch (const std::bad_alloc&) {
        return Z_MEM_ERROR;
    }
    uLongf outputLength = static_cast<uLongf>(output.size());
    const int code =
        compress(output.data(), &outputLength, buffer.data(), static_cast<uLong>(buffer.size()));
    if (code != Z_OK) return code;
    output.resize(outputLength);
    buffer = std::move(output);
    return Z_OK;
}

std::int32_t UnpackBuffer(ByteBuffer& buffer, std::int32_t size) {
    // A negative size has no capacity to offer; zlib would call that a full buffer.
    const std::int64_t capacity = static_cast<std::int64_t>(size) + 1;
    if (capacity < 0) return Z_BUF_ERROR;
    return UnpackBufferWithCapacity(buffer, static_cast<std::size_t>(capacity));
}

std::int32_t UnpackBufferWithCapacity(ByteBuffer& buffer, std::size_t capacity) {
    if (buffer.size() < 2) return Z_OK;
    ByteBuffer output;
    const std::int32_t code = UnpackInto(buffer, capacity, output);
    if (code == Z_OK) buffer = std::move(output);
    return code;
}

std::int32_t UnpackInto(std::span<const std::uint8_t> packed, std::size_t capacity,
                        ByteBuffer& out) {
    out.clear();
    if (packed.size() < 2) {
        out.assign(packed.begin(), packed.end());
        return Z_OK;
    }
    if (capacity > kMaxZlibLength || packed.size() > kMaxZlibLength) return Z_MEM_ERROR;
    try {
        out.resize(capacity);
    } catch (const std::bad_alloc&) {
        out = ByteBuffer();
        return Z_MEM_ERROR;
    }
    uLongf outputLength = static_cast<uLongf>(capacity);
    const int code =
        uncompress(out.data(), &outputLength, packed.data(), static_cast<uLong>(packed.size()));
    if (code != Z_OK) {
        out = ByteBuffer();
        return code;
    }
    out.resize(outputLength);
    // A stream far shorter than its declared size would otherwise pin the whole capacity.
    if (out.capacity() - out.size() > 4096 && out.capacity() - out.size() > out.size() / 8) {
        out.shrink_to_fit();
    }
    return Z_OK;
}

std::uint64_t MaxUnpackedSize(std::uint64_t packedSize) {
    if (packedSize > (std::numeric_limits<std::uint64_t>::max() - 64) / 1032) {
        return std::numeric_limits<std::uint64_t>::max();
    }
    return 1032 * packedSize + 64;
}

}  // namespace skn
