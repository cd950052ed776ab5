#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "core/Package.h"
#include "core/Status.h"
#include "pictures/Image.h"
#include "pictures/PictureFormats.h"
#include "pictures/PictureSize.h"

namespace skn {

// Reads a loose ".B15" or ".TGF" file handed over in pieces, as image toolkits' loaders get
// it, and decodes it once it is whole. It keeps at most the bytes that a picture of the size
// its header gives can use (B15: 8 + 2 per pixel; TGF: 4 + 4 per pixel, one run per pixel, and 1
// MiB for runs of count 0) and drops the rest, so that memory stays bounded by the picture, and it
// refuses a picture beyond the drawing limits as soon as its header is in.
class PictureFileReader {
  public:
    explicit PictureFileReader(PictureFormat format) : format_(FormatInfo(format)) {}

    // Takes the next bytes of the file. Fails with the TooLarge of CheckDrawingSize once the
    // header gives a picture beyond the drawing limits, and with ErrorCode::OutOfMemory when
    // the bytes cannot be kept; after a failure every call fails the same way.
    Status Add(std::span<const std::uint8_t> bytes);

    // The width and height from the header, once its four bytes are in; {0, 0} before.
    PictureSize size() const { return size_; }
    bool hasSize() const { return kept_.size() >= 4; }

    // The picture as RGBA pixels, decoded by the format's view from the bytes kept. Fails
    // with Add's failure, or with the view's BadPicture (including a file shorter than its
    // header) and TooLarge.
    Result<Image> Finish() const;

  private:
    const PictureFormatInfo& format_;
    ByteBuffer kept_;
    std::size_t budget_ = 4;
    PictureSize size_;
    Status failure_;
};

}  // namespace skn
