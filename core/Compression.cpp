#include "core/Compression.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>

#include "core/ZlibStreams.h"

namespace skn {

namespace {

// zlib's length types are uLong; on a platform where they are narrower than size_t a larger
// request cannot be expressed, which zlib would report as a full buffer.
constexpr std::size_t kMaxZlibLength = std::numeric_limits<uLong>::max();

std::atomic<Inflater> gInflater{Inflater::Fast};

// Below about 2 KiB of output zlib on a kept stream is as fast as libdeflate, so the check of
// the block headers that libdeflate needs first would only add to the time.
constexpr std::size_t kFastFrom = 2048;

struct FreeDecompressor {
    void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

// One decompressor per thread, made on the thread's first stream: it holds tables that every
// call rebuilds, so there is nothing to share and nothing to lock.
libdeflate_decompressor* Decompressor() {
    thread_local std::unique_ptr<libdeflate_decompressor, FreeDecompressor> decompressor(
        libdeflate_alloc_decompressor());
    return decompressor.get();
}

// Reads a deflate stream's bits, least significant first, as deflate packs them.
class BitReader {
  public:
    explicit BitReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    // The next `count` bits (at most 24) as a number; false past the end of the input.
    bool Take(unsigned count, unsigned& value) {
        if (!Fill(count)) return false;
        value = static_cast<unsigned>(buffer_ & ((1u << count) - 1));
        Drop(count);
        return true;
    }
    // Up to `count` bits without taking them, zeros past the end; `available` says how many
    // are real.
    unsigned Peek(unsigned count, unsigned& available) {
        Fill(count);
        available = have_ < count ? have_ : count;
        return static_cast<unsigned>(buffer_ & ((1u << count) - 1));
    }
    void Drop(unsigned count) {
        buffer_ >>= count;
        have_ -= count;
    }
    // Drops the bits up to the next byte, and returns the byte's offset.
    std::size_t ToByte() {
        Drop(have_ % 8);
        return next_ - have_ / 8;
    }
    // Goes on `n` bytes after the byte that ToByte returned; false past the end.
    bool SkipBytes(std::size_t at, std::size_t n) {
        if (bytes_.size() - at < n) return false;
        next_ = at + n;
        buffer_ = 0;
        have_ = 0;
        return true;
    }

  private:
    bool Fill(unsigned count) {
        while (have_ < count && next_ < bytes_.size()) {
            buffer_ |= static_cast<std::uint64_t>(bytes_[next_++]) << have_;
            have_ += 8;
        }
        return have_ >= count;
    }

    std::span<const std::uint8_t> bytes_;
    std::size_t next_ = 0;
    std::uint64_t buffer_ = 0;
    unsigned have_ = 0;
};

constexpr unsigned kMaxBits = 15;

// Whether code lengths make a complete prefix code: zlib refuses over-subscribed ones and
// never writes incomplete ones (it gives every code at least two symbols).
bool IsComplete(const std::uint8_t* lengths, unsigned n, unsigned maxBits) {
    std::array<int, 16> count{};
    for (unsigned s = 0; s < n; ++s) ++count[lengths[s]];
    int left = 1;
    for (unsigned len = 1; len <= maxBits; ++len) {
        left = left * 2 - count[len];
        if (left < 0) return false;
    }
    return left == 0;
}

// The code-length code, at most 7 bits a code, decoded by one look-up of 7 bits.
class Precode {
  public:
    bool Build(const std::array<std::uint8_t, 19>& lengths) {
        if (!IsComplete(lengths.data(), 19, 7)) return false;
        std::array<unsigned, 9> next{};
        std::array<unsigned, 8> count{};
        for (const std::uint8_t len : lengths) ++count[len];
        count[0] = 0;
        for (unsigned len = 1, code = 0; len <= 7; ++len) {
            code = (code + count[len - 1]) << 1;
            next[len] = code;
        }
        for (unsigned symbol = 0; symbol < 19; ++symbol) {
            const unsigned len = lengths[symbol];
            if (len == 0) continue;
            const unsigned code = next[len]++;
            unsigned reversed = 0;
            for (unsigned b = 0; b < len; ++b) reversed |= ((code >> b) & 1u) << (len - 1 - b);
            for (unsigned fill = reversed; fill < 128; fill += 1u << len) {
                table_[fill] = static_cast<std::uint8_t>(symbol | (len << 5));
            }
        }
        return true;
    }

