#pragma once

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "tests/support/PictureBytes.h"

namespace skn::test {

// A ".B15" entry of random words (bit 15 included), sometimes with bytes after the last word.
inline std::vector<std::uint8_t> RandomB15(std::mt19937& random, unsigned width, unsigned height) {
    std::vector<std::uint8_t> bytes;
    PutWord(bytes, width);
    PutWord(bytes, height);
    for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<std::uint8_t>(random()));
    for (unsigned i = 0; i < width * height; ++i) PutWord(bytes, random() & 0xFFFF);
    const unsigned extra = random() % 4;
    for (unsigned k = 0; k < extra; ++k) bytes.push_back(static_cast<std::uint8_t>(random()));
    return bytes;
}

// A well-formed ".TGF" entry of random runs: every code from 0 to 31, counts from 0 to 255,
// runs that spill past the end of their row (never past the picture's), components up to
// their run's alpha level and bit 15 at random.
inline std::vector<std::uint8_t> RandomTgf(std::mt19937& random, unsigned width, unsigned height) {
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

}  // namespace skn::test
