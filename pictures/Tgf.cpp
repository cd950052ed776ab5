#include "pictures/Tgf.h"

#include <algorithm>
#include <array>
#include <new>
#include <string>
#include <vector>

#include "pictures/B15.h"

namespace skn {

namespace {

struct TGFPixel {
    std::uint8_t Red = 0;
    std::uint8_t Green = 0;
    std::uint8_t Blue = 0;
    std::uint8_t Transparency = 0;
    bool HasColour = false;
};

// The longest run is 255 pixels, so a row's last run reaches at most 254 positions past the
// row's end; the records beyond that cannot be touched yet.
constexpr std::size_t kMaxSpill = 255;

// n / 256 rounded to the nearest whole number, half-way going to the even neighbour.
unsigned RoundHalfEven256(unsigned n) {
    unsigned q = n >> 8;
    const unsigned r = n & 0xFFu;
    if (r > 128 || (r == 128 && (q & 1u) != 0)) ++q;
    return q;
}

Status Fault(int row, const std::string& what) {
    return {ErrorCode::BadPicture, "row " + std::to_string(row) + ": " + what};
}

constexpr std::uint8_t Expand(unsigned k, unsigned alpha) {
    // round(31k / a) in integers: (62k + a) / 2a rounds the one half-way case, 15.5, up.
    return static_cast<std::uint8_t>(8 * ((62 * k + alpha) / (2 * alpha)));
}

// Expand(k, alpha) for every alpha level 1..31 and component 0..alpha, at [alpha][k].
constexpr std::array<std::array<std::uint8_t, 32>, 32> kExpand = [] {
    std::array<std::array<std::uint8_t, 32>, 32> table{};
    for (unsigned alpha = 1; alpha < 32; ++alpha) {
        for (unsigned k = 0; k <= alpha; ++k) table[alpha][k] = Expand(k, alpha);
    }
    return table;
}();

// Draws the records of row y that a colour run reached, one span of them at a time, so that
// the positions that no colour run reached keep what the surface shows there. `under` and
// `out` have room for the row.
void DrawRow(PictureSurface& surface, int y, const std::vector<TGFPixel>& records,
             std::size_t width, std::vector<Rgb>& under, std::vector<Rgb>& out) {
    std::size_t x = 0;
    while (x < width) {
        while (x < width && !records[x].HasColour) ++x;
        const std::size_t start = x;
        bool blends = false;
        for (; x < width && records[x].HasColour; ++x) {
            if (records[x].Transparency != 0) blends = true;
        }
        if (start == x) break;
        const std::span<Rgb> span(out.data() + start, x - start);
        // Each position is drawn once after the clear, so this is still the background.
        if (blends) surface.ReadRow(static_cast<int>(start), y, {under.data() + start, x - start});
        for (std::size_t i = start; i < x; ++i) {
            const TGFPixel& pixel = records[i];
            if (pixel.Transparency == 0) {
                out[i] = {pixel.Red, pixel.Green, pixel.Blue};
            } else {
                out[i] = {BlendTGFChannel(pixel.Transparency, under[i].red, pixel.Red),
                          BlendTGFChannel(pixel.Transparency, under[i].green, pixel.Green),
                          BlendTGFChannel(pixel.Transparency, under[i].blue, pixel.Blue)};
            }
        }
        surface.SetRow(static_cast<int>(start), y, span);
    }
}

}  // namespace

std::uint8_t TGFTransparency(unsigned code) {
    if (code == 0) return 0;
    if (code >= 31) return 255;
    return static_cast<std::uint8_t>(7 + 8 * code);
}

std::uint8_t ExpandTGFComponent(unsigned k, unsigned alpha) { return Expand(k, alpha); }

std::uint8_t BlendTGFChannel(unsigned transparency, unsigned background, unsigned colour) {
    return static_cast<std::uint8_t>(RoundHalfEven256(transparency * background) +
                                     RoundHalfEven256((256 - transparency) * colour));
}

Status DrawTGF(PictureSurface& surface, std::span<const std::uint8_t> bytes) {
    const std::size_t size = bytes.size();
    if (size < 4) {
        return {ErrorCode::BadPicture, "the picture has " + std::to_string(size) +
                                           " bytes, fewer than the 4 of its size header"};
    }
    const int width = bytes[0] | (bytes[1] << 8);
    const int height = bytes[2] | (bytes[3] << 8);
    const std::string sizeText = std::to_string(width) + " x " + std::to_string(height);
    if (width == 0 || height == 0 || width > kMaxPictureSide || height > kMaxPictureSide) {
        return {ErrorCode::BadPicture,
                "the picture size " + sizeText + " is outside 1 to 32767 pixels a side"};
    }
    // Every run covers at most 255 pixels with at least its two header bytes, which bounds
    // the bytes a picture of this size needs before anything is allocated for it.
    const std::size_t rowMinimum = 2 * ((static_cast<std::size_t>(width) + 254) / 255);
    const std::size_t needed = 4 + rowMinimum * static_cast<std::size_t>(height);
    if (size < needed) {
        return {ErrorCode::BadPicture, "a picture of " + sizeText + " pixels needs at least " +
                                           std::to_string(needed) + " bytes but has " +
                                           std::to_string(size)};
    }
    if (Status sized = surface.SetSize(width, height); !sized) return sized;
    surface.Clear();

    // Records of the current row and of the spill into the rows after it. A row's records
    // are final once its own runs are decoded, so each row is drawn then and dropped.
    const std::size_t w = static_cast<std::size_t>(width);
    const std::size_t total = w * static_cast<std::size_t>(height);
    std::vector<TGFPixel> window;
    std::vector<Rgb> under;
    std::vector<Rgb> out;
    try {
        window.resize(w + kMaxSpill);
        under.resize(w);
        out.resize(w);
    } catch (const std::bad_alloc&) {
        return {ErrorCode::OutOfMemory,
                "there is not enough memory to decode a picture of " + sizeText + " pixels"};
    }

    std::size_t p = 4;
    for (int y = 0; y < height; ++y) {
        const std::size_t rowStart = static_cast<std::size_t>(y) * w;
        std::size_t x = 0;
        while (x < w) {
            if (size - p < 2) {
                return Fault(y, "the data ends at byte " + std::to_string(size) +
                                    " in the middle of the row");
            }
            const unsigned code = bytes[p];
            const unsigned count = bytes[p + 1];
            p += 2;
            if (count == 0) continue;
            if (code > 31) {
                return Fault(y, "run at byte " + std::to_string(p - 2) + " has code " +
                                    std::to_string(code) + ", above 31");
            }
            if (rowStart + x + count > total) {
                return Fault(y, "a run goes " + std::to_string(rowStart + x + count - total) +
                                    " pixels past the end of the picture");
            }
            if (code == 31) {
                for (unsigned i = 0; i < count; ++i) window[x++].Transparency = 255;
                continue;
            }
            if ((size - p) / 2 < count) {
                return Fault(y, "a run of " + std::to_string(count) +
                                    " pixels ends after the data, at byte " +
                                    std::to_string(p + 2 * count) + " of " + std::to_string(size));
            }
            const unsigned alpha = 31 - code;
            const std::uint8_t transparency = TGFTransparency(code);
            const std::array<std::uint8_t, 32>& expand = kExpand[alpha];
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
                window[x++] = {expand[red], expand[green], expand[blue], transparency, true};
            }
        }
        DrawRow(surface, y, window, w, under, out);
        std::move(window.begin() + static_cast<std::ptrdiff_t>(w), window.end(), window.begin());
        std::fill(window.begin() + static_cast<std::ptrdiff_t>(kMaxSpill), window.end(),
                  TGFPixel{});
    }
    return Status::Success();
}

}  // namespace skn

