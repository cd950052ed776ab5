#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "core/Status.h"
#include "pictures/PictureSize.h"
#include "pictures/PictureSurface.h"

namespace skn {

// The background's share of a pixel drawn by a run of this code: 0 for 0 (opaque),
// 7 + 8 x code for 1..30, 255 for 31 (transparent) and above.
std::uint8_t TgfTransparency(unsigned code);

// A component k premultiplied by alpha level a (1..31) back to 8 bits: 8 x round(31k / a),
// with the half-way case rounding up. Only meaningful for k <= a.
std::uint8_t ExpandTgfComponent(unsigned k, unsigned alpha);

// ExpandTgfComponent(k, alpha) for every k 0..alpha at [k], 0 beyond, for alpha 1..31: a
// table for per-pixel loops.
const std::array<std::uint8_t, 32>& TgfComponentValues(unsigned alpha);

// Writes a run's `count` premultiplied words as straight colours with the run's opacity into
// `out` (pixels of red, green, blue, alpha bytes); returns the first word with a component
// above the run's alpha level, where writing stopped, or nullptr when all were written.
template <typename Pixel>
const std::uint8_t* WriteTgfRunPixels(Pixel* out, unsigned code, unsigned count,
                                      const std::uint8_t* words) {
    const unsigned alpha = 31 - code;
    const auto opacity = static_cast<std::uint8_t>(255 - TgfTransparency(code));
    const std::array<std::uint8_t, 32>& expand = TgfComponentValues(alpha);
    for (unsigned i = 0; i < count; ++i, words += 2) {
        const unsigned word = words[0] | (words[1] << 8);
        const unsigned red = word & 0x1Fu;
        const unsigned green = (word >> 5) & 0x1Fu;
        const unsigned blue = (word >> 10) & 0x1Fu;
        if (red > alpha || green > alpha || blue > alpha) return words;
        out[i] = {expand[red], expand[green], expand[blue], opacity};
    }
    return nullptr;
}

// One channel of a partly transparent pixel over a background channel:
// round(t/256 x background) + round((256-t)/256 x colour), each rounded half to even.
std::uint8_t BlendTgfChannel(unsigned transparency, unsigned background, unsigned colour);

// Sizes the surface to a ".TGF" picture, clears it and draws it, blending partly transparent
// pixels over what the surface shows. Fails with ErrorCode::BadPicture naming the fault when
// the bytes do not fit the layout (a side of 0 or above 32767, bytes too few for the rows, a
// code above 31, a component above its run's alpha level, runs past the picture's end); the
// rows completed before the fault stay drawn. Fails with CheckTgfSize's TooLarge, before the
// surface is touched, beyond the drawing limits, and with the surface's own status when it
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

// The size of a ".TGF" entry when its bytes can start the picture: a header of four bytes,
// sides of 1 to 32767, and at least the two bytes a row needs for each 255 pixels. Fails with
// ErrorCode::BadPicture naming the fault otherwise, and with CheckDrawingSize's TooLarge
// (before the bytes are counted) beyond the drawing limits. Allocates nothing.
Result<PictureSize> CheckTgfSize(std::span<const std::uint8_t> bytes);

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

// The BadPicture failure of a colour run of `count` pixels at byte p whose words the bytes do
// not hold.
[[gnu::cold]] Status TgfDataEndFault(std::span<const std::uint8_t> bytes, std::size_t p, int row,
                                     unsigned count);

// The BadPicture failure of the pixel word at byte `at` of row `row`, which has a component
// above its run's alpha level.
[[gnu::cold]] Status TgfComponentFault(int row, std::size_t at, unsigned alpha);

// The first of `count` pixel words at `words` that has a component above `alpha`, or nullptr.
inline const std::uint8_t* FindTgfComponentFault(const std::uint8_t* words, unsigned count,
                                                 unsigned alpha) {
    for (unsigned i = 0; i < count; ++i, words += 2) {
        const unsigned word = words[0] | (words[1] << 8);
        if ((word & 0x1Fu) > alpha || ((word >> 5) & 0x1Fu) > alpha ||
            ((word >> 10) & 0x1Fu) > alpha) {
            return words;
        }
    }
    return nullptr;
}

// Walks the runs of rows 0 to rows - 1 of a ".TGF" entry of this size (from CheckTgfSize), the
// one reading of the layout that the decoder, the views, the probe and the layout check share:
//   beginRow(y) before the first run of row y;
//   clearRun(y, x, count) for a transparent run (code 31) starting at column x of row y;
//   colourRun(y, x, code, count, words) for a colour run whose 2 x count bytes of words are
//     there; it returns nullptr, or the first word with a component above 31 - code, which
//     stops the walk with that fault;
//   endRow(y, covered) after the last run of row y, whose runs cover `covered` >= width
//     columns (the surplus spills into the rows below).
// A column x may reach past the width: a run's pixels go on into the next rows. Fails with
// the first fault in row order, naming the row and the byte, before that row's endRow. A
// template so that the callbacks are inlined into the decoding loops.
template <class BeginRow, class ClearRun, class ColourRun, class EndRow>
inline Status WalkTgfRuns(std::span<const std::uint8_t> bytes, PictureSize size, int rows,
                          BeginRow&& beginRow, ClearRun&& clearRun, ColourRun&& colourRun,
                          EndRow&& endRow) {
    const std::size_t w = static_cast<std::size_t>(size.width);
    const std::size_t total = w * static_cast<std::size_t>(size.height);
    std::size_t p = 4;
    for (int y = 0; y < rows; ++y) {
        const std::size_t rowStart = static_cast<std::size_t>(y) * w;
        std::size_t x = 0;
        beginRow(y);
        while (x < w) {
            TgfRunHeader run;
            if (!ReadTgfRunHeader(bytes, p, rowStart + x, total, run)) [[unlikely]] {
                return TgfRunHeaderFault(bytes, p, y, rowStart + x, total);
            }
            if (run.count == 0) continue;
            if (run.code == 31) {
                clearRun(y, x, run.count);
                x += run.count;
                continue;
            }
            if ((bytes.size() - p) / 2 < run.count) [[unlikely]] {
                return TgfDataEndFault(bytes, p, y, run.count);
            }
            if (const std::uint8_t* fault = colourRun(y, x, run.code, run.count, bytes.data() + p))
                [[unlikely]] {
                return TgfComponentFault(y, static_cast<std::size_t>(fault - bytes.data()),
                                         31 - run.code);
            }
            p += 2 * std::size_t{run.count};
            x += run.count;
        }
        endRow(y, x);
    }
    return Status::Success();
}

}  // namespace skn
