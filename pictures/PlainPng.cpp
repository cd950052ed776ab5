/*
 * Decodes a PNG in one pass over its chunks followed by three steps over its pixels. The chunk
 * walk checks framing, CRCs and order, and collects the IDAT data as spans into the caller's
 * bytes, so nothing is copied before the whole chunk list is accepted. The spans are then inflated
 * into one buffer in which each row is preceded by its filter byte, the filters are undone in that
 * buffer, and the result is copied into an image. Each step relies on the checks before it, and
 * any failure ends in nullopt.
 */
#include "pictures/PlainPng.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "core/Compression.h"
#include "core/ZlibStreams.h"
#include "pictures/PictureSize.h"

namespace skn {

namespace {

constexpr std::array<std::uint8_t, 8> kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// The caller must have checked that four bytes are there.
std::uint32_t BigEndian(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           std::uint32_t{p[3]};
}

// Ancillary chunks that an image library reads without changing a pixel.
bool Harmless(std::string_view type) {
    // A type not listed here, such as PLTE, tRNS or gAMA, makes ReadPlainPng give up, since it
    // could alter the pixels.
    return type == "tEXt" || type == "zTXt" || type == "iTXt" || type == "tIME" || type == "pHYs";
}

struct Header {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // With 8-bit samples this is also the bytes per pixel, the distance Unfilter looks back for
    // the left neighbour.
    std::size_t channels = 0;
};

std::optional<Header> ReadHeader(std::span<const std::uint8_t> data) {
    if (data.size() != 13) return std::nullopt;
    Header header{BigEndian(data.data()), BigEndian(data.data() + 4), 0};
    const std::uint8_t depth = data[8], colour = data[9];
    // Colour type 2 is RGB and 6 is RGBA; the last three bytes are compression, filter method and
    // interlacing.
    if (depth != 8 || (colour != 2 && colour != 6) || data[10] != 0 || data[11] != 0 ||
        data[12] != 0) {
        return std::nullopt;
    }
    header.channels = colour == 2 ? 3 : 4;
    // The sides are compared as unsigned values first, so that the casts to int never see a huge
    // one.
    if (header.width == 0 || header.height == 0 || header.width > kMaxDrawnSide ||
        header.height > kMaxDrawnSide ||
        !CheckDrawingSize({static_cast<int>(header.width), static_cast<int>(header.height)}).ok()) {
        return std::nullopt;
    }
    return header;
}

// Inflates the IDAT pieces into `rows`, which they must fill exactly with one stream.
bool Inflate(const std::vector<std::span<const std::uint8_t>>& pieces,
             std::vector<std::uint8_t>& rows) {
    int code = Z_OK;
    z_stream* const stream = ThreadInflateStream(code);
    if (stream == nullptr) return false;
    stream->next_out = rows.data();
    stream->avail_out = static_cast<uInt>(rows.size());
    // An empty piece skips the inner loop: calling inflate without input would give Z_BUF_ERROR
    // and end a valid stream early.
    for (std::size_t i = 0; i < pieces.size() && code == Z_OK; ++i) {
        stream->next_in = const_cast<Bytef*>(pieces[i].data());
        stream->avail_in = static_cast<uInt>(pieces[i].size());
        // With the rows full, inflate still reads the stream's end; more pixels give
        // Z_BUF_ERROR.
        while (code == Z_OK && stream->avail_in > 0) code = inflate(stream, Z_NO_FLUSH);
        // A further piece counts as data after the stream even when it is empty.
        if (code == Z_STREAM_END && (stream->avail_in > 0 || i + 1 < pieces.size())) {
            code = Z_DATA_ERROR;  // data after the stream
        }
    }
    // Input that runs out early leaves Z_OK, and a stream too short for the rows leaves avail_out
    // above 0; both fail.
    return code == Z_STREAM_END && stream->avail_out == 0;
}

// Picks the neighbour nearest to left + up - upLeft, ties going to left, then up, as the encoder
// did. For left 10, up 25, upLeft 20 the estimate is 15, the distances are 5, 10 and 5, and left
// wins.
int Paeth(int left, int up, int upLeft) {
    const int estimate = left + up - upLeft;
    const int toLeft = std::abs(estimate - left);
    const int toUp = std::abs(estimate - up);
    const int toUpLeft = std::abs(estimate - upLeft);
    if (toLeft <= toUp && toLeft <= toUpLeft) return left;
    return toUp <= toUpLeft ? up : upLeft;
}

// Undoes each row's filter in place; false for an unknown filter type.
bool Unfilter(std::vector<std::uint8_t>& rows, const Header& header) {
    const std::size_t bpp = header.channels;
    const std::size_t stride = header.width * bpp;
    const std::uint8_t* previous = nullptr;
    for (std::uint32_t y = 0; y < header.height; ++y) {
        std::uint8_t* line = rows.data() + y * (stride + 1);
        const std::uint8_t type = line[0];
        std::uint8_t* row = line + 1;
        // Above the first row everything counts as 0.
        auto up = [&](std::size_t x) { return previous ? previous[x] : 0; };
        switch (type) {
            case 0:
                break;
            case 1:
                // Goes left to right because each byte adds the already restored one a pixel back;
                // the sum wraps modulo 256. The first pixel has no left neighbour and stays as
                // stored.
                for (std::size_t x = bpp; x < stride; ++x) row[x] += row[x - bpp];
                break;
            case 2:
                if (previous) {
                    for (std::size_t x = 0; x < stride; ++x) row[x] += previous[x];
                }
                break;
            case 3:
                for (std::size_t x = 0; x < stride; ++x) {
                    const int left = x >= bpp ? row[x - bpp] : 0;
                    // The sum is taken as int, so 200 and 101 average to 150 instead of wrapping
                    // first.
                    row[x] += static_cast<std::uint8_t>((left + up(x)) / 2);
                }
                break;
            case 4:
                for (std::size_t x = 0; x < stride; ++x) {
                    const int left = x >= bpp ? row[x - bpp] : 0;
                    const int upLeft = x >= bpp ? up(x - bpp) : 0;
                    row[x] += static_cast<std::uint8_t>(Paeth(left, up(x), upLeft));
                }
                break;
            default:
                return false;
        }
        // The next row's filter needs this row restored, so rows must go top to bottom.
        previous = row;
    }
    return true;
}

}  // namespace

std::optional<Image> ReadPlainPng(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < kSignature.size() ||
        !std::equal(kSignature.begin(), kSignature.end(), bytes.begin())) {
        return std::nullopt;
    }
    std::optional<Header> header;
    std::vector<std::span<const std::uint8_t>> pieces;
    bool idatDone = false;
    bool ended = false;
    for (std::size_t at = kSignature.size(); !ended;) {
        // A chunk has 12 bytes besides its data: length, type and CRC. `at` never passes the end,
        // so the subtraction cannot wrap.
        if (bytes.size() - at < 12) return std::nullopt;
        const std::uint32_t length = BigEndian(bytes.data() + at);
        if (length > bytes.size() - at - 12) return std::nullopt;
        const std::span<const std::uint8_t> typed = bytes.subspan(at + 4, 4 + length);
        const std::string_view type(reinterpret_cast<const char*>(typed.data()), 4);
        const std::span<const std::uint8_t> data = typed.subspan(4);
        const std::uint32_t crc = BigEndian(bytes.data() + at + 8 + length);
        // The CRC covers the type and the data, but not the length.
        if (crc32(0, typed.data(), static_cast<uInt>(typed.size())) != crc) return std::nullopt;
        at += 12 + std::size_t{length};
        if (!header) {
            // The first chunk must be IHDR; a second one later is refused as not Harmless.
            if (type != "IHDR" || !(header = ReadHeader(data))) return std::nullopt;
            continue;
        }
        if (type == "IDAT") {
            if (idatDone) return std::nullopt;
            pieces.push_back(data);
            continue;
        }
        // Any other chunk after an IDAT closes the sequence, so a later IDAT is refused.
        if (!pieces.empty()) idatDone = true;
        if (type == "IEND") {
            ended = true;
        } else if (!Harmless(type)) {
            return std::nullopt;
        }
    }
    if (pieces.empty()) return std::nullopt;

