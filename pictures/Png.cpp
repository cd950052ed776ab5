#include "pictures/Png.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>
#include <vector>

#include "core/Compression.h"
#include "core/Translation.h"
#include "pictures/PictureSize.h"
#include "pictures/PngReasons.h"

namespace skn {

namespace {

constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// 100 dots an inch, which Qt's writer put in every PNG this program wrote before, so that
// the files stay byte for byte the same.
constexpr png_uint_32 kDotsPerMetre = 3937;

// Above this many bits a byte a picture is stored rather than packed; see WriteInto.
constexpr double kStoredAboveBits = 4.5;

static_assert(sizeof(Rgba) == 4, "rows of Rgba are what the PNG library reads and writes");

// The library's reason for a failure. Its errors and warnings come here rather than to
// standard error, where a command's own output would be spoilt.
struct Reason {
    char text[256] = {};
};

void OnError(png_structp png, png_const_charp message) {
    auto* reason = static_cast<Reason*>(png_get_error_ptr(png));
    std::snprintf(reason->text, sizeof reason->text, "%s", message);
    png_longjmp(png, 1);
}

// Warnings are about what the library mends or passes over (a bad ancillary chunk); the
// pixels come out all the same.
void OnWarning(png_structp, png_const_charp) {}

std::uint32_t BigEndian(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           std::uint32_t{p[3]};
}

// The bytes of all IDAT chunks together, by their length fields, each no more than the file
// holds after it: a length field alone could claim gigabytes in a few bytes.
std::uint64_t ImageDataBytes(std::span<const std::uint8_t> bytes) {
    std::uint64_t total = 0;
    for (std::size_t at = 8; at + 8 <= bytes.size();) {
        const std::uint32_t length = BigEndian(bytes.data() + at);
        if (std::memcmp(bytes.data() + at + 4, "IDAT", 4) == 0) {
            total += std::min<std::uint64_t>(length, bytes.size() - (at + 8));
        }
        // The length, the type, the data and the CRC.
        at += 12 + std::size_t{length};
    }
    return total;
}

struct Reader {
    png_structp png = nullptr;
    png_infop info = nullptr;
    Reason reason;
    std::span<const std::uint8_t> bytes;
    std::size_t at = 0;
    std::uint64_t imageData = 0;
    Status refused;  // a failure of this program's own rules rather than the library's
    Image image;
    std::vector<png_bytep> rows;

