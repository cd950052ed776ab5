#include "pictures/Conversion.h"

#include <algorithm>
#include <new>

#include "core/Translation.h"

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
    // An opaque format's picture is seen as the image over its matte, so that is what it is
    // compared with: the colours hidden under transparent pixels are no loss.
    try {
        conversion.loss = info.hasAlpha
                              ? MeasureLoss(image, view.value())
                              : MeasureLoss(OverMatte(image, options.matte), view.value());
    } catch (const std::bad_alloc&) {
        return Status{ErrorCode::OutOfMemory,
                      Translate("Pictures", "there is not enough memory for the encoded picture")};
    }
    conversion.bytes = std::move(bytes).value();
    conversion.result = std::move(view).value();
    return conversion;
}

}  // namespace skn
