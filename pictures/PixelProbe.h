#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "core/Status.h"

namespace skn {

// What an entry stores for one pixel, read from its bytes the way its decoder reads them.
struct PixelProbe {
    // The colour word as stored, bit 15 included. Always there for B15. For TGF the word of
    // the last colour run that reached the pixel; absent when only transparent runs did.
    std::optional<std::uint16_t> word;
    // TGF: the code (0..31) of the last run over the pixel, which gives its transparency;
    // 31 is a transparent run. -1 for B15.
    int code = -1;
    // TGF: the code of the colour run that word came from, -1 without a word. It differs from
    // code only where a row's surplus left a colour under a transparent run of the next row.
    int wordCode = -1;

    bool transparent() const { return code == 31; }
};

// The pixel in column x, row y of a ".B15" entry. Fails with ErrorCode::BadPicture where
// DrawB15 refuses the bytes (short header, a side above 32767, pixel words missing), or
// when (x, y) lies outside the picture.
Result<PixelProbe> ProbeB15(std::span<const std::uint8_t> bytes, int x, int y);

// The pixel in column x, row y of a ".TGF" entry, walking the runs of rows 0 to y as DrawTgf
// decodes them. Fails with ErrorCode::BadPicture exactly where DrawTgf leaves the pixel
// undrawn (bytes refused whole, or a fault in row y or an earlier row), and when (x, y)
// lies outside the picture. Never reads past the bytes.
Result<PixelProbe> ProbeTgf(std::span<const std::uint8_t> bytes, int x, int y);

}  // namespace skn