namespace skn {

Result<TgfLayoutInfo> InspectTGF(std::span<const std::uint8_t> bytes) {
    const std::size_t size = bytes.size();
    if (size < 4) {
        return Status{ErrorCode::BadPicture, "the picture has " + std::to_string(size) +
                                                 " bytes, fewer than the 4 of its size header"};
    }
    TgfLayoutInfo info;
    info.width = bytes[0] | (bytes[1] << 8);
    info.height = bytes[2] | (bytes[3] << 8);
    if (info.width == 0 || info.height == 0 || info.width > kMaxPictureSide ||
        info.height > kMaxPictureSide) {
        return Status{ErrorCode::BadPicture, "the picture size " + std::to_string(info.width) +
                                                 " x " + std::to_string(info.height) +
                                                 " is outside 1 to 32767 pixels a side"};
    }
    const std::size_t w = static_cast<std::size_t>(info.width);
    const std::size_t total = w * static_cast<std::size_t>(info.height);
    std::size_t p = 4;
    for (int y = 0; y < info.height; ++y) {
        const std::size_t rowStart = static_cast<std::size_t>(y) * w;
        std::size_t x = 0;
        while (x < w) {
            if (size - p < 2) return Fault(y, "the data ends at byte " + std::to_string(size));
            const std::size_t at = p;
            const unsigned code = bytes[p];
            const unsigned count = bytes[p + 1];
            p += 2;
            if (count == 0) continue;
            if (code > 31)
                return Fault(y, "run at byte " + std::to_string(at) + " has code " +
                                    std::to_string(code) + ", above 31");
            if (rowStart + x + count > total) {
                return Fault(y, "the run at byte " + std::to_string(at) +
                                    " goes past the end of the picture");
            }
            x += count;
            if (code == 31) continue;
            if ((size - p) / 2 < count) {
                return Fault(y, "the run at byte " + std::to_string(at) + " ends after the data");
            }
            const unsigned alpha = 31 - code;
            for (unsigned i = 0; i < count; ++i, p += 2) {
                const unsigned word = bytes[p] | (bytes[p + 1] << 8);
                if ((word & 0x1Fu) > alpha || ((word >> 5) & 0x1Fu) > alpha ||
                    ((word >> 10) & 0x1Fu) > alpha) {
                    return Fault(y, "the pixel word at byte " + std::to_string(p) +
                                        " has a component above its run's alpha level " +
                                        std::to_string(alpha));
                }
            }
        }
        if (x > w) {
            if (info.overflowingRows == 0) {
                info.firstOverflowingRow = y;
                info.firstOverflowPixels = static_cast<int>(x);
            }
            ++info.overflowingRows;
        }
    }
    return info;
}

}  // namespace skn
