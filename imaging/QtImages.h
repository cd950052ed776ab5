#pragma once

#include <QImage>
#include <string>

#include "core/AtomicFile.h"
#include "core/Package.h"
#include "core/Status.h"
#include "pictures/Image.h"

namespace skn {

// The image as a QImage: ARGB32 with its opacity when withAlpha, else RGB32 with the opacity
// left out. A null QImage for an image without pixels or when memory is short.
QImage ToQImage(const Image& image, bool withAlpha);

// The QImage's pixels as RGBA. Fails with OutOfMemory when the conversion cannot be had.
Result<Image> FromQImage(const QImage& image);

// The image in any format that Qt's image reader reads, as RGBA. Fails with ReadFailed giving
// the reader's reason, with no subject (the caller names the file).
Result<Image> ReadImageFile(const std::string& path);

// Image bytes (PNG or any format Qt reads) as RGBA; fails as ReadImageFile.
Result<Image> DecodeImageBytes(const ByteBuffer& bytes);

// The image made to fit in side x side pixels, keeping its aspect (each side at least one
// pixel), scaled down smoothly with the colours weighted by their opacity; an image that fits
// already comes back as it is. Fails with OutOfMemory when the scaled image cannot be had.
Result<Image> ScaleToFit(const Image& image, int side);

// The image as PNG bytes, RGBA or (withAlpha false) RGB. Fails with BadPicture for an image
// without pixels and WriteFailed when Qt's writer fails.
Result<ByteBuffer> EncodePng(const Image& image, bool withAlpha);

// EncodePng, then WriteFileAtomically to path with the options. Fails as either does, each
// failure naming the path.
Status WritePng(const std::string& path, const Image& image, bool withAlpha,
                const AtomicWriteOptions& options = {});

}  // namespace skn
