#pragma once

#include "core/Package.h"
#include "core/Status.h"
#include "pictures/Image.h"

namespace skn {

// Image files, which the plain layers leave to a front end with an image library. Both calls
// may run on several threads at once.
class ImageFileCodec {
  public:
    virtual ~ImageFileCodec() = default;
    // The image as PNG bytes, RGBA when withAlpha, else RGB, as Export as PNG writes it.
    // Fails with a status that names no subject.
    virtual Result<ByteBuffer> EncodePng(const Image& image, bool withAlpha) const = 0;
    // The bytes of an image file (PNG or another format the front end reads) as RGBA. Fails
    // with a status that names no subject.
    virtual Result<Image> DecodeImage(const ByteBuffer& bytes) const = 0;
};

}  // namespace skn
