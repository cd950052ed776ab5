#pragma once

#include <cstdint>
#include <span>

#include "core/Status.h"
#include "pictures/PictureSize.h"
#include "pictures/PictureSurface.h"

namespace skn {

// The size of a ".B15" entry when its bytes can hold the picture: a header of four bytes, a
// side of at most 32767, and (unless a side is 0) four more bytes and a word per pixel. Fails
// with ErrorCode::BadPicture naming the fault otherwise, and with CheckDrawingSize's TooLarge
// (before the bytes are counted) beyond the drawing limits. Every reader of B15 bytes starts here,
// so that they all refuse the same bytes with the same words.
Result<PictureSize> CheckB15Size(std::span<const std::uint8_t> bytes);

// 5-bit channel to 8 bits the B15 way: 0 -> 0, 1..30 -> 8v + 3, 31 -> 255.
std::uint8_t ExpandB15Channel(unsigned value);

// The colour of a 15-bit word (red bits 0-4, green 5-9, blue 10-14; bit 15 ignored).
Rgb B15Colour(std::uint16_t word);

// Whether the bytes hold the header and every pixel word, each with bit 15 clear as the
// encoder writes them: then EncodeB15 of the picture's view, undithered, gives back their
// first 8 + 2 x width x height bytes but for the free header bytes 4 to 7. False otherwise.
bool B15WordsAreCanonical(std::span<const std::uint8_t> bytes);

// Sizes the surface to the picture, clears it and draws every pixel of a ".B15" entry.
// A width or height of 0 gives an empty surface and success. Fails with ErrorCode::BadPicture
// (the surface untouched) when the header is short, a side exceeds 32767 or the pixel words
// do not fit in the bytes, with CheckB15Size's TooLarge beyond the drawing limits, and with
// the surface's own status when it cannot be sized.
Status DrawB15(PictureSurface& surface, std::span<const std::uint8_t> bytes);

}  // namespace skn
