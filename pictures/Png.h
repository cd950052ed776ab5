#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "core/AtomicFile.h"
#include "core/Package.h"
#include "core/Status.h"
#include "pictures/Image.h"

namespace skn {

// How hard the PNG writer works at making the file small.
enum class PngEffort {
    // The image library's usual level and filters: the bytes Export as PNG has always written.
    Small,
    // A fast level and one cheap filter, for files that are written often and read by this
    // program again (unpack). Still a valid, lossless PNG.
    Fast,
};

// Whether the bytes start with the PNG signature.
bool IsPngBytes(std::span<const std::uint8_t> bytes);

// Any valid PNG's pixels as 8-bit RGBA: palettes and grey expanded, a tRNS colour or key made
// transparent, 16-bit samples rounded to 8 bits, interlacing undone; the samples as stored,
// with no gamma or background applied. Fails with TooLarge beyond CheckDrawingSize, or with
// ReadFailed "cannot read the image: " and the PNG library's reason, with no subject. Never
// writes to the terminal; bounded by the drawing limits and safe on any bytes.
Result<Image> DecodePng(std::span<const std::uint8_t> bytes);

// The image as PNG bytes, 8-bit RGBA when withAlpha, else RGB with the opacity left out, at
// 100 dots an inch. Fails with BadPicture for an image without pixels, OutOfMemory when the
// bytes cannot be had, and WriteFailed with the PNG library's reason otherwise.
Result<ByteBuffer> EncodePng(const Image& image, bool withAlpha,
                             PngEffort effort = PngEffort::Small);

// EncodePng, then WriteFileAtomically to path with the options. Fails as either does, each
// failure naming the path.
Status WritePng(const std::string& path, const Image& image, bool withAlpha,
                const AtomicWriteOptions& options = {});

}  // namespace skn
