#pragma once

#include <cstdint>
#include <span>

#include "core/Package.h"
#include "core/Status.h"
#include "pictures/Encoders.h"
#include "pictures/Image.h"
#include "pictures/Loss.h"
#include "pictures/PictureFormats.h"

namespace skn {

// TGF when any pixel of the image is less than opaque, otherwise B15.
PictureFormat FormatFor(const Image& image);

// An image encoded into one of the player's formats.
struct Conversion {
    ByteBuffer bytes;  // the entry's data
    Image result;      // the view of `bytes`
    Loss loss;         // from the source image (over the matte, for an opaque format) to `result`
};

// Encodes the image in the format with the options, and measures what was lost: for a format
// without opacity, from the image over options.matte (OverMatte), as its picture is seen.
// Fails as the format's encoder fails, or with ErrorCode::OutOfMemory.
Result<Conversion> ConvertImage(const Image& image, PictureFormat format,
                                const EncodeOptions& options = {});

}  // namespace skn
