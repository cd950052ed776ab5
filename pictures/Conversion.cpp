/*
 * Picks a format from an image's opacity and encodes it as a round trip: the new bytes are decoded
 * by the same format's viewer, and the loss is measured against that view.
 */
#include "pictures/Conversion.h"

#include <algorithm>

namespace skn {

PictureFormat FormatFor(const Image& image) {
    const auto& pixels = image.pixels();
    // An image without pixels counts as opaque and gets B15, whose encoder accepts empty sizes.
    const bool translucent =
        std::any_of(pixels.begin(), pixels.end(), [](const Rgba& p) { return p.alpha < 255; });
    return translucent ? PictureFormat::Tgf : PictureFormat::B15;
}

Result<Conversion> ConvertImage(const Image& image, PictureFormat format,
                                const EncodeOptions& options) {
    const PictureFormatInfo& info = FormatInfo(format);
    Result<ByteBuffer> bytes = info.encode(image, options);
    if (!bytes) return bytes.status();
    Result<Image> view = info.view(bytes.value());
    if (!view) return view.status();
    Conversion conversion;
    conversion.loss = MeasureLoss(image, view.value());
    // Moved only after both values have been read above.
    conversion.bytes = std::move(bytes).value();
    conversion.result = std::move(view).value();
    return conversion;
}

}  // namespace skn
