/*
 * Turns RGBA images into the bytes of B15 and TGF pictures. EncodeB15 and EncodeTgf check the size
 * and turn allocation failures into a status around B15Bytes and TgfBytes, which walk the image,
 * pick the nearest storable value for each channel from lookup tables and write words low byte
 * first. With dithering, a Diffuser carries rounding errors to pixels on the right and below, so
 * pixels must be visited left to right and top to bottom, with NextRow after each row. The tables
 * are built on first use from the functions that expand stored values, so "nearest" refers to the
 * expanded value.
 */
#include "pictures/Encoders.h"

#include <algorithm>
#include <array>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/Translation.h"
#include "pictures/B15.h"
#include "pictures/Tgf.h"

namespace skn {

namespace {

// Pixels with this code carry no colour word in the output.
constexpr unsigned kTransparentCode = 31;
// A run's length is stored in a single byte.
constexpr unsigned kMaxRun = 255;

using ChannelTable = std::array<std::uint8_t, 256>;

unsigned Distance(unsigned a, unsigned b) { return a > b ? a - b : b - a; }

// Maps an 8-bit channel to the 5-bit value that expands closest to it. For 15, values 1 (shown as
// 11) and 2 (shown as 19) are both 4 away, so 1 stays.
const ChannelTable& B15Nearest() {
    static const ChannelTable table = [] {
        ChannelTable t{};
        for (unsigned c = 0; c < 256; ++c) {
            unsigned best = 0;
            // Strictly nearer only, so a tie keeps the smaller value.
            for (unsigned v = 1; v < 32; ++v) {
                if (Distance(ExpandB15Channel(v), c) < Distance(ExpandB15Channel(best), c)) {
                    best = v;
                }
            }
            t[c] = static_cast<std::uint8_t>(best);
        }
        return t;
    }();
    return table;
}

const ChannelTable& TgfCodeNearest() {
    static const ChannelTable table = [] {
        ChannelTable t{};
        for (unsigned opacity = 0; opacity < 256; ++opacity) {
            unsigned best = 0;
            // From opaque to transparent, strictly nearer only: a tie keeps the more opaque.
            for (unsigned code = 1; code <= kTransparentCode; ++code) {
                if (Distance(TgfOpacity(code), opacity) < Distance(TgfOpacity(best), opacity)) {
                    best = code;
                }
            }
            t[opacity] = static_cast<std::uint8_t>(best);
        }
        return t;
    }();
    return table;
}

// Indexed by alpha, then by the wanted 8-bit colour. A component may not exceed its pixel's alpha,
// so the search stops there, and a tie keeps the smaller component. Row 0 stays all zero;
// NearestTgfComponent and TgfBytes look up only rows 1 to 31.
const std::array<ChannelTable, 32>& TgfComponentNearest() {
    static const std::array<ChannelTable, 32> tables = [] {
        std::array<ChannelTable, 32> all{};
        for (unsigned alpha = 1; alpha < 32; ++alpha) {
            for (unsigned c = 0; c < 256; ++c) {
                unsigned best = 0;
                for (unsigned k = 1; k <= alpha; ++k) {
                    if (Distance(ExpandTgfComponent(k, alpha), c) <
                        Distance(ExpandTgfComponent(best, alpha), c)) {
                        best = k;
                    }
                }
                all[alpha][c] = static_cast<std::uint8_t>(best);
            }
        }
        return all;
    }();
    return tables;
}

// Rounds halves away from zero for either sign, so 8 / 16 gives 1 and -8 / 16 gives -1. Plain
// integer division would cut errors towards zero and lose part of them. The divisor must be
// positive.
int DivideRounded(int n, int d) { return n >= 0 ? (n + d / 2) / d : -((-n + d / 2) / d); }

unsigned Clamp8(int v) { return static_cast<unsigned>(std::clamp(v, 0, 255)); }

// Floyd-Steinberg error buffers for the current row and the next, with a column of padding on
// either side to take what falls outside the picture.
class Diffuser {
  public:
    // Without dithering it holds nothing, and must not be used.
    Diffuser(bool dither, int width, int channels)
        : channels_(static_cast<std::size_t>(channels)),
          current_(dither ? (static_cast<std::size_t>(width) + 2) * channels_ : 0, 0),
          next_(current_.size(), 0) {}

