#include "pictures/PictureSize.h"

namespace skn {

Result<PictureSize> ReadPictureSize(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 4) {
        return Status{ErrorCode::BadPicture, "the picture has " + std::to_string(bytes.size()) +
                                                 " bytes, fewer than the 4 of its size header"};
    }
    return PictureSize{bytes[0] | (bytes[1] << 8), bytes[2] | (bytes[3] << 8)};
}

std::string SizeText(PictureSize size) {
    return std::to_string(size.width) + " x " + std::to_string(size.height);
}

}  // namespace skn
