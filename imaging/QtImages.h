#pragma once

#include <QImage>
#include <cstdint>
#include <span>
#include <string>

#include "core/Package.h"
#include "core/Status.h"
#include "pictures/Image.h"

namespace skn {

// The image as a QImage: ARGB32 with its opacity when withAlpha, else RGB32 with the opacity
// left out. A null QImage for an image without pixels or when memory is short.
QImage ToQImage(const Image& image, bool withAlpha);

// The QImage's pixels as RGBA. Fails with OutOfMemory when the conversion cannot be had.
Result<Image> FromQImage(const QImage& image);

// QtImageFileCodec().ReadImageFile(path): a PNG by the PNG library, any other format that
// Qt's image reader reads by Qt, as RGBA. Fails as that does.
Result<Image> ReadImageFile(const std::string& path);

// QtImageFileCodec().DecodeImageAs(bytes, formatHint). Fails as that does.
Result<Image> DecodeImageBytes(const ByteBuffer& bytes, const std::string& formatHint = {});

// Reads the bytes that are no PNG by Qt's image reader. A format hint (a suffix such as
// "png", either case) is tried first when its reader takes the bytes, else the bytes decide.
// Fails with ReadFailed giving the reader's reason, with no subject.
Result<Image> DecodeByQt(std::span<const std::uint8_t> bytes, const std::string& formatHint);

// Whether path is a regular file that starts as a PNG or that Qt's image reader reads, as
// ReadImageFile would judge it; false for a folder, FIFO or device (never waited on) and for
// what cannot be opened.
bool IsImageFile(const std::string& path);

// The image made to fit in side x side pixels, keeping its aspect (each side at least one
// pixel), scaled down smoothly with the colours weighted by their opacity; an image that fits
// already comes back as it is. Fails with OutOfMemory when the scaled image cannot be had.
Result<Image> ScaleToFit(const Image& image, int side);

}  // namespace skn
