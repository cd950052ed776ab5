#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "core/Status.h"

namespace skn {

// The widest and tallest picture either format can describe.
inline constexpr int kMaxPictureSide = 32767;

// A picture's sides in pixels, as its first four bytes give them.
struct PictureSize {
    int width = 0;
    int height = 0;
};

// The width and height that both formats store in their first four bytes (two little-endian
// words). Fails with ErrorCode::BadPicture when there are fewer than four bytes.
Result<PictureSize> ReadPictureSize(std::span<const std::uint8_t> bytes);

// The largest picture that is drawn, viewed or converted: 16384 pixels a side and 64
// megapixels (2^26 pixels, 8192 x 8192), so that a small entry cannot claim gigabytes.
inline constexpr int kMaxDrawnSide = 16384;
inline constexpr std::size_t kMaxDrawnPixels = std::size_t{1} << 26;

// Success when the picture is within the drawing limits or has no pixels, otherwise
// ErrorCode::TooLarge naming its size and the limits. CheckB15Size and CheckTgfSize apply it.
Status CheckDrawingSize(PictureSize size);

// "W x H", as messages name a picture's size.
std::string SizeText(PictureSize size);

}  // namespace skn
