/*
 * Looks up what a picture entry stores for a single pixel without making an image. Both probes
 * first check the entry's size and then the position. B15 words lie at a fixed place, so one is
 * read directly, whereas TGF runs must be walked from the top row, with callbacks noting each run
 * that covers the pixel so that the last one wins.
 */
#include "pictures/PixelProbe.h"

#include <string>

#include "core/Translation.h"
#include "pictures/B15.h"
#include "pictures/Tgf.h"

namespace skn {

namespace {

Status Outside(int x, int y, int width, int height) {
    return {ErrorCode::BadPicture,
            FillIn(Translate("Pictures", "the position (%1, %2) lies outside the %3 picture"),
                   {std::to_string(x), std::to_string(y), SizeText({width, height})})};
}

// A picture with a zero side has no position inside, so both probes refuse every one.
bool Inside(int x, int y, int width, int height) {
    return x >= 0 && y >= 0 && x < width && y < height;
}

}  // namespace

Result<PixelProbe> ProbeB15(std::span<const std::uint8_t> bytes, int x, int y) {
    const Result<PictureSize> size = CheckB15Size(bytes);
    if (!size) return size.status();
    const auto [width, height] = size.value();
    if (!Inside(x, y, width, height)) return Outside(x, y, width, height);
    // Pixel words follow an 8-byte header, two bytes each, row by row: at width 10, pixel (3, 2)
    // is word 23, at byte 54.
    const std::size_t p = 8 + 2 * (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                                   static_cast<std::size_t>(x));
    PixelProbe probe;
    probe.word = static_cast<std::uint16_t>(bytes[p] | (bytes[p + 1] << 8));
    return probe;
}

Result<PixelProbe> ProbeTgf(std::span<const std::uint8_t> bytes, int x, int y) {
    const Result<PictureSize> size = CheckTgfSize(bytes);
    if (!size) return size.status();
    const auto [width, height] = size.value();
    if (!Inside(x, y, width, height)) return Outside(x, y, width, height);

    // A run may spill past its row, so the pixel's last writer can lie in an earlier row;
    // no run of a later row reaches back. Every fault up to row y leaves the pixel undrawn.
    const std::size_t w = static_cast<std::size_t>(width);
    // An index into the whole picture lets spilled runs match: at width 10, a run of 4 from column
    // 8 of row 1 covers 18 to 21, which includes pixel (0, 2) at 20.
    const std::size_t target = static_cast<std::size_t>(y) * w + static_cast<std::size_t>(x);
    std::size_t rowStart = 0;
    PixelProbe probe;
    const Status walked = WalkTgfRuns(
        bytes, size.value(), y + 1, [&](int row) { rowStart = static_cast<std::size_t>(row) * w; },
        [&](int, std::size_t column, unsigned count) {
            const std::size_t first = rowStart + column;
            // Only the code changes, so a word left by an earlier colour run stays, along with its
            // wordCode.
            if (target >= first && target < first + count) probe.code = 31;
        },
        [&](int, std::size_t column, unsigned code, unsigned count,
            const std::uint8_t* words) -> const std::uint8_t* {
            // The whole run is checked, even when it misses the pixel, because a fault anywhere in
            // it counts.
            if (const std::uint8_t* fault = FindTgfComponentFault(words, count, 31 - code)) {
                return fault;
            }
            const std::size_t first = rowStart + column;
            if (target >= first && target < first + count) {
                const std::uint8_t* word = words + 2 * (target - first);
                probe.word = static_cast<std::uint16_t>(word[0] | (word[1] << 8));
                probe.code = static_cast<int>(code);
                probe.wordCode = static_cast<int>(code);
            }
            return nullptr;
        },
        [](int, std::size_t) {});
    // A fault after the pixel's own run still discards what was noted.
    if (!walked) return walked;
    return probe;
}

}  // namespace skn
