#pragma once

// PNGs of each kind the format allows (grey, palette, RGB, grey with alpha, RGBA at every
// depth, interlaced, with a tRNS colour or key, with gamma and background chunks), written by
// libpng from samples made here, with the RGBA pixels that a reader must give for each. Link
// PNG::PNG to use it.

#include <png.h>

#include <csetjmp>
#include <ostream>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core/Package.h"
#include "pictures/Image.h"

namespace skn::test {

struct PngKind {
    const char* name;
    int colour;  // PNG_COLOR_TYPE_*
    int depth;   // 1, 2, 4, 8 or 16
    bool interlaced = false;
    // Grey or RGB: a tRNS key that a third of the pixels carry, and as many that come near it
    // (the low byte of a 16-bit sample off by one). Palette: a tRNS of mixed opacities.
    bool transparency = false;
    bool gamma = false;       // a gAMA chunk, which a reader applies nothing of
    bool background = false;  // a bKGD chunk, likewise
};

inline void PrintTo(const PngKind& kind, std::ostream* os) { *os << kind.name; }

inline constexpr int kKindWidth = 13;
inline constexpr int kKindHeight = 7;

inline int ChannelsOf(int colour) {
    switch (colour) {
        case PNG_COLOR_TYPE_RGB:
            return 3;
        case PNG_COLOR_TYPE_GRAY_ALPHA:
            return 2;
        case PNG_COLOR_TYPE_RGB_ALPHA:
            return 4;
        default:
            return 1;  // grey, palette
    }
}

// The samples of the kind, kKindWidth x kKindHeight pixels of ChannelsOf() samples each, at
// the kind's depth; and the tRNS key (grey: one sample, RGB: three) when it has one.
struct KindSamples {
    std::vector<std::uint32_t> samples;
    std::vector<std::uint32_t> key;
    std::vector<png_color> palette;
    std::vector<std::uint8_t> paletteAlpha;
};

inline KindSamples MakeKindSamples(const PngKind& kind) {
    KindSamples s;
    const int channels = ChannelsOf(kind.colour);
    const std::uint32_t top = (std::uint32_t{1} << kind.depth) - 1;
    std::mt19937 random(static_cast<unsigned>(kind.colour * 100 + kind.depth));
    if (kind.colour == PNG_COLOR_TYPE_PALETTE) {
        for (std::uint32_t i = 0; i <= top; ++i) {
            s.palette.push_back({static_cast<png_byte>(random()), static_cast<png_byte>(random()),
                                 static_cast<png_byte>(random())});
            if (kind.transparency) {
                // Fewer opacities than entries: the rest are opaque.
                if (i < top / 2 + 1) s.paletteAlpha.push_back(static_cast<std::uint8_t>(i * 97));
            }
        }
    }
    const bool keyed = kind.transparency && kind.colour != PNG_COLOR_TYPE_PALETTE;
    if (keyed) {
        for (int c = 0; c < channels; ++c) s.key.push_back(random() & top);
    }
    for (int p = 0; p < kKindWidth * kKindHeight; ++p) {
        for (int c = 0; c < channels; ++c) {
            std::uint32_t v = random() & top;
            if (keyed && p % 3 == 0) v = s.key[static_cast<std::size_t>(c)];
            // Near the key: a 16-bit sample whose high byte matches stays opaque.
            if (keyed && p % 3 == 1 && c == 0) v = s.key[0] ^ (kind.depth == 16 ? 1u : 0u);
            if (keyed && p % 3 == 1 && c > 0) v = s.key[static_cast<std::size_t>(c)];
            s.samples.push_back(v);
        }
    }
    return s;
}

inline std::uint8_t To8Bits(std::uint32_t v, int depth) {
    if (depth == 16) return static_cast<std::uint8_t>((v * 255 + 32767) / 65535);
    return static_cast<std::uint8_t>(v * 255 / ((std::uint32_t{1} << depth) - 1));
}

// The RGBA pixels of the kind: samples scaled to 8 bits, grey to RGB, a key transparent.
inline Image ExpectedKindImage(const PngKind& kind) {
    const KindSamples s = MakeKindSamples(kind);
    const int channels = ChannelsOf(kind.colour);
    Image image(kKindWidth, kKindHeight);
    for (int p = 0; p < kKindWidth * kKindHeight; ++p) {
        const std::uint32_t* v = s.samples.data() + static_cast<std::size_t>(p) * channels;
        Rgba& out = image.pixels()[static_cast<std::size_t>(p)];
        const auto eight = [&](int c) { return To8Bits(v[c], kind.depth); };
        switch (kind.colour) {
            case PNG_COLOR_TYPE_PALETTE: {
                const png_color entry = s.palette[v[0]];
                const std::uint8_t alpha =
                    v[0] < s.paletteAlpha.size() ? s.paletteAlpha[v[0]] : 255;
                out = {entry.red, entry.green, entry.blue, alpha};
                break;
            }
            case PNG_COLOR_TYPE_GRAY:
                out = {eight(0), eight(0), eight(0), 255};
                break;
            case PNG_COLOR_TYPE_GRAY_ALPHA:
                out = {eight(0), eight(0), eight(0), eight(1)};
                break;
            case PNG_COLOR_TYPE_RGB:
                out = {eight(0), eight(1), eight(2), 255};
                break;
            default:
                out = {eight(0), eight(1), eight(2), eight(3)};
                break;
        }
        if (!s.key.empty() && std::equal(s.key.begin(), s.key.end(), v)) out.alpha = 0;
    }
    return image;
}

namespace detail {

inline void AppendPng(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<ByteBuffer*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

inline void NoFlush(png_structp) {}

inline void Raise(png_structp png, png_const_charp) { png_longjmp(png, 1); }

inline bool WriteKindInto(png_structp png, png_infop info, const PngKind& kind,
                          const KindSamples& s, const std::vector<ByteBuffer>& rows,
                          std::vector<png_bytep>& pointers) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_IHDR(png, info, kKindWidth, kKindHeight, kind.depth, kind.colour,
                 kind.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!s.palette.empty()) {
        png_set_PLTE(png, info, s.palette.data(), static_cast<int>(s.palette.size()));
    }
    png_color_16 key{};
    if (!s.paletteAlpha.empty()) {
        png_set_tRNS(png, info, s.paletteAlpha.data(), static_cast<int>(s.paletteAlpha.size()),
                     nullptr);
    } else if (!s.key.empty()) {
        if (s.key.size() == 1) {
            key.gray = static_cast<png_uint_16>(s.key[0]);
        } else {
            key.red = static_cast<png_uint_16>(s.key[0]);
            key.green = static_cast<png_uint_16>(s.key[1]);
            key.blue = static_cast<png_uint_16>(s.key[2]);
        }
        png_set_tRNS(png, info, nullptr, 0, &key);
    }
    if (kind.gamma) png_set_gAMA_fixed(png, info, 35000);
    png_color_16 background{};
    background.index = 0;
    if (kind.background) png_set_bKGD(png, info, &background);
    png_write_info(png, info);
    for (std::size_t y = 0; y < rows.size(); ++y) {
        pointers[y] = const_cast<png_bytep>(rows[y].data());
    }
    png_write_image(png, pointers.data());
    png_write_end(png, nullptr);
    return true;
}

}  // namespace detail

// The kind's PNG as libpng writes it; empty if libpng refuses.
inline ByteBuffer WriteKindPng(const PngKind& kind) {
    const KindSamples s = MakeKindSamples(kind);
    const int channels = ChannelsOf(kind.colour);
    // Rows packed at the depth: below 8 bits from the high bit down, 16 bits big-endian.
    std::vector<ByteBuffer> rows(kKindHeight);
    for (int y = 0; y < kKindHeight; ++y) {
        ByteBuffer& row = rows[static_cast<std::size_t>(y)];
        int bits = 0;
        for (int i = 0; i < kKindWidth * channels; ++i) {
            const std::uint32_t v =
                s.samples[static_cast<std::size_t>(y * kKindWidth * channels + i)];
            if (kind.depth == 16) {
                row.push_back(static_cast<std::uint8_t>(v >> 8));
                row.push_back(static_cast<std::uint8_t>(v));
            } else if (kind.depth == 8) {
                row.push_back(static_cast<std::uint8_t>(v));
            } else {
                if (bits % 8 == 0) row.push_back(0);
                row.back() |= static_cast<std::uint8_t>(v << (8 - kind.depth - bits % 8));
                bits += kind.depth;
            }
        }
    }
    ByteBuffer out;
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, detail::Raise, detail::Raise);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, detail::AppendPng, detail::NoFlush);
    std::vector<png_bytep> pointers(rows.size());
    if (!detail::WriteKindInto(png, info, kind, s, rows, pointers)) out.clear();
    png_destroy_write_struct(&png, &info);
    return out;
}

