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

// The image in any format that Qt's image reader reads, as RGBA, its suffix taken as a hint
// to the format. The file is read whole first, by ReadRegularFile within DefaultMemoryBudget():
// a folder, FIFO or device is refused as ReadRegularFile refuses it, never waited on. Fails
// with those failures or with ReadFailed giving the reader's reason, with no subject (the
// caller names the file).
Result<Image> ReadImageFile(const std::string& path);

// Image bytes (PNG or any format Qt reads) as RGBA. A format hint (a suffix such as "png",
// either case) is tried first when its reader takes the bytes, else the bytes decide. Fails
// with ReadFailed giving the reader's reason, with no subject.
Result<Image> DecodeImageBytes(const ByteBuffer& bytes, const std::string& formatHint = {});

// Whether path is a regular file that Qt's image reader reads, as ReadImageFile would judge
// it; false for a folder, FIFO or device (never waited on) and for what cannot be opened.
bool IsImageFile(const std::string& path);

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
