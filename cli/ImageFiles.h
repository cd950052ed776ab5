#pragma once

#include <string>

#include "core/Package.h"
#include "core/Status.h"
#include "imaging/QtImages.h"
#include "pictures/Image.h"
#include "pictures/PictureSurface.h"

namespace skn::cli {

// Reads six hexadecimal digits RRGGBB (either letter case) into colour; false, with colour
// unchanged, for anything else.
bool ParseColour(const std::string& text, Rgb& colour);

// The whole regular file, within DefaultMemoryBudget(). Fails as ReadRegularFile does, with no
// subject: a folder, FIFO or device is refused, never waited on.
Result<ByteBuffer> ReadFileBytes(const std::string& path);

}  // namespace skn::cli
