#pragma once

#include "cli/Cli.h"

namespace skn::cli {

// "render [--background RRGGBB] PACKAGE NAME OUTPUT.png": draws the first entry called NAME
// as the image viewer does, over the background (default F0F0F0), and writes it as a PNG of
// the picture's size. Exit 1 for a missing, non-picture, damaged, malformed or empty entry
// and for a PNG that cannot be written (an existing OUTPUT is then left as it was).
Command RenderCommand();

}  // namespace skn::cli
