/*
 * Builds pixel buffers of a requested size; MakeImage wraps the constructor and turns a negative
 * side or a failed allocation into a status.
 */
#include "pictures/Image.h"

#include <new>
#include <stdexcept>
#include <string>

#include "core/Translation.h"
#include "pictures/PictureSize.h"

namespace skn {

Image::Image(int width, int height, Rgba fill)
    : width_(width < 0 ? 0 : width), height_(height < 0 ? 0 : height) {
    // Both sides are widened before the multiplication, since 65535 x 65535 would overflow an int.
    pixels_.assign(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), fill);
}

Result<Image> MakeImage(int width, int height, Rgba fill) {
    if (width < 0 || height < 0) {
        return Status{ErrorCode::BadPicture,
                      FillIn(Translate("Pictures", "the picture size %1 is negative"),
                             {SizeText({width, height})})};
    }
    // A vector reports a count beyond max_size() as length_error rather than bad_alloc, so both
    // fall through to the OutOfMemory return.
    try {
        return Image(width, height, fill);
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    return Status{
        ErrorCode::OutOfMemory,
        FillIn(Translate("Pictures", "there is not enough memory for a picture of %1 pixels"),
               {SizeText({width, height})})};
}

}  // namespace skn
