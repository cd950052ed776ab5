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

// "W x H", as messages name a picture's size.
std::string SizeText(PictureSize size);

}  // namespace skn