    // The error diffused to (x, this row) in 8-bit steps, divided by weight / 255 (1..255).
    int Take(int x, int channel, unsigned weight = 255) const {
        // Undoes the scale that Give stores, sixteenths times weight. An error of 10 given at
        // weight 255 leaves 7 * 2550 = 17850 for the right neighbour, and dividing by 16 * 255 =
        // 4080 returns 4. A weight of 0 would divide by zero.
        return DivideRounded(current_[Slot(x + 1, channel)], 16 * static_cast<int>(weight));
    }

    // Spreads `error` (8-bit steps) x `weight` / 255 (0..255) from (x, this row).
    void Give(int x, int channel, int error, unsigned weight) {
        const int e = error * static_cast<int>(weight);
        // Pixel x lives in padded column x + 1, so x + 2 is the right neighbour and x the one
        // below to the left. The shares 7, 3, 5 and 1 add up to 16, so no error is lost in
        // storing. Shares that leave the picture land in the padding, which is not read back.
        current_[Slot(x + 2, channel)] += 7 * e;
        next_[Slot(x, channel)] += 3 * e;
        next_[Slot(x + 1, channel)] += 5 * e;
        next_[Slot(x + 2, channel)] += e;
    }

    void NextRow() {
        // The errors gathered for the row below become current; the buffer just used up must then
        // be zeroed, or its old errors would be counted again two rows later.
        current_.swap(next_);
        std::fill(next_.begin(), next_.end(), 0);
    }

  private:
    std::size_t Slot(int paddedX, int channel) const {
        return static_cast<std::size_t>(paddedX) * channels_ + static_cast<std::size_t>(channel);
    }

