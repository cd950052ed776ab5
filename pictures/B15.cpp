#include "pictures/B15.h"

#include <string>

namespace skn {

std::uint8_t ExpandB15Channel(unsigned value) {
    if (value == 0) return 0;
    if (value >= 31) return 255;
    return static_cast<std::uint8_t>(8 * value + 3);
}

Rgb B15Colour(std::uint16_t word) {
    return {ExpandB15Channel(word & 0x1Fu), ExpandB15Channel((word >> 5) & 0x1Fu),
            ExpandB15Channel((word >> 10) & 0x1Fu)};
}

Status DrawB15(PictureSurface& surface, std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 4) {
        return {ErrorCode::BadPicture, "the picture has " + std::to_string(bytes.size()) +
                                           " bytes, fewer than the 4 of its size header"};
    }
    const int width = bytes[0] | (bytes[1] << 8);
    const int height = bytes[2] | (bytes[3] << 8);
    if (width > kMaxPictureSide || height > kMaxPictureSide) {
        return {ErrorCode::BadPicture, "the picture size " + std::to_string(width) + " x " +
                                           std::to_string(height) + " exceeds 32767 pixels"};
    }
    // An empty picture reads no pixel words, so it needs nothing past the first four bytes.
    if (width > 0 && height > 0) {
        const std::size_t needed =
            8 + 2 * static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
        if (bytes.size() < needed) {
            return {ErrorCode::BadPicture, "a picture of " + std::to_string(width) + " x " +
                                               std::to_string(height) + " pixels needs " +
                                               std::to_string(needed) + " bytes but has " +
                                               std::to_string(bytes.size())};
        }
    }
    if (Status sized = surface.SetSize(width, height); !sized) return sized;
    surface.Clear();
    std::size_t p = 8;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x, p += 2) {
            surface.SetPixel(x, y,
                             B15Colour(static_cast<std::uint16_t>(bytes[p] | (bytes[p + 1] << 8))));
        }
    }
    return Status::Success();
}

}  // namespace skn
