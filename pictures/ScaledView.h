#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

#include "core/Status.h"
#include "pictures/Image.h"
#include "pictures/PictureFormats.h"
#include "pictures/PictureSize.h"

namespace skn {

// The most bytes a picture of this size can use: a B15's 8 + 2 per pixel; a TGF's 4 + 4 per
// pixel (one run a pixel) and 1 MiB for runs of count 0, which a real file has few of. A reader
// may drop what lies beyond.
std::size_t MostPictureBytes(PictureFormat format, PictureSize size);

// The size of a picture made to fit in side x side pixels, keeping its aspect: the longer side
// becomes `side` (at least 1), the shorter one is rounded, never to 0; a picture that fits
// keeps its size.
PictureSize FitWithin(PictureSize size, int side);

// Calls row(y, pixels) for each row y of a ".B15" or ".TGF" entry from the top, `pixels` being
// the width's pixels of that row of the format's view (B15View, TgfView), valid during the
// call. Holds one row and, for a TGF, the 255 positions a run can spill into the rows below,
// never the picture. Fails where the view fails, with its status, after the rows before the
// fault.
Status VisitViewRows(const PictureFormatInfo& format, std::span<const std::uint8_t> bytes,
                     const std::function<void(int y, const Rgba* pixels)>& row);

// The view of a ".B15" or ".TGF" entry scaled down to `target` (each side from 1 to the
// picture's own): each pixel the mean of the pixels it covers, their colours weighted by
// opacity, so that a transparent pixel's colour does not bleed. Drawn row by row, so memory
// follows the target, not the picture. Fails where the view fails, and with BadPicture for a
// target outside the picture or OutOfMemory when the target's pixels cannot be had.
Result<Image> ScaledView(const PictureFormatInfo& format, std::span<const std::uint8_t> bytes,
                         PictureSize target);

}  // namespace skn