// Every kind: each colour type at each depth it allows, then interlaced, transparent, gamma
// and background variants of them, as the PNG test suite has them.
inline std::vector<PngKind> AllPngKinds() {
    constexpr int G = PNG_COLOR_TYPE_GRAY, P = PNG_COLOR_TYPE_PALETTE, C = PNG_COLOR_TYPE_RGB,
                  GA = PNG_COLOR_TYPE_GRAY_ALPHA, A = PNG_COLOR_TYPE_RGB_ALPHA;
    return {
        {"Grey1", G, 1},
        {"Grey2", G, 2},
        {"Grey4", G, 4},
        {"Grey8", G, 8},
        {"Grey16", G, 16},
        {"Palette1", P, 1},
        {"Palette2", P, 2},
        {"Palette4", P, 4},
        {"Palette8", P, 8},
        {"Rgb8", C, 8},
        {"Rgb16", C, 16},
        {"GreyAlpha8", GA, 8},
        {"GreyAlpha16", GA, 16},
        {"Rgba8", A, 8},
        {"Rgba16", A, 16},
        {"InterlacedGrey1", G, 1, true},
        {"InterlacedGrey16", G, 16, true},
        {"InterlacedPalette4", P, 4, true},
        {"InterlacedRgb8", C, 8, true},
        {"InterlacedRgb16", C, 16, true},
        {"InterlacedGreyAlpha8", GA, 8, true},
        {"InterlacedRgba16", A, 16, true},
        {"KeyGrey4", G, 4, false, true},
        {"KeyGrey8", G, 8, false, true},
        {"KeyGrey16", G, 16, false, true, false, true},
        {"KeyRgb8", C, 8, false, true, false, true},
        {"KeyRgb16", C, 16, false, true},
        {"KeyRgb16WithBackground", C, 16, false, true, false, true},
        {"InterlacedKeyRgb16", C, 16, true, true},
        {"PaletteAlpha2", P, 2, false, true},
        {"PaletteAlpha8", P, 8, false, true, false, true},
        {"GammaRgb8", C, 8, false, false, true},
        {"GammaGrey16", G, 16, false, false, true},
        {"GammaRgba8", A, 8, false, false, true},
    };
}

}  // namespace skn::test
