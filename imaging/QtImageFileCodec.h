#pragma once

#include "pictures/ImageFileCodec.h"

namespace skn {

// Image files through Qt's image reader and PNG writer (EncodePng, DecodeImageBytes).
class QtImageFileCodec : public ImageFileCodec {
  public:
    Result<ByteBuffer> EncodePng(const Image& image, bool withAlpha) const override;
    Result<Image> DecodeImage(const ByteBuffer& bytes) const override;
};

}  // namespace skn
