#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "pictures/Image.h"

namespace skn {

// The pixels of a PNG of the plainest kind, the kind that Export as PNG and unpack write:
// 8 bits a sample, RGB or RGBA, not interlaced, no chunks but IHDR, the IDATs one after the
// other, IEND, and text, time and pixel-size chunks; every CRC right; one zlib stream that
// fills the rows exactly; within CheckDrawingSize. RGB pixels come back opaque, RGBA ones as
// stored, as an image library reads them. Anything else gives nullopt, so that an image
// library reads it (and words what is wrong with it). Bounded by the drawing limits; safe on
// any bytes.
std::optional<Image> ReadPlainPng(std::span<const std::uint8_t> bytes);

}  // namespace skn
