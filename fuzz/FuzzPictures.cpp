#include <cstdint>
#include <span>

#include "pictures/B15.h"
#include "pictures/PictureSurface.h"
#include "pictures/Tgf.h"

namespace {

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

}  // namespace

// Input: one selector byte (even: B15, odd: TGF), then the picture's bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::span<const std::uint8_t> picture(data + 1, size - 1);
    // Keeps huge but well-formed headers from spending the run on allocation alone.
    constexpr std::size_t kPixelLimit = std::size_t{4096} * 4096;
    skn::PixelBuffer surface({240, 240, 240}, kPixelLimit);
    const skn::Status status =
        (data[0] & 1) ? skn::DrawTgf(surface, picture) : skn::DrawB15(surface, picture);
    if (!status.ok() && status.message().empty()) __builtin_trap();
    if (data[0] & 1) {
        // Both ways of finding the background draw the same pixels and fail the same way.
        skn::PixelBuffer pixels({240, 240, 240}, kPixelLimit);
        ReadBack readBack(pixels);
        const skn::Status again = skn::DrawTgf(readBack, picture);
        if (again.message() != status.message()) __builtin_trap();
        if (pixels.pixels() != surface.pixels()) __builtin_trap();
    }
    return 0;
}
