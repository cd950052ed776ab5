#pragma once

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "pictures/Image.h"
#include "pictures/PictureSurface.h"
#include "pictures/Tgf.h"
#include "tests/support/PictureBytes.h"

namespace skn::test {

// A whole number from lo to hi, both included.
inline unsigned Uniform(std::mt19937& random, unsigned lo, unsigned hi) {
    return std::uniform_int_distribution<unsigned>(lo, hi)(random);
}

// A ".B15" entry of random words (bit 15 too) and random bytes 4 to 7.
inline std::vector<std::uint8_t> RandomB15(std::mt19937& random, unsigned width, unsigned height) {
    std::vector<std::uint8_t> bytes;
    PutWord(bytes, width);
    PutWord(bytes, height);
    PutWord(bytes, Uniform(random, 0, 0xFFFF));
    PutWord(bytes, Uniform(random, 0, 0xFFFF));
    for (unsigned i = 0; i < width * height; ++i) PutWord(bytes, Uniform(random, 0, 0xFFFF));
    return bytes;
}

// A well-formed ".TGF" entry: each row's runs (of random codes, lengths and components no
// greater than the alpha level, bit 15 set at random) add up to the width. Now and then a
// count-0 run stands between them.
inline std::vector<std::uint8_t> RandomTgf(std::mt19937& random, unsigned width, unsigned height) {
    std::vector<std::uint8_t> bytes;
    PutWord(bytes, width);
    PutWord(bytes, height);
    for (unsigned y = 0; y < height; ++y) {
        for (unsigned x = 0; x < width;) {
            if (Uniform(random, 0, 15) == 0) {
                bytes.push_back(static_cast<std::uint8_t>(Uniform(random, 0, 31)));
                bytes.push_back(0);
                continue;
            }
            const unsigned count = Uniform(random, 1, std::min(width - x, 255u));
            // Mostly opaque and transparent runs, as pictures have them.
            const unsigned pick = Uniform(random, 0, 5);
            const unsigned code = pick == 0 ? 31 : pick == 1 ? 0 : Uniform(random, 0, 31);
            bytes.push_back(static_cast<std::uint8_t>(code));
            bytes.push_back(static_cast<std::uint8_t>(count));
            if (code != 31) {
                const unsigned alpha = 31 - code;
                for (unsigned i = 0; i < count; ++i) {
                    const unsigned word =
                        Uniform(random, 0, alpha) | (Uniform(random, 0, alpha) << 5) |
                        (Uniform(random, 0, alpha) << 10) | (Uniform(random, 0, 1) << 15);
                    PutWord(bytes, word);
                }
            }
            x += count;
        }
    }
    return bytes;
}

// A ".TGF" entry of random runs that the decoder draws whole: every code from 0 to 31, counts from
// 0 to 255, runs that spill past the end of their row (never past the picture's), components up to
// their run's alpha level and bit 15 at random.
inline std::vector<std::uint8_t> RandomSpillingTgf(std::mt19937& random, unsigned width,
                                                   unsigned height) {
    std::vector<std::uint8_t> bytes;
    PutWord(bytes, width);
    PutWord(bytes, height);
    const unsigned total = width * height;
    for (unsigned y = 0; y < height; ++y) {
        unsigned x = 0;
        while (x < width) {
            const unsigned code = random() % 32;
            unsigned count = random() % 4 == 0 ? random() % 256 : random() % 12;
            count = std::min(count, total - (y * width + x));
            bytes.push_back(static_cast<std::uint8_t>(code));
            bytes.push_back(static_cast<std::uint8_t>(count));
            if (code != 31) {
                const unsigned alpha = 31 - code;
                for (unsigned i = 0; i < count; ++i) {
                    const unsigned red = random() % (alpha + 1);
                    const unsigned green = random() % (alpha + 1);
                    const unsigned blue = random() % (alpha + 1);
                    PutWord(bytes,
                            red | (green << 5) | (blue << 10) | (random() % 2 ? 0x8000u : 0u));
                }
            }
            x += count;
        }
    }
    return bytes;
}

// An image of random colours; opacity 0, 255 or anything between, in about equal shares.
inline Image RandomImage(std::mt19937& random, int width, int height) {
    Image image(width, height);
    for (Rgba& pixel : image.pixels()) {
        const unsigned pick = Uniform(random, 0, 2);
        pixel = {static_cast<std::uint8_t>(Uniform(random, 0, 255)),
                 static_cast<std::uint8_t>(Uniform(random, 0, 255)),
                 static_cast<std::uint8_t>(Uniform(random, 0, 255)),
                 static_cast<std::uint8_t>(pick == 0   ? 0
                                           : pick == 1 ? 255
                                                       : Uniform(random, 0, 255))};
    }
    return image;
}

// What the TGF decoder draws for one pixel of an RGBA view over the background.
inline Rgb DrawnOver(Rgba pixel, Rgb background) {
    if (pixel.alpha == 0) return background;
    if (pixel.alpha == 255) return {pixel.red, pixel.green, pixel.blue};
    const unsigned transparency = 255u - pixel.alpha;
    return {BlendTgfChannel(transparency, background.red, pixel.red),
            BlendTgfChannel(transparency, background.green, pixel.green),
            BlendTgfChannel(transparency, background.blue, pixel.blue)};
}

// The whole view drawn over the background, row-major.
inline std::vector<Rgb> DrawnOver(const Image& view, Rgb background) {
    std::vector<Rgb> out;
    out.reserve(view.pixels().size());
    for (const Rgba& pixel : view.pixels()) out.push_back(DrawnOver(pixel, background));
    return out;
}

}  // namespace skn::test
