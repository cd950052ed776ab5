#include <cstdint>
#include <optional>
#include <span>

#include "fuzz/FuzzSupport.h"
#include "pictures/B15.h"
#include "pictures/PictureFileReader.h"
#include "pictures/PictureSurface.h"
#include "pictures/PictureViews.h"
#include "pictures/PixelProbe.h"
#include "pictures/Tgf.h"

// Input: one selector byte (even: B15, odd: TGF), then the picture's bytes. A B15 must draw
// exactly what a plain reading of its layout gives, pixel by pixel, and be refused exactly
// when the layout does not fit; a TGF must draw the same over a surface that tells its clear
// colour as over one that only reads back. Both read in two pieces as a loose file (split
// where the last byte says) give the view of the whole bytes, and a probe of the pixel that
// the fifth and sixth bytes pick answers exactly for the pixels inside the picture.

namespace {

using skn::fuzz::Require;

// A pixel buffer that does not tell its clear colour, so that the decoder blends over what it
// reads back, as it does over a patterned background.
class ReadBack final : public skn::PictureSurface {
  public:
    explicit ReadBack(skn::PixelBuffer& pixels) : pixels_(pixels) {}
    skn::Status SetSize(int width, int height) override { return pixels_.SetSize(width, height); }
    void Clear() override { pixels_.Clear(); }
    void SetPixel(int x, int y, skn::Rgb colour) override { pixels_.SetPixel(x, y, colour); }
    skn::Rgb ReadPixel(int x, int y) const override { return pixels_.ReadPixel(x, y); }
    void SetRow(int x, int y, std::span<const skn::Rgb> colours) override {
        pixels_.SetRow(x, y, colours);
    }
    void ReadRow(int x, int y, std::span<skn::Rgb> colours) const override {
        pixels_.ReadRow(x, y, colours);
    }

  private:
    skn::PixelBuffer& pixels_;
};

std::uint8_t Channel(unsigned v) { return v == 0 ? 0 : v == 31 ? 255 : 8 * v + 3; }

void CheckB15(std::span<const std::uint8_t> bytes, skn::PixelBuffer& surface) {
    const skn::Status status = skn::DrawB15(surface, bytes);
    if (bytes.size() < 4) {
        Require(status.code() == skn::ErrorCode::BadPicture);
        return;
    }
    const std::size_t width = bytes[0] | (bytes[1] << 8);
    const std::size_t height = bytes[2] | (bytes[3] << 8);
    const std::size_t pixels = width * height;
    const bool fits = width <= 32767 && height <= 32767 &&
                      (pixels == 0 || (width <= 16384 && height <= 16384 && pixels <= (1u << 26)));
    if (!fits || (pixels > 0 && bytes.size() < 8 + 2 * pixels)) {
        Require(!status.ok() && !status.message().empty());
        return;
    }
    Require(status.ok());
    Require(static_cast<std::size_t>(surface.width()) == width &&
            static_cast<std::size_t>(surface.height()) == height);
    for (std::size_t i = 0; i < pixels; ++i) {
        const unsigned word = bytes[8 + 2 * i] | (bytes[9 + 2 * i] << 8);
        const skn::Rgb expected{Channel(word & 31), Channel((word >> 5) & 31),
                                Channel((word >> 10) & 31)};
        Require(surface.pixels()[i] == expected);
    }
}

}  // namespace

// Keeps no pixels: the decoder's checks and walk over a picture too large to keep.
class NullSurface final : public skn::PictureSurface {
  public:
    skn::Status SetSize(int, int) override { return {}; }
    void Clear() override {}
    void SetPixel(int, int, skn::Rgb) override {}
    skn::Rgb ReadPixel(int, int) const override { return {}; }
    std::optional<skn::Rgb> ClearColour() const override { return skn::Rgb{}; }
};

// The loose file reader and the pixel probe, beside the view of the whole bytes.
void CheckReaderAndProbe(std::span<const std::uint8_t> picture, bool tgf) {
    if (!skn::fuzz::PictureWithinFuzzMemory(picture)) return;
    const skn::Result<skn::Image> view = tgf ? skn::TgfView(picture) : skn::B15View(picture);
    skn::PictureFileReader reader(tgf ? skn::PictureFormat::Tgf : skn::PictureFormat::B15);
    const std::size_t split = picture.empty() ? 0 : picture.back() % (picture.size() + 1);
    const skn::Status first = reader.Add(picture.first(split));
    const skn::Status second = reader.Add(picture.subspan(split));
    const skn::Result<skn::Image> read = reader.Finish();
    Require(read.ok() == view.ok());
    if (read.ok()) Require(read.value() == view.value());
    if (!view.ok() || picture.size() < 6) return;
    const int width = view.value().width(), height = view.value().height();
    const int x = picture[4] % (width + 2) - 1, y = picture[5] % (height + 2) - 1;
    const skn::Result<skn::PixelProbe> probe =
        tgf ? skn::ProbeTgf(picture, x, y) : skn::ProbeB15(picture, x, y);
    Require(probe.ok() == (x >= 0 && y >= 0 && x < width && y < height));
    if (probe.ok() && !tgf) Require(probe.value().word.has_value());
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    skn::fuzz::UseOneThread();
    if (size == 0) return 0;
    const std::span<const std::uint8_t> picture(data + 1, size - 1);
    CheckReaderAndProbe(picture, (data[0] & 1) != 0);
    if ((data[0] & 1) == 0) {
        // A B15 needs two bytes a pixel, so its surface never outgrows the input.
        static skn::PixelBuffer b15({240, 240, 240});
        CheckB15(picture, b15);
        return 0;
    }
    // Surfaces reused from input to input, for pictures of up to 16 pixels per input byte, so
    // that memory follows the input's length; a TGF of transparent runs may claim 127 a byte,
    // and those larger ones are walked without keeping their pixels.
    if (picture.size() >= 4) {
        const std::size_t claimed = std::size_t(picture[0] | (picture[1] << 8)) *
                                    std::size_t(picture[2] | (picture[3] << 8));
        if (claimed > 16 * size + 4096) {
            NullSurface nothing;
            const skn::Status status = skn::DrawTgf(nothing, picture);
            Require(status.ok() || !status.message().empty());
            return 0;
        }
    }
    static skn::PixelBuffer surface({240, 240, 240});
    static skn::PixelBuffer pixels({240, 240, 240});
    const skn::Status status = skn::DrawTgf(surface, picture);
    Require(status.ok() || !status.message().empty());
    // Both ways of finding the background draw the same pixels and fail the same way.
    ReadBack readBack(pixels);
    const skn::Status again = skn::DrawTgf(readBack, picture);
    Require(again.message() == status.message());
    Require(pixels.pixels() == surface.pixels());
    return 0;
}
