#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "core/Translation.h"
#include "fuzz/FuzzSupport.h"
#include "pictures/PictureSize.h"
#include "pictures/Png.h"

// Input: any bytes. Read as a PNG, whatever comes back is a picture within the drawing limits
// with all its pixels, which the writer writes at either effort to a PNG that reads back as them,
// and without the opacity to one that reads back as them made opaque.
// Inputs whose last byte is odd are read once more with every chunk's CRC made right, so that
// mutated chunks are read rather than refused at their CRC. Read as pixels (a selector byte: bit 0
// RGBA, bits 1-2 the kind of deflate blocks; a width byte; then the samples, each row led by a byte
// whose value modulo 5 picks its filter), the PNG that a plain writer here makes of them reads back
// as exactly those pixels. A PNG that fails is read again under a translation that marks its
// texts: the library's reason must come through it too.

namespace {

using skn::fuzz::Require;
using Bytes = std::vector<std::uint8_t>;

std::uint32_t BigEndian(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           std::uint32_t{p[3]};
}

void Put32(Bytes& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void Chunk(Bytes& out, const char* type, std::span<const std::uint8_t> data) {
    Put32(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t typed = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    Put32(out, static_cast<std::uint32_t>(
                   crc32(0, out.data() + typed, static_cast<uInt>(out.size() - typed))));
}

// A zlib stream of `in` made at `level` with `strategy`, on one deflate stream kept from input
// to input and reset for each: making one costs more than packing a small picture.
const Bytes& Deflate(const Bytes& in, int level, int strategy) {
    static z_stream stream = [] {
        z_stream made{};
        // The smallest hash table keeps each reset cheap.
        Require(deflateInit2(&made, Z_BEST_SPEED, Z_DEFLATED, 15, 1, Z_DEFAULT_STRATEGY) == Z_OK);
        return made;
    }();
    static Bytes out;
    Require(deflateReset(&stream) == Z_OK && deflateParams(&stream, level, strategy) == Z_OK);
    out.resize(deflateBound(&stream, static_cast<uLong>(in.size())));
    stream.next_in = const_cast<Bytef*>(in.data());
    stream.avail_in = static_cast<uInt>(in.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    Require(deflate(&stream, Z_FINISH) == Z_STREAM_END);
    out.resize(out.size() - stream.avail_out);
    return out;
}

int Paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// Every text marked as translated, so that a message shows which of its words went through
// the translation and which came in as they stand.
std::string Marked(const char*, const char* source) { return "<" + std::string(source) + ">"; }

// With a translation installed, the reason that the PNG library gives comes through it too:
// a reason that the library's own words name (after a chunk's name, "IDAT: ", as its own
// piece) as itself, any other as the data being damaged; none of the library's English is left
// unmarked.
void CheckTranslatedReason(std::span<const std::uint8_t> bytes, const std::string& english) {
    static const std::string lead = "cannot read the image: ";
    const std::size_t at = english.find(lead);
    if (at == std::string::npos) return;  // refused before the library read it
    const std::string reason = english.substr(at + lead.size());
    skn::SetTranslateFunction(Marked);
    const std::string marked = skn::DecodePng(bytes).status().message();
    skn::SetTranslateFunction(nullptr);
    const auto shows = [&](const std::string& inner) {
        return marked.find("<" + lead + inner + ">") != std::string::npos;
    };
    static const std::string damaged = "<the PNG data is damaged>";
    const bool chunk = reason.size() > 6 && reason.compare(4, 2, ": ") == 0 &&
                       std::all_of(reason.begin(), reason.begin() + 4, [](char c) {
                           return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
                       });
    if (chunk) {
        const std::string name = reason.substr(0, 4);
        Require(shows("<" + name + " chunk: <" + reason.substr(6) + ">>") ||
                shows("<" + name + " chunk: " + damaged + ">"));
    } else {
        Require(shows("<" + reason + ">") || shows(damaged));
    }
}

void CheckAnyBytes(std::span<const std::uint8_t> bytes) {
    // Rows and image take up to eight bytes a pixel. A picture that this input's streams
    // could really fill and that would outgrow the sanitizers' memory for one input is left
    // to the drawing limits' own tests; one they cannot fill must be refused at no cost.
    if (bytes.size() >= 24) {
        const std::uint64_t pixels =
            std::uint64_t{BigEndian(bytes.data() + 16)} * BigEndian(bytes.data() + 20);
        const bool fillable = 3 * pixels <= 1032 * std::uint64_t{bytes.size()} + 64;
        if (fillable && pixels > (std::uint64_t{16} << 20)) return;
    }
    const skn::Result<skn::Image> read = skn::DecodePng(bytes);
    if (!read) {
        CheckTranslatedReason(bytes, read.status().message());
        return;
    }
    const skn::Image& image = read.value();
    Require(image.width() > 0 && image.height() > 0);
    Require(skn::CheckDrawingSize({image.width(), image.height()}).ok());
    Require(image.pixels().size() ==
            static_cast<std::size_t>(image.width()) * static_cast<std::size_t>(image.height()));
    // What the reader takes, the writer writes at either effort and the reader gives back.
    for (const skn::PngEffort effort : {skn::PngEffort::Small, skn::PngEffort::Fast}) {
        const skn::Result<skn::ByteBuffer> png = skn::EncodePng(image, true, effort);
        Require(png.ok());
        const skn::Result<skn::Image> back = skn::DecodePng(png.value());
        Require(back.ok() && back.value() == image);
    }
    // Without the opacity: the same colours, every pixel opaque.
    skn::Image opaque = image;
    for (skn::Rgba& p : opaque.pixels()) p.alpha = 255;
    const skn::Result<skn::ByteBuffer> rgb = skn::EncodePng(image, false, skn::PngEffort::Fast);
    Require(rgb.ok());
    const skn::Result<skn::Image> back = skn::DecodePng(rgb.value());
    Require(back.ok() && back.value() == opaque);
}

// The bytes with every whole chunk's CRC computed afresh.
const Bytes& WithRightCrcs(std::span<const std::uint8_t> bytes) {
    static Bytes fixed;
    fixed.assign(bytes.begin(), bytes.end());
    for (std::size_t at = 8; at + 12 <= fixed.size();) {
        const std::uint32_t length = BigEndian(fixed.data() + at);
        if (length > fixed.size() - at - 12) break;
        const std::uint32_t crc = static_cast<std::uint32_t>(
            crc32(0, fixed.data() + at + 4, static_cast<uInt>(length + 4)));
        for (int i = 0; i < 4; ++i) {
            fixed[at + 8 + length + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
        }
        at += 12 + std::size_t{length};
    }
    return fixed;
}

void CheckWritten(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 2) return;
    const bool alpha = (bytes[0] & 1) != 0;
    const std::size_t channels = alpha ? 4 : 3;
    const std::size_t width = 1 + bytes[1] % 32;
    const std::size_t stride = width * channels;
    const std::span<const std::uint8_t> samples = bytes.subspan(2);
    const std::size_t height = samples.size() / (stride + 1);
    if (height == 0) return;
    // The plain rows, then each filtered by the type its leading byte picks.
    static Bytes filtered;
    filtered.clear();
    for (std::size_t y = 0; y < height; ++y) {
        const std::uint8_t* row = samples.data() + y * (stride + 1) + 1;
        const std::uint8_t* above = y > 0 ? row - (stride + 1) : nullptr;
        const std::uint8_t type = row[-1] % 5;
        filtered.push_back(type);
        for (std::size_t x = 0; x < stride; ++x) {
            const int a = x >= channels ? row[x - channels] : 0;
            const int b = above ? above[x] : 0;
            const int c = above && x >= channels ? above[x - channels] : 0;
            const int predictor = type == 1   ? a
                                  : type == 2 ? b
                                  : type == 3 ? (a + b) / 2
                                  : type == 4 ? Paeth(a, b, c)
                                              : 0;
            filtered.push_back(static_cast<std::uint8_t>(row[x] - predictor));
        }
    }
    // Stored, Huffman-coded, fixed or dynamic blocks, as the selector's bits 1 and 2 pick: the
    // reader takes any of them. The fast level matches as any level does, at a fraction of
    // the default level's cost.
    const int packing = (bytes[0] >> 1) & 3;
    const std::span<const std::uint8_t> stream =
        Deflate(filtered, packing == 0 ? Z_NO_COMPRESSION : Z_BEST_SPEED,
                packing == 1   ? Z_HUFFMAN_ONLY
                : packing == 2 ? Z_FIXED
                               : Z_DEFAULT_STRATEGY);

    static Bytes png;
    png.assign({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'});
    std::uint8_t header[13];
    for (int i = 0; i < 4; ++i) {
        header[i] = static_cast<std::uint8_t>(width >> (24 - 8 * i));
        header[4 + i] = static_cast<std::uint8_t>(height >> (24 - 8 * i));
    }
    header[8] = 8;
    header[9] = alpha ? 6 : 2;
    header[10] = header[11] = header[12] = 0;
    Chunk(png, "IHDR", header);
    // The stream split over two IDATs, as writers split it into pieces.
    const std::size_t half = stream.size() / 2;
    Chunk(png, "IDAT", stream.first(half));
    Chunk(png, "IDAT", stream.subspan(half));
    Chunk(png, "IEND", {});

    const skn::Result<skn::Image> read = skn::DecodePng(png);
    Require(read.ok());
    const skn::Image* image = &read.value();
    Require(static_cast<std::size_t>(image->width()) == width &&
            static_cast<std::size_t>(image->height()) == height);
    for (std::size_t y = 0; y < height; ++y) {
        const std::uint8_t* row = samples.data() + y * (stride + 1) + 1;
        for (std::size_t x = 0; x < width; ++x) {
            const std::uint8_t* p = row + x * channels;
            const skn::Rgba expected{p[0], p[1], p[2], alpha ? p[3] : std::uint8_t{255}};
            Require(image->Pixel(static_cast<int>(x), static_cast<int>(y)) == expected);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    skn::fuzz::UseOneThread();
    const std::span<const std::uint8_t> bytes(data, size);
    CheckAnyBytes(bytes);
    if (size > 0 && (data[size - 1] & 1) != 0) CheckAnyBytes(WithRightCrcs(bytes));
    CheckWritten(bytes);
    return 0;
}
