#pragma once

#include "pictures/ImageFileCodec.h"

namespace skn {

// Image files as ImageFileCodec reads and writes them, with Qt's image reader for the formats
// other than PNG (DecodeByQt).
class QtImageFileCodec : public ImageFileCodec {
  protected:
    Result<Image> DecodeOther(std::span<const std::uint8_t> bytes,
                              const std::string& formatHint) const override;
};

// The codec that the editor's and skntool's image commands share.
const ImageFileCodec& ImageFiles();

}  // namespace skn