    ~Reader() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

void ReadBytes(png_structp png, png_bytep out, png_size_t length) {
    auto* reader = static_cast<Reader*>(png_get_io_ptr(png));
    if (length > reader->bytes.size() - reader->at) png_error(png, "the file ends early");
    std::memcpy(out, reader->bytes.data() + reader->at, length);
    reader->at += length;
}

// The part that the library may jump out of: no object with a destructor is made in this
// frame, and nothing set here is read after a jump.
bool ReadInto(Reader& r) {
    if (setjmp(png_jmpbuf(r.png))) return false;
    png_set_read_fn(r.png, &r, ReadBytes);
    // The drawing limits decide, with their own words; the library's defaults would refuse
    // some sizes first in other words.
    png_set_user_limits(r.png, 0x7FFFFFFF, 0x7FFFFFFF);
    // Only the pixels matter here. The library would read these chunks into a buffer of the
    // length their field claims, cleared whole before the file is seen to end: 52 bytes naming
    // a text of 512 MiB took 550 MB. Skipped, they are read through and dropped.
    static constexpr png_byte kUnused[] = "tEXt\0zTXt\0iTXt\0iCCP\0sPLT\0eXIf\0pCAL\0sCAL";
    png_set_keep_unknown_chunks(r.png, PNG_HANDLE_CHUNK_NEVER, kUnused, sizeof kUnused / 5);
    png_read_info(r.png, r.info);
    const png_uint_32 width = png_get_image_width(r.png, r.info);
    const png_uint_32 height = png_get_image_height(r.png, r.info);
    // The library allows no side beyond 2^31 - 1.
    if (Status size = CheckDrawingSize({static_cast<int>(width), static_cast<int>(height)});
        !size) {
        r.refused = std::move(size);
        return false;
    }
    // The stream can fill at most so many bytes: rows that it cannot fill are refused before
    // they take memory, so a few bytes claiming the largest picture cost nothing.
    if (std::uint64_t{png_get_rowbytes(r.png, r.info)} * height > MaxUnpackedSize(r.imageData)) {
        png_error(r.png, "Not enough image data");
    }
    png_set_expand(r.png);
    png_set_scale_16(r.png);
    png_set_gray_to_rgb(r.png);
    png_set_filler(r.png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(r.png);
    png_read_update_info(r.png, r.info);
    if (png_get_rowbytes(r.png, r.info) != std::size_t{width} * 4) {
        png_error(r.png, "the pixels do not come out as RGBA");
    }
    Result<Image> made = MakeImage(static_cast<int>(width), static_cast<int>(height));
    if (!made) {
        r.refused = made.status();
        return false;
    }
    r.image = std::move(made).value();
    try {
        r.rows.resize(height);
    } catch (const std::bad_alloc&) {
        r.refused = {ErrorCode::OutOfMemory,
                     Translate("Pictures", "there is not enough memory for the image")};
        return false;
    }
    for (png_uint_32 y = 0; y < height; ++y) {
        r.rows[y] = reinterpret_cast<png_bytep>(r.image.Row(static_cast<int>(y)));
    }
    png_read_image(r.png, r.rows.data());
    png_read_end(r.png, nullptr);
    return true;
}

struct Writer {
    png_structp png = nullptr;
    png_infop info = nullptr;
    Reason reason;
    ByteBuffer out;
    bool outOfMemory = false;

    ~Writer() { png_destroy_write_struct(&png, info ? &info : nullptr); }
};

void WriteBytes(png_structp png, png_bytep data, png_size_t length) {
    auto* writer = static_cast<Writer*>(png_get_io_ptr(png));
    try {
        writer->out.insert(writer->out.end(), data, data + length);
    } catch (const std::bad_alloc&) {
        writer->outOfMemory = true;
    } catch (const std::length_error&) {
        writer->outOfMemory = true;
    }
    // Outside the handler: the jump must not leave an exception behind.
    if (writer->outOfMemory) png_error(png, "out of memory");
}

void Flush(png_structp) {}

// Order-0 entropy in bits a byte of the sampled rows' samples, as they are (no filter) and as
// differences from the row above (the Up filter), the smaller of the two: about what
// Huffman coding after the better of those filters packs a byte to. A few rows spread over
// the picture tell it, at a small share of the cost of packing it.
double SampledBitsPerByte(const Image& image, bool withAlpha) {
    constexpr int kRows = 16;
    const int channels = withAlpha ? 4 : 3;
    std::array<std::uint32_t, 256> plain{};
    std::array<std::uint32_t, 256> up{};
    std::uint32_t count = 0;
    const int height = image.height();
    for (int k = 1; k <= kRows && height > 1; ++k) {
        const int y =
            std::max(1, static_cast<int>(static_cast<long long>(height) * k / (kRows + 1)));
        const auto* row = reinterpret_cast<const std::uint8_t*>(image.Row(y));
        const auto* above = reinterpret_cast<const std::uint8_t*>(image.Row(y - 1));
        for (int x = 0; x < image.width(); ++x) {
            for (int c = 0; c < channels; ++c) {
                const std::size_t at =
                    std::size_t{4} * static_cast<std::size_t>(x) + static_cast<std::size_t>(c);
                ++plain[row[at]];
                ++up[static_cast<std::uint8_t>(row[at] - above[at])];
            }
        }
        count += static_cast<std::uint32_t>(image.width() * channels);
    }
    if (count == 0) return 0;
    const auto bits = [count](const std::array<std::uint32_t, 256>& histogram) {
        double sum = 0;
        for (const std::uint32_t n : histogram) {
            if (n != 0) sum -= n * std::log2(static_cast<double>(n) / count);
        }
        return sum / count;
    };
    return std::min(bits(plain), bits(up));
}

// How the writer packs the rows.
enum class Packing { Usual, Fast, Stored };

Packing PackingFor(const Image& image, bool withAlpha, PngEffort effort) {
    if (effort == PngEffort::Small) return Packing::Usual;
    // libpng inflates a row at a time, and zlib's fast loop needs room for a longest match
    // (258 bytes): narrower rows inflate byte by byte, four to five times slower than stored
    // blocks are copied. Such pictures are small, so they are stored.
    const std::size_t rowBytes =
        std::size_t{1} + static_cast<std::size_t>(image.width()) * (withAlpha ? 4 : 3);
    // Noise-like pictures (dithered or photographic ones at 5 bits a channel) pack to no less
    // than about 5/8 of their bytes, at about seven times the cost of storing them: measured
    // on 724 x 724 noise, 11 ms at level 1 against 1.5 ms stored, where the rest of unpacking
    // the entry takes about 8 ms. Such pictures are stored too.
    if (rowBytes < 258 || SampledBitsPerByte(image, withAlpha) > kStoredAboveBits) {
        return Packing::Stored;
    }
    return Packing::Fast;
}

bool WriteInto(Writer& w, const Image& image, bool withAlpha, Packing packing) {
    if (setjmp(png_jmpbuf(w.png))) return false;
    png_set_write_fn(w.png, &w, WriteBytes, Flush);
    png_set_IHDR(w.png, w.info, static_cast<png_uint_32>(image.width()),
                 static_cast<png_uint_32>(image.height()), 8,
                 withAlpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_pHYs(w.png, w.info, kDotsPerMetre, kDotsPerMetre, PNG_RESOLUTION_METER);
    if (packing == Packing::Stored) {
        png_set_filter(w.png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
        png_set_compression_level(w.png, Z_NO_COMPRESSION);
    } else if (packing == Packing::Fast) {
        // Every filter on every row at zlib's default level costs ten times as much. Measured
        // on pictures of 724 x 724, flat and noisy: the Up filter with run-length matching at
        // the fastest level was the quickest or near it on both, within 1.5 times the
        // smallest size on flat ones and smaller than level 1's on noisy ones.
        png_set_filter(w.png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
        png_set_compression_level(w.png, 1);
        png_set_compression_strategy(w.png, Z_RLE);
    }
    png_write_info(w.png, w.info);
    // The rows are RGBA as they lie; for RGB the library leaves out every fourth byte.
    if (!withAlpha) png_set_filler(w.png, 0, PNG_FILLER_AFTER);
    for (int y = 0; y < image.height(); ++y) {
        png_write_row(w.png, reinterpret_cast<png_const_bytep>(image.Row(y)));
    }
    png_write_end(w.png, nullptr);
    return true;
}

Status CannotRead(const Reason& reason) {
    return {ErrorCode::ReadFailed, FillIn(Translate("Pictures", "cannot read the image: %1"),
                                          {PngReasonText(reason.text)})};
}

}  // namespace

bool IsPngBytes(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= sizeof kSignature &&
           std::equal(std::begin(kSignature), std::end(kSignature), bytes.begin());
}

Result<Image> DecodePng(std::span<const std::uint8_t> bytes) {
    Reader r;
    r.bytes = bytes;
    r.imageData = ImageDataBytes(bytes);
    r.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &r.reason, OnError, OnWarning);
    if (r.png) r.info = png_create_info_struct(r.png);
    if (!r.png || !r.info) {
        return Status{ErrorCode::OutOfMemory,
                      Translate("Pictures", "there is not enough memory for the image")};
    }
    if (!ReadInto(r)) {
        if (!r.refused.ok()) return r.refused;
        return CannotRead(r.reason);
    }
    return std::move(r.image);
}

Result<ByteBuffer> EncodePng(const Image& image, bool withAlpha, PngEffort effort) {
    if (image.empty()) {
        return Status{
            ErrorCode::BadPicture,
            FillIn(
                Translate("Pictures", "a picture of %1 x %2 pixels is empty; a PNG cannot hold it"),
                {std::to_string(image.width()), std::to_string(image.height())})};
    }
    Writer w;
    w.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &w.reason, OnError, OnWarning);
    if (w.png) w.info = png_create_info_struct(w.png);
    const Status noMemory{ErrorCode::OutOfMemory,
                          Translate("Pictures", "there is not enough memory for the PNG image")};
    if (!w.png || !w.info) return noMemory;
    const Packing packing = PackingFor(image, withAlpha, effort);
    try {
        // Stored rows take their size, a filter byte each, and a few bytes a block and chunk;
        // otherwise about what a picture of flat areas packs to, more varied ones growing it.
        const std::size_t stored =
            static_cast<std::size_t>(image.height()) *
            (1 + static_cast<std::size_t>(image.width()) * (withAlpha ? 4 : 3));
        w.out.reserve(packing == Packing::Stored
                          ? stored + stored / 256 + 1024
                          : image.pixels().size() * (withAlpha ? 2 : 1) + 256);
    } catch (const std::bad_alloc&) {
        return noMemory;
    }
    if (!WriteInto(w, image, withAlpha, packing)) {
        if (w.outOfMemory) return noMemory;
        return Status{ErrorCode::WriteFailed,
                      FillIn(Translate("Pictures", "cannot make the PNG: %1"),
                             {PngReasonText(w.reason.text)})};
    }
    return std::move(w.out);
}

Status WritePng(const std::string& path, const Image& image, bool withAlpha,
                const AtomicWriteOptions& options) {
    Result<ByteBuffer> png = EncodePng(image, withAlpha);
    if (!png) return png.status().Within(path);
    return WriteFileAtomically(path, png.value(), options);
}

}  // namespace skn
