/*
 * Reads a picture's size from its header, words it for messages and checks it against the drawing
 * limits.
 */
#include "pictures/PictureSize.h"

#include "core/Translation.h"

namespace skn {

Result<PictureSize> ReadPictureSize(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 4) {
        return Status{
            ErrorCode::BadPicture,
            FillIn(Translate("Pictures",
                             "the picture has %1 bytes, fewer than the 4 of its size header"),
                   {std::to_string(bytes.size())})};
    }
    // Each side is stored low byte first, so 40 01 in hex is 64 + 256 = 320; a side thus lies in
    // 0..65535 and is never negative.
    return PictureSize{bytes[0] | (bytes[1] << 8), bytes[2] | (bytes[3] << 8)};
}

std::string SizeText(PictureSize size) {
    return std::to_string(size.width) + " x " + std::to_string(size.height);
}

Status CheckDrawingSize(PictureSize size) {
    // The area needs its own limit beside the one on sides: 16384 x 16384 passes the side test but
    // is 268435456 pixels, well beyond 64 megapixels.
    const std::size_t pixels =
        static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height);
    // An empty picture costs nothing to draw, whatever its other side.
    if (pixels == 0 || (size.width <= kMaxDrawnSide && size.height <= kMaxDrawnSide &&
                        pixels <= kMaxDrawnPixels)) {
        return Status::Success();
    }
    return {ErrorCode::TooLarge,
            FillIn(Translate("Pictures",
                             "the picture is %1 pixels, beyond the 16384 pixels a side "
                             "and 64 megapixels that drawing allows"),
                   {SizeText(size)})};
}

}  // namespace skn
