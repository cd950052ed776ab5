#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "pictures/B15.h"
#include "pictures/Conversion.h"
#include "pictures/Encoders.h"
#include "pictures/Loss.h"
#include "pictures/PictureSurface.h"
#include "pictures/PictureViews.h"
#include "pictures/Tgf.h"

// Input: one selector byte, then the rest. Selector & 3: 0 a ".TGF" entry, 1 a ".B15" entry,
// 2 and 3 an image (width, height, matte, then RGBA bytes); selector & 4 asks for dithering.
// Every round trip property that the encoders promise is checked; a broken one traps. The
// surface that draws them keeps its pixel limit and its bounds, a B15 view shows each word's
// colour, and a conversion's loss is the one its definition gives.

namespace {

using skn::ByteBuffer;
using skn::Image;
using skn::Rgb;
using skn::Rgba;

void Check(bool holds) {
    if (!holds) __builtin_trap();
}

// Each row's counts add up to the width exactly (no surplus); the view already checked the rest.
bool WellFormedTgf(std::span<const std::uint8_t> bytes) {
    const unsigned width = bytes[0] | (bytes[1] << 8);
    const unsigned height = bytes[2] | (bytes[3] << 8);
    std::size_t p = 4;
    for (unsigned y = 0; y < height; ++y) {
        unsigned x = 0;
        while (x < width) {
            const unsigned code = bytes[p];
            const unsigned count = bytes[p + 1];
            p += 2;
            if (code != 31 && count != 0) p += 2 * count;
            x += count;
        }
        if (x != width) return false;
    }
    return true;
}

// Runs of at most 255 and at least 1 pixel, ending with their row, components within their
// alpha level, bit 15 clear, nothing after the last row.
bool EncoderLayout(const ByteBuffer& bytes) {
    const unsigned width = bytes[0] | (bytes[1] << 8);
    const unsigned height = bytes[2] | (bytes[3] << 8);
    std::size_t p = 4;
    for (unsigned y = 0; y < height; ++y) {
        for (unsigned x = 0; x < width;) {
            if (p + 2 > bytes.size()) return false;
            const unsigned code = bytes[p];
            const unsigned count = bytes[p + 1];
            p += 2;
            if (code > 31 || count == 0 || x + count > width) return false;
            if (code != 31) {
                if (bytes.size() - p < 2 * count) return false;
                const unsigned alpha = 31 - code;
                for (unsigned i = 0; i < count; ++i, p += 2) {
                    const unsigned word = bytes[p] | (bytes[p + 1] << 8);
                    if ((word & 0x8000) || (word & 0x1F) > alpha || ((word >> 5) & 0x1F) > alpha ||
                        ((word >> 10) & 0x1F) > alpha) {
                        return false;
                    }
                }
            }
            x += count;
        }
    }
    return p == bytes.size();
}

std::vector<Rgb> Draw(std::span<const std::uint8_t> bytes, Rgb background, bool tgf) {
    skn::PixelBuffer surface(background);
    const skn::Status drawn = tgf ? skn::DrawTgf(surface, bytes) : skn::DrawB15(surface, bytes);
    Check(drawn.ok());
    // Pixel by pixel as the rows hold them, the background outside, and no pixel set there.
    const int w = surface.width();
    const int h = surface.height();
    for (int y = -1; y <= h; ++y) {
        for (int x = -1; x <= w; ++x) {
            const bool inside = x >= 0 && y >= 0 && x < w && y < h;
            if (!inside) surface.SetPixel(x, y, {1, 2, 3});
            Check(surface.ReadPixel(x, y) ==
                  (inside ? surface.pixels()[static_cast<std::size_t>(y) * w + x] : background));
        }
    }
    // A surface that holds one pixel less refuses the picture as if memory were short, and
    // one that holds it draws the same; no surface takes a negative size.
    const std::size_t count = static_cast<std::size_t>(w) * h;
    if (count > 0) {
        skn::PixelBuffer small(background, count - 1);
        const skn::Status refused = tgf ? skn::DrawTgf(small, bytes) : skn::DrawB15(small, bytes);
        Check(refused.code() == skn::ErrorCode::OutOfMemory);
        skn::PixelBuffer exact(background, count);
        Check((tgf ? skn::DrawTgf(exact, bytes) : skn::DrawB15(exact, bytes)).ok());
        Check(exact.pixels() == surface.pixels());
    }
    Check(surface.SetSize(-1, h).code() == skn::ErrorCode::BadPicture);
    return surface.pixels();
}

// The loss by its definition (Loss's comments), worked out here apart from MeasureLoss.
void CheckLoss(const Image& source, const Image& result) {
    const skn::Loss loss = skn::MeasureLoss(source, result);
    std::size_t changed = 0;
    std::size_t visible = 0;
    int channelError = 0;
    int opacityError = 0;
    double squares = 0;
    for (std::size_t i = 0; i < source.pixels().size(); ++i) {
        const Rgba a = source.pixels()[i];
        const Rgba b = result.pixels()[i];
        if (a.alpha == 0 && b.alpha == 0) continue;
        ++visible;
        const int opacity = std::abs(a.alpha - b.alpha);
        opacityError = std::max(opacityError, opacity);
        int channel = 0;
        if (a.alpha != 0 && b.alpha != 0) {
            channel = std::max(
                {std::abs(a.red - b.red), std::abs(a.green - b.green), std::abs(a.blue - b.blue)});
            channelError = std::max(channelError, channel);
        }
        if (opacity != 0 || channel != 0) ++changed;
        const int pa[3] = {a.red, a.green, a.blue};
        const int pb[3] = {b.red, b.green, b.blue};
        for (int k = 0; k < 3; ++k) {
            const double d = (pa[k] * a.alpha - pb[k] * b.alpha) / 255.0;
            squares += d * d;
        }
        squares += double(opacity) * opacity;
    }
    Check(loss.pixels == source.pixels().size() && loss.pixelsChanged == changed &&
          loss.largestChannelError == channelError && loss.largestOpacityError == opacityError);
    if (changed == 0) {
        Check(std::isinf(loss.psnr) && skn::DescribeLoss(loss) == "exact");
        return;
    }
    const double psnr = 10 * std::log10(255.0 * 255.0 * 4 * double(visible) / squares);
    Check(std::abs(loss.psnr - psnr) <= 1e-9 * std::max(1.0, std::abs(psnr)));
    char text[200];
    std::snprintf(text, sizeof text,
                  "%zu of %zu pixels changed, largest channel error %d, largest opacity error "
                  "%d, PSNR %.2f dB",
                  changed, loss.pixels, channelError, opacityError, loss.psnr);
    Check(skn::DescribeLoss(loss) == text);
}

// The same pixels, the colour of transparent ones aside.
bool SameVisible(const Image& a, const Image& b) {
    if (a.width() != b.width() || a.height() != b.height()) return false;
    for (std::size_t i = 0; i < a.pixels().size(); ++i) {
        const Rgba p = a.pixels()[i];
        const Rgba q = b.pixels()[i];
        if (p.alpha != q.alpha || (p.alpha != 0 && p != q)) return false;
    }
    return true;
}

void TgfRoundTrip(std::span<const std::uint8_t> bytes, const skn::EncodeOptions& options) {
    // A picture larger than a target draws: a few bytes of transparent runs can claim 256 MiB.
    if (!skn::fuzz::PictureWithinFuzzMemory(bytes)) return;
    const skn::Result<Image> view = skn::TgfView(bytes);
    if (!view) return;
    const skn::Result<ByteBuffer> encoded = skn::EncodeTgf(view.value());
    Check(encoded.ok() && EncoderLayout(encoded.value()));
    // A view is representable, so dithering it changes nothing.
    Check(skn::EncodeTgf(view.value(), options).value() == encoded.value());
    const Image again = skn::TgfView(encoded.value()).value();
    Check(SameVisible(again, view.value()));
    Check(skn::EncodeTgf(again).value() == encoded.value());
    if (!WellFormedTgf(bytes)) return;
    Check(again == view.value());
    for (const Rgb background : {Rgb{0, 0, 0}, Rgb{255, 255, 255}, Rgb{0xF0, 0xF0, 0xF0}}) {
        Check(Draw(bytes, background, true) == Draw(encoded.value(), background, true));
    }
}

void B15RoundTrip(std::span<const std::uint8_t> bytes, const skn::EncodeOptions& options) {
    if (!skn::fuzz::PictureWithinFuzzMemory(bytes)) return;
    const skn::Result<Image> view = skn::B15View(bytes);
    if (!view) return;
    const skn::Result<ByteBuffer> encoded = skn::EncodeB15(view.value());
    Check(encoded.ok());
    const ByteBuffer& out = encoded.value();
    const std::size_t words = 2 * view.value().pixels().size();
    Check(out.size() == 8 + words);
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (i >= 4 && i < 8) {
            Check(out[i] == 0);
        } else if (i >= 8 && i % 2 == 1) {
            Check(out[i] == (bytes[i] & 0x7F));
        } else {
            Check(out[i] == bytes[i]);
        }
    }
    Check(skn::EncodeB15(view.value(), options).value() == out);
    Check(skn::B15View(out).value() == view.value());
    // Each pixel of the view is its word's colour, opaque.
    for (std::size_t i = 0; i < view.value().pixels().size(); ++i) {
        const Rgba p = view.value().pixels()[i];
        const Rgb c =
            skn::B15Colour(static_cast<std::uint16_t>(bytes[8 + 2 * i] | bytes[9 + 2 * i] << 8));
        Check(p.alpha == 255 && p.red == c.red && p.green == c.green && p.blue == c.blue);
    }
}

