#pragma once

#include <cstdint>

#include "core/Package.h"
#include "core/Status.h"
#include "pictures/Image.h"
#include "pictures/PictureSurface.h"

namespace skn {

// The image viewer's background, and so the matte that B15 encoding composites over.
inline constexpr Rgb kDefaultMatte{0xF0, 0xF0, 0xF0};

struct EncodeOptions {
    // Floyd-Steinberg error diffusion. Each pixel takes the 5-bit level nearest to its value
    // plus the error diffused to it; the error is the difference from what the viewer shows
    // for that level, spread 7/16 right, 3/16, 5/16 and 1/16 to the row below, in integer
    // arithmetic, rows top first and each left to right. An image that the format can show
    // already diffuses no error and comes out unchanged. For TGF the opacity is diffused as
    // well, except that opacity 0 and 255 stay as they are; colour errors are diffused
    // premultiplied by the pixel's opacity, and transparent pixels neither take nor give one.
    bool dither = false;
    // B15 only: what a pixel's transparent share is filled with before encoding.
    Rgb matte = kDefaultMatte;
};

// One channel of a pixel of that opacity over the matte's channel:
// round((alpha x colour + (255 - alpha) x matte) / 255).
std::uint8_t OverMatte(unsigned colour, unsigned alpha, unsigned matte);

// The image as an opaque format shows it: each pixel less than opaque over the matte, by
// OverMatte, and made opaque. Throws std::bad_alloc when memory is short.
Image OverMatte(const Image& image, Rgb matte);

// The 5-bit value whose B15 expansion (0; 8v + 3; 255) lies nearest to the 8-bit channel,
// ties going to the smaller value.
unsigned NearestB15Value(unsigned channel);

// The TGF run code whose opacity lies nearest to the 8-bit opacity, ties going to the more
// opaque: opacity 0 is code 31, 8A is code 31 - A (A = 1..30) and 255 is code 0.
unsigned NearestTgfCode(unsigned opacity);

// The opacity that a TGF run of this code shows: 255 - TgfTransparency(code).
unsigned TgfOpacity(unsigned code);

// The stored component k in 0..alpha whose expansion 8 x round(31k / alpha) lies nearest to
// the 8-bit channel, ties going to the smaller k. alpha is 1..31.
unsigned NearestTgfComponent(unsigned channel, unsigned alpha);

// A ".B15" entry of the image: the size, four zero bytes, then one word per pixel with bit 15
// clear. Pixels that are less than opaque are first composited over options.matte:
// round((alpha x colour + (255 - alpha) x matte) / 255) per channel. An image with a side of
// 0 gives the header alone. Fails with ErrorCode::FormatLimit for a side above 32767 and
// ErrorCode::OutOfMemory when the bytes cannot be had.
Result<ByteBuffer> EncodeB15(const Image& image, const EncodeOptions& options = {});

// A ".TGF" entry of the image, its alpha read as opacity. Every pixel takes the code nearest to
// its opacity and, unless transparent, the components nearest to its colour at that code's
// alpha level. Each row is written as runs of neighbouring pixels of one code, at most 255 a
// run, whose counts add up to the width; no run has count 0. Fails with
// ErrorCode::FormatLimit for a side of 0 or above 32767 and ErrorCode::OutOfMemory when the
// bytes cannot be had.
Result<ByteBuffer> EncodeTgf(const Image& image, const EncodeOptions& options = {});

}  // namespace skn
