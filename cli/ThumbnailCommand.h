#pragma once

#include "cli/Cli.h"

namespace skn::cli {

// "thumbnail [-s SIZE] INPUT OUTPUT.png": the picture of INPUT as a PNG that fits in SIZE x
// SIZE pixels (default 128), keeping its aspect and never enlarged: RGB for a B15, RGBA for a
// TGF. INPUT ending in ".B15" or ".TGF" (any letter case) is that picture; anything else is
// read as a package, whose largest picture entry by width x height is taken, the first of
// equal ones. Exit 2 for a SIZE that is not a whole number from 1 to 32767; 1, writing
// nothing, for an input that cannot be read, a package without a picture, a damaged entry, a
// picture that does not decode, and a PNG that cannot be written.
Command ThumbnailCommand();

}  // namespace skn::cli
