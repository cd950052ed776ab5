#pragma once

#include "cli/Cli.h"

namespace skn::cli {

// "convert [--dither] [--matte RRGGBB] INPUT OUTPUT": by the names' extensions, an image (any
// format Qt reads) or a ".B15"/".TGF" file to a ".B15" or ".TGF" file, or to a PNG (the RGB
// view of a B15, the RGBA view of a TGF, an image as it is). Prints "OUTPUT: " and the loss
// figures, or "exact". Exit 2 for an OUTPUT that ends in none of .B15, .TGF and .png or a
// bad matte; 1 for an input that cannot be read or encoded and an output that cannot be
// written (an existing OUTPUT then stays as it was).
Command ConvertCommand();

// "import [--as b15|tgf] [--dither] [--matte RRGGBB] [--replace] PACKAGE IMAGE...": converts
// each image and inserts it, then saves. "X.B15.png" and "X.TGF.png" (any letter case, any
// image extension) become entry "X.B15" or "X.TGF" in that format; "X.png" becomes "X.TGF"
// when a pixel is less than opaque and "X.B15" otherwise, unless --as chooses. An entry of
// that name already present is an error unless --replace, which gives the first such entry
// the new data in its place. Entry names are checked as for extraction. Prints
// "ENTRY: " and the loss figures, or "exact", for each image once the package is saved. Exit
// 1, with every failure reported and nothing saved, when any image fails.
Command ImportCommand();

// "export [-C DIR] [-i] PACKAGE [NAME...]": writes each named picture entry (every ".B15" and
// ".TGF" entry when none is named; a name held by several entries once, from the first) into
// DIR (default the current folder) as NAME.png: RGB for B15, RGBA for TGF. -i takes the NAMEs
// as 1-based indexes as "list -l" prints them. Names are checked and files written as
// extraction checks and writes them. Prints "FILE: exact" (or the loss figures) for each
// file written. Exit 1 when any entry fails, after writing the others.
Command ExportCommand();

}  // namespace skn::cli
