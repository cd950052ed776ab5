#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "pictures/B15.h"
#include "pictures/Conversion.h"
#include "pictures/Encoders.h"
#include "pictures/PictureSurface.h"
#include "pictures/PictureViews.h"
#include "pictures/Tgf.h"

// Input: one selector byte, then the rest. Selector & 3: 0 a ".TGF" entry, 1 a ".B15" entry,
// 2 and 3 an image (width, height, matte, then RGBA bytes); selector & 4 asks for dithering.
// Every round trip property that the encoders promise is checked; a broken one traps.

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
    return surface.pixels();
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
        // The result is representable: encoding it again, plainly or dithered, is a fixed point.
        const skn::Result<skn::Conversion> again = skn::ConvertImage(c.result, format, options);
        Check(again.ok() && again.value().bytes == c.bytes && again.value().loss.exact());
    }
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