    const std::size_t stride = header->width * header->channels;
    // A stream fills at most so many bytes, so rows that it cannot fill are refused before
    // they take memory: a few bytes claiming the largest picture cost nothing.
    std::uint64_t packed = 0;
    for (const std::span<const std::uint8_t> piece : pieces) packed += piece.size();
    // The 1 is the filter byte: a 2 x 2 RGB picture needs (6 + 1) x 2 = 14 bytes.
    if ((stride + 1) * header->height > MaxUnpackedSize(packed)) return std::nullopt;
    std::vector<std::uint8_t> rows((stride + 1) * header->height);
    if (!Inflate(pieces, rows) || !Unfilter(rows, *header)) return std::nullopt;
    Result<Image> made =
        MakeImage(static_cast<int>(header->width), static_cast<int>(header->height));
    if (!made) return std::nullopt;
    Image& image = made.value();
    const bool alpha = header->channels == 4;
    for (std::uint32_t y = 0; y < header->height; ++y) {
        const std::uint8_t* row = rows.data() + y * (stride + 1) + 1;
        Rgba* out = image.Row(static_cast<int>(y));
        for (std::uint32_t x = 0; x < header->width; ++x, row += header->channels) {
            out[x] = {row[0], row[1], row[2], alpha ? row[3] : std::uint8_t{255}};
        }
    }
    // `image` is a reference into `made`, so without the move the pixels would be copied.
    return std::move(image);
}

}  // namespace skn
