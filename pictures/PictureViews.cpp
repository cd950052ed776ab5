#include "pictures/PictureViews.h"

#include <array>

#include "pictures/B15.h"
#include "pictures/Tgf.h"

namespace skn {

// The checks and their order follow DrawB15 and DrawTgf, so that the views refuse exactly
// what the decoders refuse.
Result<Image> B15View(std::span<const std::uint8_t> bytes) {
    const Result<PictureSize> size = CheckB15Size(bytes);
    if (!size) return size.status();
    const auto [width, height] = size.value();
    Result<Image> made = MakeImage(width, height);
    if (!made) return made;
    std::uint8_t expanded[32];
    for (unsigned v = 0; v < 32; ++v) expanded[v] = ExpandB15Channel(v);
    const std::uint8_t* word = bytes.data() + 8;
    for (Rgba& pixel : made.value().pixels()) {
        const unsigned w = word[0] | (word[1] << 8);
        pixel = {expanded[w & 0x1Fu], expanded[(w >> 5) & 0x1Fu], expanded[(w >> 10) & 0x1Fu], 255};
        word += 2;
    }
    return made;
}

Result<Image> TgfView(std::span<const std::uint8_t> bytes) {
    const Result<PictureSize> size = CheckTgfSize(bytes);
    if (!size) return size.status();
    Result<Image> made = MakeImage(size.value().width, size.value().height);
    if (!made) return made;
    // The pixels stand in for the decoder's records: a record without colour is (0, 0, 0, 0)
    // and a transparent run sets only the opacity, which is all a view can tell apart.
    Rgba* pixels = made.value().pixels().data();
    const std::size_t w = static_cast<std::size_t>(size.value().width);
    Rgba* rowPixels = pixels;
    const Status walked = WalkTgfRuns(
        bytes, size.value(), size.value().height,
        [&](int y) { rowPixels = pixels + static_cast<std::size_t>(y) * w; },
        [&](int, std::size_t x, unsigned count) {
            for (unsigned i = 0; i < count; ++i) rowPixels[x + i].alpha = 0;
        },
        [&](int, std::size_t x, unsigned code, unsigned count, const std::uint8_t* words)
            -> const std::uint8_t* { return WriteTgfRunPixels(rowPixels + x, code, count, words); },
        [](int, std::size_t) {});
    if (!walked) return walked;
    return made;
}

}  // namespace skn
