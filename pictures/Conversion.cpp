#include "pictures/Conversion.h"

#include <algorithm>

#include "pictures/PictureViews.h"

namespace skn {

PictureFormat FormatFor(const Image& image) {
    const auto& pixels = image.pixels();
    const bool translucent =
        std::any_of(pixels.begin(), pixels.end(), [](const Rgba& p) { return p.alpha < 255; });
    return translucent ? PictureFormat::Tgf : PictureFormat::B15;
}

Result<Image> DecodePicture(std::span<const std::uint8_t> bytes, PictureFormat format) {
    return format == PictureFormat::B15 ? B15View(bytes) : TgfView(bytes);
}

Result<Conversion> ConvertImage(const Image& image, PictureFormat format,
                                const EncodeOptions& options) {
    Result<ByteBuffer> bytes =
        format == PictureFormat::B15 ? EncodeB15(image, options) : EncodeTgf(image, options);
    if (!bytes) return bytes.status();
    Result<Image> view = DecodePicture(bytes.value(), format);
    if (!view) return view.status();
    Conversion conversion;
    conversion.loss = MeasureLoss(image, view.value());
    conversion.bytes = std::move(bytes).value();
    conversion.result = std::move(view).value();
    return conversion;
}

}  // namespace skn
