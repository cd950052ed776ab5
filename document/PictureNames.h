#pragma once

#include <optional>
#include <string>

#include "core/Status.h"
#include "pictures/Conversion.h"
#include "pictures/Image.h"

namespace skn {

// The entry that an image file becomes when it is imported.
struct ImportName {
    // The file name less its last extension ("play.TGF" from "play.TGF.png"), UTF-8.
    std::string stem;
    // The format the stem names when it ends in ".B15" or ".TGF" (any letter case).
    std::optional<PictureFormat> namedFormat;

    // The format the entry takes: the named one, else TGF when any pixel of the image is less
    // than opaque and B15 otherwise.
    PictureFormat FormatOf(const Image& image) const;
    // The entry's name in UTF-8 for that format: the stem when it names its format, else the
    // stem followed by the format's extension.
    std::string EntryName(PictureFormat format) const;
};

// The import name of the image at path (only its last component counts).
ImportName ImportNameOf(const std::string& imagePath);

// The package bytes of a new entry's UTF-8 name. Fails with Encoding when the package code page
// cannot hold a character of it, FormatLimit when it takes more than 255 bytes, or NameRefused
// (CheckExtractName) when the name would be unsafe as a file name.
Result<std::string> PictureEntryBytes(const std::string& utf8);

}  // namespace skn