    bool Decode(BitReader& in, unsigned& symbol) const {
        unsigned available = 0;
        const std::uint8_t entry = table_[in.Peek(7, available)];
        const unsigned len = entry >> 5;
        if (len > available) return false;
        in.Drop(len);
        symbol = entry & 31u;
        return true;
    }

  private:
    std::array<std::uint8_t, 128> table_{};
};

// True when zlib accepts every block header of the stream: stored blocks, then one final
// dynamic block whose header passes each of zlib's checks. libdeflate is more lenient with
// dynamic headers (a run of code lengths may overrun their number, for one), so its output
// stands only for streams whose headers are all known to be zlib's kind; for the rest, such
// as fixed blocks or several Huffman blocks, whose later headers lie where only decoding
// finds them, false sends the stream to zlib. Everything after the headers is checked by
// libdeflate as zlib checks it.
bool HeadersAreZlibs(std::span<const std::uint8_t> stream) {
    if (stream.size() < 2) return false;
    BitReader in(stream.subspan(2));
    for (;;) {
        unsigned final = 0;
        unsigned type = 0;
        if (!in.Take(1, final) || !in.Take(2, type)) return false;
        if (type == 0) {
            const std::size_t at = in.ToByte();
            unsigned length = 0;
            unsigned complement = 0;
            if (!in.Take(16, length) || !in.Take(16, complement)) return false;
            if ((length ^ 0xFFFFu) != complement || !in.SkipBytes(at + 4, length)) return false;
            if (final) return true;
            continue;
        }
        if (type != 2 || !final) return false;
        unsigned hlit = 0;
        unsigned hdist = 0;
        unsigned hclen = 0;
        if (!in.Take(5, hlit) || !in.Take(5, hdist) || !in.Take(4, hclen)) return false;
        const unsigned lengthCodes = hlit + 257;
        const unsigned distanceCodes = hdist + 1;
        if (lengthCodes > 286 || distanceCodes > 30) return false;
        static constexpr std::uint8_t kOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                    11, 4,  12, 3, 13, 2, 14, 1, 15};
        std::array<std::uint8_t, 19> precodeLengths{};
        for (unsigned i = 0; i < hclen + 4; ++i) {
            unsigned length = 0;
            if (!in.Take(3, length)) return false;
            precodeLengths[kOrder[i]] = static_cast<std::uint8_t>(length);
        }
        Precode precode;
        if (!precode.Build(precodeLengths)) return false;
        std::array<std::uint8_t, 286 + 30> lengths{};
        const unsigned total = lengthCodes + distanceCodes;
        for (unsigned i = 0; i < total;) {
            unsigned symbol = 0;
            if (!precode.Decode(in, symbol)) return false;
            if (symbol < 16) {
                lengths[i++] = static_cast<std::uint8_t>(symbol);
                continue;
            }
            unsigned repeat = 0;
            std::uint8_t value = 0;
            if (symbol == 16) {
                if (i == 0 || !in.Take(2, repeat)) return false;
                value = lengths[i - 1];
                repeat += 3;
            } else if (symbol == 17) {
                if (!in.Take(3, repeat)) return false;
                repeat += 3;
            } else {
                if (!in.Take(7, repeat)) return false;
                repeat += 11;
            }
            if (repeat > total - i) return false;
            while (repeat-- > 0) lengths[i++] = value;
        }
        return lengths[256] != 0 && IsComplete(lengths.data(), lengthCodes, kMaxBits) &&
               IsComplete(lengths.data() + lengthCodes, distanceCodes, kMaxBits);
    }
}

constexpr uInt kMaxChunk = std::numeric_limits<uInt>::max();

// zlib's compress2 at the default level, step by step on the thread's kept stream, so that
// every byte and code stays what compress gives.
int Compress(Bytef* dest, uLongf* destLen, const Bytef* source, uLong sourceLen) {
    int code = Z_OK;
    z_stream* const stream = ThreadDeflateStream(code);
    uLong left = *destLen;
    *destLen = 0;
    if (stream == nullptr) return code;
    stream->next_out = dest;
    stream->avail_out = 0;
    stream->next_in = const_cast<Bytef*>(source);
    stream->avail_in = 0;
    do {
        if (stream->avail_out == 0) {
            stream->avail_out = left > kMaxChunk ? kMaxChunk : static_cast<uInt>(left);
            left -= stream->avail_out;
        }
        if (stream->avail_in == 0) {
            stream->avail_in = sourceLen > kMaxChunk ? kMaxChunk : static_cast<uInt>(sourceLen);
            sourceLen -= stream->avail_in;
        }
        code = deflate(stream, sourceLen ? Z_NO_FLUSH : Z_FINISH);
    } while (code == Z_OK);
    *destLen = stream->total_out;
    return code == Z_STREAM_END ? Z_OK : code;
}

// zlib's uncompress step by step on the thread's stream, with `capacity` bytes of output
// taken chunk by chunk: next(left) gives the next place to write, of 1 to `left` bytes, and
// is called only while output remains to be given. The `packedSize` bytes of input come from
// input(most), the next 1 to `most` of them, or an empty span when they cannot be had, which
// ends the unpacking with Z_ERRNO. Returns uncompress's code; `written` is what uncompress
// would report as the output's length.
template <typename NextChunk, typename NextInput>
int UncompressFrom(std::uint64_t packedSize, NextInput&& input, std::size_t capacity,
                   NextChunk&& next, std::uint64_t& written) {
    written = 0;
    int code = Z_OK;
    z_stream* const stream = ThreadInflateStream(code);
    if (stream == nullptr) return code;
    stream->avail_in = 0;
    stream->avail_out = 0;
    std::uint64_t left_in = packedSize;
    // uncompress gives a zero capacity one byte, to tell an empty stream from a longer one.
    std::uint8_t one = 0;
    std::uint64_t left = capacity == 0 ? 1 : capacity;
    do {
        if (stream->avail_out == 0 && left > 0) {
            const std::uint64_t most = left < kMaxChunk ? left : kMaxChunk;
            const std::span<std::uint8_t> chunk =
                capacity == 0 ? std::span<std::uint8_t>(&one, 1) : next(most);
            stream->next_out = chunk.data();
            stream->avail_out = static_cast<uInt>(chunk.size());
            left -= chunk.size();
        }
        if (stream->avail_in == 0 && left_in > 0) {
            const std::span<const std::uint8_t> got =
                input(left_in > kMaxChunk ? kMaxChunk : left_in);
            if (got.empty()) return Z_ERRNO;
            stream->next_in = const_cast<Bytef*>(got.data());
            stream->avail_in = static_cast<uInt>(got.size());
            left_in -= got.size();
        }
        code = inflate(stream, Z_NO_FLUSH);
    } while (code == Z_OK);
    std::uint64_t room = left + stream->avail_out;
    if (capacity == 0 && code == Z_BUF_ERROR && stream->total_out != 0) room = 1;
    if (capacity != 0) written = stream->total_out;
    if (code == Z_STREAM_END) return Z_OK;
    if (code == Z_NEED_DICT) return Z_DATA_ERROR;
    if (code == Z_BUF_ERROR && room != 0) return Z_DATA_ERROR;
    return code;
}

// UncompressFrom over input that is all in memory.
template <typename NextChunk>
int Uncompress(std::span<const std::uint8_t> packed, std::size_t capacity, NextChunk&& next,
               std::uint64_t& written) {
    std::size_t at = 0;
    return UncompressFrom(
        packed.size(),
        [&](std::uint64_t most) {
            const auto n = static_cast<std::size_t>(most);
            const std::span<const std::uint8_t> chunk = packed.subspan(at, n);
            at += n;
            return chunk;
        },
        capacity, std::forward<NextChunk>(next), written);
}

// The scratch output that checking a stream goes round.
constexpr std::size_t kScratch = 16384;

}  // namespace

void SetInflater(Inflater inflater) { gInflater.store(inflater, std::memory_order_relaxed); }

double PackCapacity(std::size_t n) {
    const double length = static_cast<double>(n);
    // nearbyint under the default rounding mode rounds a half to the even neighbour.
    return std::nearbyint(length * 0.01 + length + 12);
}

std::int32_t PackInto(std::span<const std::uint8_t> data, ByteBuffer& out) {
    out.clear();
    const double capacity = PackCapacity(data.size());
    if (capacity > static_cast<double>(kMaxZlibLength) || data.size() > kMaxZlibLength)
        return Z_MEM_ERROR;
    try {
        out.resize(static_cast<std::size_t>(capacity));
    } catch (const std::bad_alloc&) {
        return Z_MEM_ERROR;
    }
    uLongf outputLength = static_cast<uLongf>(out.size());
    const int code =
        Compress(out.data(), &outputLength, data.data(), static_cast<uLong>(data.size()));
    if (code != Z_OK) {
        out.clear();
        return code;
    }
    out.resize(outputLength);
    return Z_OK;
}

std::int32_t PackBuffer(ByteBuffer& buffer) {
    if (buffer.size() < 2) return Z_OK;
    ByteBuffer output;
    const std::int32_t code = PackInto(buffer, output);
    if (code != Z_OK) return code;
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
    std::uint64_t written = 0;
    int code = Z_OK;
    try {
        // The whole capacity is reserved, so that the output never moves, but filled only as
        // the output reaches it, in chunks that double: a stream far shorter than its
        // declared size costs what it holds, not what it claims.
        out.reserve(capacity);
        const std::size_t first = std::max<std::size_t>(std::size_t{16} << 10, 4 * packed.size());
        code = Uncompress(
            packed, capacity,
            [&out, first](std::uint64_t left) {
                const std::size_t done = out.size();
                const std::size_t chunk =
                    static_cast<std::size_t>(std::min<std::uint64_t>(left, std::max(first, done)));
                out.resize(done + chunk);
                return std::span<std::uint8_t>(out.data() + done, chunk);
            },
            written);
    } catch (const std::bad_alloc&) {
        code = Z_MEM_ERROR;
    }
    if (code != Z_OK) {
        out = ByteBuffer();
        return code;
    }
    out.resize(static_cast<std::size_t>(written));
    // A stream far shorter than its declared size would otherwise pin the whole capacity.
    if (out.capacity() - out.size() > 4096 && out.capacity() - out.size() > out.size() / 8) {
        out.shrink_to_fit();
    }
    return Z_OK;
}

std::int32_t UnpackEntryInto(std::span<const std::uint8_t> packed, std::size_t size,
                             std::size_t capacity, ByteBuffer& out) {
    libdeflate_decompressor* const decompressor =
        gInflater.load(std::memory_order_relaxed) == Inflater::Fast && packed.size() >= 2 &&
                size < capacity && size >= kFastFrom
            ? Decompressor()
            : nullptr;
    if (decompressor != nullptr && HeadersAreZlibs(packed)) {
        out.clear();
        try {
            out.resize(size);
        } catch (const std::bad_alloc&) {
            out = ByteBuffer();
            return Z_MEM_ERROR;
        }
        // No actual size asked for: libdeflate then succeeds only on exactly `size` bytes.
        if (libdeflate_zlib_decompress(decompressor, packed.data(), packed.size(), out.data(), size,
                                       nullptr) == LIBDEFLATE_SUCCESS) {
            return Z_OK;
        }
    }
    return UnpackInto(packed, capacity, out);
}

bool FastUnpackInto(std::span<const std::uint8_t> packed, std::size_t capacity, ByteBuffer& out) {
    out.clear();
    libdeflate_decompressor* const decompressor = Decompressor();
    if (packed.size() < 2 || decompressor == nullptr || !HeadersAreZlibs(packed)) return false;
    out.resize(capacity);
    std::size_t length = 0;
    if (libdeflate_zlib_decompress(decompressor, packed.data(), packed.size(), out.data(), capacity,
                                   &length) != LIBDEFLATE_SUCCESS) {
        out = ByteBuffer();
        return false;
    }
    out.resize(length);
    return true;
}

std::int32_t CheckStream(std::span<const std::uint8_t> packed, std::size_t capacity) {
    if (packed.size() < 2) return Z_OK;
    if (capacity > kMaxZlibLength || packed.size() > kMaxZlibLength) return Z_MEM_ERROR;
    // The output goes round one scratch buffer.
    std::uint8_t scratch[kScratch];
    std::uint64_t written = 0;
    return Uncompress(
        packed, capacity,
        [&scratch](std::uint64_t left) {
            return std::span<std::uint8_t>(scratch, left < sizeof scratch ? left : sizeof scratch);
        },
        written);
}

StreamCheck CheckStreamFrom(std::uint64_t packedSize, const StreamInput& input,
                            std::size_t capacity) {
    if (packedSize < 2) return {Z_OK, 0};
    if (capacity > kMaxZlibLength || packedSize > kMaxZlibLength) return {Z_MEM_ERROR, 0};
    std::uint8_t scratch[kScratch];
    StreamCheck check;
    check.code = UncompressFrom(
        packedSize, input, capacity,
        [&scratch](std::uint64_t left) {
            return std::span<std::uint8_t>(scratch, left < sizeof scratch ? left : sizeof scratch);
        },
        check.written);
    return check;
}

StreamCheck UnpackStreamFrom(std::uint64_t packedSize, const StreamInput& input,
                             std::size_t capacity, std::size_t keep, ByteBuffer& out) {
    out.clear();
    if (packedSize < 2) {
        while (out.size() < packedSize) {
            const std::span<const std::uint8_t> got = input(packedSize - out.size());
            if (got.empty()) return {Z_ERRNO, 0};
            out.insert(out.end(), got.begin(), got.end());
        }
        out.resize(std::min(out.size(), keep));
        return {Z_OK, packedSize};
    }
    if (capacity > kMaxZlibLength || packedSize > kMaxZlibLength) return {Z_MEM_ERROR, 0};
    std::uint8_t scratch[kScratch];
    StreamCheck check;
    try {
        // Reserved once, so that the kept bytes never move, and filled only as the output
        // reaches them; the rest goes round the scratch.
        out.reserve(std::min(keep, capacity));
        check.code = UncompressFrom(
            packedSize, input, capacity,
            [&](std::uint64_t left) {
                const std::size_t done = out.size();
                if (done < keep) {
                    const std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(
                        {left, keep - done, std::max<std::size_t>(done, std::size_t{16} << 10)}));
                    out.resize(done + chunk);
                    return std::span<std::uint8_t>(out.data() + done, chunk);
                }
                return std::span<std::uint8_t>(scratch,
                                               left < sizeof scratch ? left : sizeof scratch);
            },
            check.written);
    } catch (const std::bad_alloc&) {
        out = ByteBuffer();
        return {Z_MEM_ERROR, 0};
    }
    out.resize(static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), check.written)));
    return check;
}

