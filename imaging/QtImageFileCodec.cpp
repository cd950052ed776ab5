/*
 * Forwards the codec interface to the namespace's own image functions, decoding without a format
 * hint.
 */
#include "imaging/QtImageFileCodec.h"

#include "imaging/QtImages.h"

namespace skn {

Result<ByteBuffer> QtImageFileCodec::EncodePng(const Image& image, bool withAlpha) const {
    // Qualified, because the bare name would find this method and call it again.
    return skn::EncodePng(image, withAlpha);
}

Result<Image> QtImageFileCodec::DecodeImage(const ByteBuffer& bytes) const {
    return DecodeImageBytes(bytes);
}

}  // namespace skn
