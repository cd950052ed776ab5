/*
 * Routes image bytes in other formats to Qt's reader and shares one stateless codec, built on
 * first use.
 */
#include "imaging/QtImageFileCodec.h"

#include "imaging/QtImages.h"

namespace skn {

Result<Image> QtImageFileCodec::DecodeOther(std::span<const std::uint8_t> bytes,
                                            const std::string& formatHint) const {
    return DecodeByQt(bytes, formatHint);
}

const ImageFileCodec& ImageFiles() {
    static const QtImageFileCodec codec;
    return codec;
}

}  // namespace skn