void ImageRoundTrip(std::span<const std::uint8_t> data, const skn::EncodeOptions& base) {
    if (data.size() < 5) return;
    const std::span<const std::uint8_t> colours = data.subspan(5);
    // As many pixels as the input has colours for (one at least), at most 64 x 64, so that
    // the work follows the input's length.
    const std::size_t available = std::max<std::size_t>(1, colours.size() / 4);
    const std::size_t side = std::min<std::size_t>(64, available);
    const int width = 1 + static_cast<int>(data[0] % side);
    const std::size_t rows = std::max<std::size_t>(1, std::min<std::size_t>(64, available / width));
    const int height = 1 + static_cast<int>(data[1] % rows);
    skn::EncodeOptions options = base;
    options.matte = {data[2], data[3], data[4]};
    Image image(width, height);
    for (std::size_t i = 0; i < image.pixels().size() && !colours.empty(); ++i) {
        const auto at = [&](std::size_t k) { return colours[(4 * i + k) % colours.size()]; };
        image.pixels()[i] = {at(0), at(1), at(2), at(3)};
    }
    for (const skn::PictureFormat format : {skn::PictureFormat::B15, skn::PictureFormat::Tgf}) {
        const skn::Result<skn::Conversion> done = skn::ConvertImage(image, format, options);
        Check(done.ok());
        const skn::Conversion& c = done.value();
        if (format == skn::PictureFormat::Tgf) Check(EncoderLayout(c.bytes));
        CheckLoss(image, c.result);
        // The result is representable: encoding it again, plainly or dithered, is a fixed point.
        const skn::Result<skn::Conversion> again = skn::ConvertImage(c.result, format, options);
        Check(again.ok() && again.value().bytes == c.bytes && again.value().loss.exact());
    }
    // Images of different sizes: every pixel of the larger changed, both errors 255, PSNR 0.
    const skn::Result<Image> narrower = skn::MakeImage(width - 1, height, image.pixels()[0]);
    Check(narrower.ok());
    for (const bool larger : {true, false}) {
        const skn::Loss loss = larger ? skn::MeasureLoss(image, narrower.value())
                                      : skn::MeasureLoss(narrower.value(), image);
        Check(loss.pixels == image.pixels().size() && loss.pixelsChanged == loss.pixels &&
              loss.largestChannelError == 255 && loss.largestOpacityError == 255 && loss.psnr == 0);
    }
    Check(skn::MakeImage(-width, height).status().code() == skn::ErrorCode::BadPicture);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    skn::fuzz::UseOneThread();
    if (size == 0) return 0;
    const std::span<const std::uint8_t> rest(data + 1, size - 1);
    const skn::EncodeOptions options{(data[0] & 4) != 0, skn::kDefaultMatte};
    switch (data[0] & 3) {
        case 0:
            TgfRoundTrip(rest, options);
            break;
        case 1:
            B15RoundTrip(rest, options);
            break;
        default:
            ImageRoundTrip(rest, options);
            break;
    }
    return 0;
}
