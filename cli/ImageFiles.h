#pragma once

#include <string>

#include "core/Package.h"
#include "core/Status.h"
#include "pictures/Image.h"
#include "pictures/PictureSurface.h"

namespace skn::cli {

// Reads six hexadecimal digits RRGGBB (either letter case) into colour; false, with colour
// unchanged, for anything else.
bool ParseColour(const std::string& text, Rgb& colour);

// The image in any format that Qt's image reader reads, as RGBA. Fails with ReadFailed
// giving the reader's reason, with no subject (the caller names the file).
Result<Image> ReadImageFile(const std::string& path);

// The whole file. Fails with OpenFailed or ReadFailed giving the reason, with no subject.
Result<ByteBuffer> ReadFileBytes(const std::string& path);

// The image as PNG bytes: 8-bit RGBA, or RGB with the opacity left out when withAlpha is
// false. Fails with BadPicture for an image without pixels and WriteFailed when Qt's writer
// fails.
Result<ByteBuffer> EncodePng(const Image& image, bool withAlpha);

// Image bytes (PNG or any format Qt reads) as RGBA; fails as ReadImageFile.
Result<Image> DecodeImageBytes(const ByteBuffer& bytes);

}  // namespace skn::cli
