#include "pictures/PictureViews.h"

#include <string>

#include "pictures/B15.h"
#include "pictures/Tgf.h"

namespace skn {

namespace {

Status Fault(int row, const std::string& what) {
    return {ErrorCode::BadPicture, "row " + std::to_string(row) + ": " + what};
}

}  // namespace

// The checks and their order follow DrawB15 and DrawTgf, so that the views refuse exactly
// what the decoders refuse.
Result<Image> B15View(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 4) {
        return Status{ErrorCode::BadPicture, "the picture has " + std::to_string(bytes.size()) +
                                                 " bytes, fewer than the 4 of its size header"};
    }
    const int width = bytes[0] | (bytes[1] << 8);
    const int height = bytes[2] | (bytes[3] << 8);
    const std::string sizeText = std::to_string(width) + " x " + std::to_string(height);
    if (width > kMaxPictureSide || height > kMaxPictureSide) {
        return Status{ErrorCode::BadPicture,
                      "the picture size " + sizeText + " exceeds 32767 pixels"};
    }
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    if (count > 0 && bytes.size() < 8 + 2 * count) {
        return Status{ErrorCode::BadPicture, "a picture of " + sizeText + " pixels needs " +
                                                 std::to_string(8 + 2 * count) + " bytes but has " +
                                                 std::to_string(bytes.size())};
    }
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
    const std::size_t size = bytes.size();
    if (size < 4) {
        return Status{ErrorCode::BadPicture, "the picture has " + std::to_string(size) +
                                                 " bytes, fewer than the 4 of its size header"};
    }
    const int width = bytes[0] | (bytes[1] << 8);
    const int height = bytes[2] | (bytes[3] << 8);
    const std::string sizeText = std::to_string(width) + " x " + std::to_string(height);
    if (width == 0 || height == 0 || width > kMaxPictureSide || height > kMaxPictureSide) {
        return Status{ErrorCode::BadPicture,
                      "the picture size " + sizeText + " is outside 1 to 32767 pixels a side"};
    }
    const std::size_t w = static_cast<std::size_t>(width);
    const std::size_t rowMinimum = 2 * ((w + 254) / 255);
    const std::size_t needed = 4 + rowMinimum * static_cast<std::size_t>(height);
    if (size < needed) {
        return Status{ErrorCode::BadPicture,
                      "a picture of " + sizeText + " pixels needs at least " +
                          std::to_string(needed) + " bytes but has " + std::to_string(size)};
    }
    Result<Image> made = MakeImage(width, height);
    if (!made) return made;
    // The pixels stand in for the decoder's records: a record without colour is (0, 0, 0, 0)
    // and a transparent run sets only the opacity, which is all a view can tell apart.
    Rgba* pixels = made.value().pixels().data();
    const std::size_t total = made.value().pixels().size();

    std::size_t p = 4;
    for (int y = 0; y < height; ++y) {
        const std::size_t rowStart = static_cast<std::size_t>(y) * w;
        std::size_t x = 0;
        while (x < w) {
            TgfRunHeader run;
            if (!ReadTgfRunHeader(bytes, p, rowStart + x, total, run)) {
                return TgfRunHeaderFault(bytes, p, y, rowStart + x, total);
            }
            if (run.count == 0) continue;
            const unsigned code = run.code;
            const unsigned count = run.count;
            Rgba* out = pixels + rowStart + x;
            x += count;
            if (code == 31) {
                for (unsigned i = 0; i < count; ++i) out[i].alpha = 0;
                continue;
            }
            if ((size - p) / 2 < count) {
                return Fault(y, "a run of " + std::to_string(count) +
                                    " pixels ends after the data, at byte " +
                                    std::to_string(p + 2 * count) + " of " + std::to_string(size));
            }
            const unsigned alpha = 31 - code;
            const auto opacity = static_cast<std::uint8_t>(255 - TgfTransparency(code));
            for (unsigned i = 0; i < count; ++i, p += 2) {
                const unsigned word = bytes[p] | (bytes[p + 1] << 8);
                const unsigned red = word & 0x1Fu;
                const unsigned green = (word >> 5) & 0x1Fu;
                const unsigned blue = (word >> 10) & 0x1Fu;
                if (red > alpha || green > alpha || blue > alpha) {
                    return Fault(y, "the pixel word at byte " + std::to_string(p) +
                                        " has a component above its run's alpha level " +
                                        std::to_string(alpha));
                }
                out[i] = {ExpandTgfComponent(red, alpha), ExpandTgfComponent(green, alpha),
                          ExpandTgfComponent(blue, alpha), opacity};
            }
        }
    }
    return made;
}

}  // namespace skn
