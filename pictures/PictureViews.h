#pragma once

#include <cstdint>
#include <span>

#include "core/Status.h"
#include "pictures/Image.h"

namespace skn {

// The RGB view of a ".B15" entry: each pixel the colour that DrawB15 draws, opacity 255. A
// width or height of 0 gives an image of that size with no pixels. Fails with
// ErrorCode::BadPicture and TooLarge where DrawB15 does, and with ErrorCode::OutOfMemory when the
// image cannot be had.
Result<Image> B15View(std::span<const std::uint8_t> bytes);

// The RGBA view of a ".TGF" entry, from the records that DrawTgf's first pass leaves: where a
// colour run set the pixel, its expanded components and opacity 255 - Transparency; where
// none did, (0, 0, 0) with opacity 0. A position that a row's surplus coloured and a
// transparent run then reached keeps that colour at opacity 0. Drawing a well-formed
// picture's view over a background (opacity 0 the background, 255 the colour, anything
// between blended as BlendTgfChannel does with transparency 255 - opacity) gives what
// DrawTgf draws. Fails with ErrorCode::BadPicture and TooLarge wherever DrawTgf does, and with
// ErrorCode::OutOfMemory when the image cannot be had. Never reads past the bytes.
Result<Image> TgfView(std::span<const std::uint8_t> bytes);

}  // namespace skn