std::optional<std::int32_t> CodeForCapacity(const StreamCheck& check, std::size_t checkedCapacity,
                                            std::size_t capacity) {
    if (capacity == checkedCapacity) return check.code;
    if (capacity > kMaxZlibLength) return Z_MEM_ERROR;
    // Codes that say nothing about the stream, and the one byte a zero capacity gets, need a
    // check of their own.
    if (checkedCapacity == 0 || capacity == 0 || checkedCapacity > kMaxZlibLength) return {};
    if (check.code != Z_OK && check.code != Z_DATA_ERROR && check.code != Z_BUF_ERROR) return {};
    // inflate writes the same bytes and meets the same faults whatever room it is given, until
    // the room runs out: then it stops, with Z_BUF_ERROR, at the first byte beyond it.
    const std::uint64_t written = check.written;
    if (check.code == Z_BUF_ERROR) {
        // The output filled the checked capacity and the stream wanted more.
        if (capacity < checkedCapacity) return Z_BUF_ERROR;
        return {};
    }
    if (capacity > written) return check.code;
    if (capacity < written) return Z_BUF_ERROR;
    // Exactly full: a stream that ended still ends; one that failed may now fail for room.
    if (check.code == Z_OK) return Z_OK;
    return {};
}

std::vector<std::int32_t> CheckSharedStream(std::uint64_t packedSize,
                                            const std::function<StreamInput()>& open,
                                            std::span<const std::size_t> capacities) {
    std::vector<std::int32_t> codes(capacities.size(), Z_OK);
    if (capacities.empty() || packedSize < 2) return codes;
    const std::size_t most = *std::max_element(capacities.begin(), capacities.end());
    const StreamCheck found = CheckStreamFrom(packedSize, open(), most);
    std::optional<std::pair<std::size_t, std::int32_t>> again;
    for (std::size_t i = 0; i < capacities.size(); ++i) {
        if (const std::optional<std::int32_t> code = CodeForCapacity(found, most, capacities[i])) {
            codes[i] = *code;
            continue;
        }
        // Only the capacity that the output fills exactly is left, so one more check at most.
        if (!again || again->first != capacities[i]) {
            again.emplace(capacities[i], CheckStreamFrom(packedSize, open(), capacities[i]).code);
        }
        codes[i] = again->second;
    }
    return codes;
}

std::uint64_t MaxUnpackedSize(std::uint64_t packedSize) {
    if (packedSize > (std::numeric_limits<std::uint64_t>::max() - 64) / 1032) {
        return std::numeric_limits<std::uint64_t>::max();
    }
    return 1032 * packedSize + 64;
}

}  // namespace skn
