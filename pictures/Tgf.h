#pragma once

#include <cstdint>
#include <span>

#include "core/Status.h"
#include "pictures/PictureSurface.h"

namespace skn {

// The background's share of a pixel drawn by a run of this code: 0 for 0 (opaque),
// 7 + 8 x code for 1..30, 255 for 31 (transparent) and above.
std::uint8_t TgfTransparency(unsigned code);

// A component k premultiplied by alpha level a (1..31) back to 8 bits: 8 x round(31k / a),
// with the half-way case rounding up. Only meaningful for k <= a.
std::uint8_t ExpandTgfComponent(unsigned k, unsigned alpha);

// One channel of a partly transparent pixel over a background channel:
// round(t/256 x background) + round((256-t)/256 x colour), each rounded half to even.
std::uint8_t BlendTgfChannel(unsigned transparency, unsigned background, unsigned colour);

// Sizes the surface to a ".TGF" picture, clears it and draws it, blending partly transparent
// pixels over what the surface shows. Fails with ErrorCode::BadPicture naming the fault when
// the bytes do not fit the layout (a side of 0 or above 32767, bytes too few for the rows, a
// code above 31, a component above its run's alpha level, runs past the picture's end); the
// rows completed before the fault stay drawn. Fails with the surface's own status when it
// cannot be sized. Never reads past the bytes.
Status DrawTgf(PictureSurface& surface, std::span<const std::uint8_t> bytes);

}  // namespace skn

namespace skn {

// What walking a ".TGF" entry's runs shows about its rows, without decoding a pixel.
struct TgfLayoutInfo {
    int width = 0;
    int height = 0;
    // Rows whose run counts add up past the width; their surplus spills into the next row.
    int overflowingRows = 0;
    // The first such row (0-based) and the pixels its runs cover; -1 and 0 when there is none.
    int firstOverflowingRow = -1;
    int firstOverflowPixels = 0;
};

// Walks the rows of a ".TGF" entry the way DrawTgf reads them and reports the picture's
// size and the rows that overflow. Fails with ErrorCode::BadPicture, naming the row and the
// byte, on exactly the entries whose layout DrawTgf refuses. Allocates nothing and never
// reads past the bytes; takes time in proportion to the bytes, not the pixels.
Result<TgfLayoutInfo> InspectTgf(std::span<const std::uint8_t> bytes);

// The two header bytes of a run.
struct TgfRunHeader {
    unsigned code = 0;
    unsigned count = 0;
};

// Reads the header of the run at byte p, whose first pixel is pixel `first` of the picture's
// `total` (row-major), and moves p past it. A run of count 0 comes back as it is, whatever its
// code. Returns false, leaving p where it was, when the bytes end there, the code is above 31
// or the run goes past the picture's end; TgfRunHeaderFault then says which. Inline because
// the decoders call it for every run.
inline bool ReadTgfRunHeader(std::span<const std::uint8_t> bytes, std::size_t& p, std::size_t first,
                             std::size_t total, TgfRunHeader& run) {
    if (bytes.size() - p < 2) [[unlikely]]
        return false;
    const unsigned code = bytes[p];
    const unsigned count = bytes[p + 1];
    if (count != 0 && (code > 31 || first + count > total)) [[unlikely]]
        return false;
    run.code = code;
    run.count = count;
    p += 2;
    return true;
}

// The BadPicture failure, naming row `row` and the byte, for the run header at byte p that
// ReadTgfRunHeader refused with the same p, first and total.
[[gnu::cold]] Status TgfRunHeaderFault(std::span<const std::uint8_t> bytes, std::size_t p, int row,
                                       std::size_t first, std::size_t total);

}  // namespace skn