    std::size_t channels_;
    std::vector<int> current_;
    std::vector<int> next_;
};

void PutWord(std::uint8_t* out, unsigned word) {
    out[0] = static_cast<std::uint8_t>(word & 0xFF);
    out[1] = static_cast<std::uint8_t>(word >> 8);
}

// Also reports sizes that are too small; range is the text of the allowed span, put into the
// message as it is.
Status TooLarge(const Image& image, const char* range) {
    return {ErrorCode::FormatLimit,
            FillIn(Translate("Pictures", "the picture size %1 x %2 is outside %3 pixels a side"),
                   {std::to_string(image.width()), std::to_string(image.height()), range})};
}

Status NoMemory() {
    return {ErrorCode::OutOfMemory,
            Translate("Pictures", "there is not enough memory for the encoded picture")};
}

ByteBuffer B15Bytes(const Image& image, const EncodeOptions& options) {
    const int width = image.width();
    const int height = image.height();
    // Zero-filled, so header bytes 4 to 7, which nothing below writes, come out as 0.
    ByteBuffer out(8 + 2 * image.pixels().size(), 0);
    PutWord(out.data(), static_cast<unsigned>(width));
    PutWord(out.data() + 2, static_cast<unsigned>(height));
    // With a side of 0 the eight leading bytes are the whole entry.
    if (image.empty()) return out;

    const std::uint8_t matte[3] = {options.matte.red, options.matte.green, options.matte.blue};
    const ChannelTable& nearest = B15Nearest();
    std::uint8_t shown[32];
    // Holds what each stored value looks like when drawn, so that dithering measures its error
    // against the visible colour.
    for (unsigned v = 0; v < 32; ++v) shown[v] = ExpandB15Channel(v);
    Diffuser diffuser(options.dither, width, 3);
    std::uint8_t* word = out.data() + 8;
    for (int y = 0; y < height; ++y) {
        const Rgba* row = image.Row(y);
        for (int x = 0; x < width; ++x, word += 2) {
            const Rgba pixel = row[x];
            unsigned channels[3] = {pixel.red, pixel.green, pixel.blue};
            unsigned values[3];
            for (int c = 0; c < 3; ++c) {
                unsigned wanted = channels[c];
                // B15 has no opacity, so a translucent pixel is blended with the matte before its
                // colour is matched.
                if (pixel.alpha < 255) wanted = OverMatte(wanted, pixel.alpha, matte[c]);
                if (options.dither) {
                    // The clamp keeps the table index within 0 to 255. It also bounds the error
                    // passed on, since that is measured from the clamped value.
                    wanted = Clamp8(static_cast<int>(wanted) + diffuser.Take(x, c));
                    values[c] = nearest[wanted];
                    // For a wanted 15 the stored value 1 shows as 11, so an error of +4 moves on
                    // to the neighbours.
                    diffuser.Give(x, c, static_cast<int>(wanted) - shown[values[c]], 255);
                } else {
                    values[c] = nearest[wanted];
                }
            }
            // Each value is at most 31, so bit 15 stays clear, as B15WordsAreCanonical expects.
            PutWord(word, values[0] | (values[1] << 5) | (values[2] << 10));
        }
        if (options.dither) diffuser.NextRow();
    }
    return out;
}

ByteBuffer TgfBytes(const Image& image, const EncodeOptions& options) {
    const int width = image.width();
    const int height = image.height();
    const std::size_t w = static_cast<std::size_t>(width);
    ByteBuffer out;
    // Room for a picture of opaque runs; more varied pictures grow it.
    out.reserve(4 + static_cast<std::size_t>(height) * (2 * w + 2 * ((w + kMaxRun - 1) / kMaxRun)));
    out.resize(4);
    PutWord(out.data(), static_cast<unsigned>(width));
    PutWord(out.data() + 2, static_cast<unsigned>(height));

    // Opacity uses the diffuser's fourth channel, after red, green and blue.
    constexpr int kOpacity = 3;
    const ChannelTable& nearestCode = TgfCodeNearest();
    const std::array<ChannelTable, 32>& nearestComponent = TgfComponentNearest();
    std::uint8_t opacityOf[kTransparentCode + 1];
    for (unsigned code = 0; code <= kTransparentCode; ++code) {
        opacityOf[code] = static_cast<std::uint8_t>(TgfOpacity(code));
    }
    Diffuser diffuser(options.dither, width, 4);
    std::vector<std::uint8_t> codes(w);
    std::vector<std::uint16_t> words(w);
    for (int y = 0; y < height; ++y) {
        const Rgba* row = image.Row(y);
        for (int x = 0; x < width; ++x) {
            const Rgba pixel = row[x];
            unsigned code;
            // Fully transparent and fully opaque pixels keep their opacity under dithering.
            if (options.dither && pixel.alpha != 0 && pixel.alpha != 255) {
                // Only partly transparent pixels exchange opacity error. What was diffused to a
                // pixel of opacity 0 or 255 is dropped there, and such a pixel passes none on.
                const unsigned wanted = Clamp8(pixel.alpha + diffuser.Take(x, kOpacity));
                code = nearestCode[wanted];
                diffuser.Give(x, kOpacity,
                              static_cast<int>(wanted) - static_cast<int>(opacityOf[code]), 255);
            } else {
                code = nearestCode[pixel.alpha];
            }
            codes[static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(code);
            // Leaves a stale entry in words, which is harmless because the run writer below skips
            // the words of this code. The pixel neither takes nor gives colour error.
            if (code == kTransparentCode) continue;

            // Ranges from 1 to 31 here because code 31 has been skipped, so it selects a filled
            // row of nearestComponent.
            const unsigned alpha = 31 - code;
            const unsigned shownOpacity = opacityOf[code];
            const std::array<std::uint8_t, 32>& shown = TgfComponentValues(alpha);
            const unsigned channels[3] = {pixel.red, pixel.green, pixel.blue};
            unsigned k[3];
            for (int c = 0; c < 3; ++c) {
                if (options.dither) {
                    // Colour errors travel premultiplied, so a faint pixel passes on little
                    // and a pixel takes its share in its own opacity.
                    const unsigned wanted =
                        Clamp8(static_cast<int>(channels[c]) + diffuser.Take(x, c, shownOpacity));
                    k[c] = nearestComponent[alpha][wanted];
                    // The same opacity weights both Take and Give: it is that of the stored code,
                    // not the pixel's original alpha.
                    diffuser.Give(x, c, static_cast<int>(wanted) - shown[k[c]], shownOpacity);
                } else {
                    k[c] = nearestComponent[alpha][channels[c]];
                }
            }
            words[static_cast<std::size_t>(x)] =
                static_cast<std::uint16_t>(k[0] | (k[1] << 5) | (k[2] << 10));
        }
        if (options.dither) diffuser.NextRow();

        // Runs end at the row's end, so the counts of every row add up to the width.
        for (std::size_t start = 0; start < w;) {
            const std::uint8_t code = codes[start];
            std::size_t end = start + 1;
            while (end < w && end - start < kMaxRun && codes[end] == code) ++end;
            // A run is its code, its length and then a word per pixel unless transparent. A row of
            // 300 pixels sharing one visible code splits into runs of 255 and 45, taking 2 + 510 +
            // 2 + 90 = 604 bytes.
            out.push_back(code);
            out.push_back(static_cast<std::uint8_t>(end - start));
            if (code != kTransparentCode) {
                for (std::size_t i = start; i < end; ++i) {
                    out.push_back(static_cast<std::uint8_t>(words[i] & 0xFF));
                    out.push_back(static_cast<std::uint8_t>(words[i] >> 8));
                }
            }
            start = end;
        }
    }
    return out;
}

}  // namespace

// Colour 200 at alpha 128 over matte 255 gives (25600 + 32385 + 127) / 255 = 227. alpha must not
// exceed 255, or the unsigned subtraction wraps.
std::uint8_t OverMatte(unsigned colour, unsigned alpha, unsigned matte) {
    // An odd divisor never leaves a half, so adding 127 rounds to the nearest.
    return static_cast<std::uint8_t>((alpha * colour + (255 - alpha) * matte + 127) / 255);
}

Image OverMatte(const Image& image, Rgb matte) {
    Image shown = image;
    for (Rgba& p : shown.pixels()) {
        // Only a shortcut: at alpha 255 the formula returns the colour unchanged.
        if (p.alpha == 255) continue;
        p = {OverMatte(p.red, p.alpha, matte.red), OverMatte(p.green, p.alpha, matte.green),
             OverMatte(p.blue, p.alpha, matte.blue), 255};
    }
    return shown;
}

unsigned NearestB15Value(unsigned channel) { return B15Nearest()[std::min(channel, 255u)]; }

unsigned NearestTgfCode(unsigned opacity) { return TgfCodeNearest()[std::min(opacity, 255u)]; }

unsigned TgfOpacity(unsigned code) { return 255u - TgfTransparency(code); }

unsigned NearestTgfComponent(unsigned channel, unsigned alpha) {
    // Out-of-range arguments are clamped to stay inside the tables, so alpha 0 is answered as if
    // it were 1.
    return TgfComponentNearest()[std::clamp(alpha, 1u, 31u)][std::min(channel, 255u)];
}

Result<ByteBuffer> EncodeB15(const Image& image, const EncodeOptions& options) {
    // A side of 0 is allowed here, unlike in EncodeTgf, and yields a header-only entry.
    if (image.width() > kMaxPictureSide || image.height() > kMaxPictureSide) {
        return TooLarge(image, "0 to 32767");
    }
    // A vector signals a failed allocation with bad_alloc and a size beyond its maximum with
    // length_error; both become the same OutOfMemory status, so neither exception reaches the
    // caller.
    try {
        return B15Bytes(image, options);
    } catch (const std::bad_alloc&) {
        return NoMemory();
    } catch (const std::length_error&) {
        return NoMemory();
    }
}

Result<ByteBuffer> EncodeTgf(const Image& image, const EncodeOptions& options) {
    // Empty pictures are refused before TgfBytes runs, so it can count on at least one pixel in
    // each row.
    if (image.width() < 1 || image.height() < 1 || image.width() > kMaxPictureSide ||
        image.height() > kMaxPictureSide) {
        return TooLarge(image, "1 to 32767");
    }
    try {
        return TgfBytes(image, options);
    } catch (const std::bad_alloc&) {
        return NoMemory();
    } catch (const std::length_error&) {
        return NoMemory();
    }
}

}  // namespace skn
