#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pictures/B15.h"
#include "pictures/PictureSurface.h"
#include "pictures/PictureViews.h"
#include "pictures/Tgf.h"
#include "tests/support/PictureBytes.h"

namespace skn {
namespace {

// Keeps no pixels, so that pictures at the limits can be drawn without their memory.
class NullSurface final : public PictureSurface {
  public:
    Status SetSize(int width, int height) override {
        sized = true;
        this->width = width;
        this->height = height;
        return Status::Success();
    }
    void Clear() override {}
    void SetPixel(int, int, Rgb) override {}
    Rgb ReadPixel(int, int) const override { return {}; }
    std::optional<Rgb> ClearColour() const override { return Rgb{}; }

    bool sized = false;
    int width = 0;
    int height = 0;
};

// A transparent TGF of the size, in the fewest bytes its rows allow.
std::vector<std::uint8_t> TransparentTgf(int width, int height) {
    test::Tgf picture(static_cast<unsigned>(width), static_cast<unsigned>(height));
    for (int y = 0; y < height; ++y) {
        for (int left = width; left > 0; left -= 255) picture.Transparent(left < 255 ? left : 255);
    }
    return picture.bytes();
}

// A B15 of the size whose pixel words are all there, or only its header when it is too large.
std::vector<std::uint8_t> B15Of(int width, int height, bool fits) {
    std::vector<std::uint8_t> bytes =
        test::B15(static_cast<unsigned>(width), static_cast<unsigned>(height), {});
    if (fits) bytes.resize(bytes.size() + 2 * static_cast<std::size_t>(width) * height);
    return bytes;
}

struct LimitCase {
    std::string name;
    int width;
    int height;
    bool fits;

    friend void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }
};

class DrawingLimit : public ::testing::TestWithParam<LimitCase> {};

TEST_P(DrawingLimit, DrawsUpToTheLimitsAndRefusesBeyondNamingTheSize) {
    const LimitCase& c = GetParam();
    const std::string size = std::to_string(c.width) + " x " + std::to_string(c.height);
    const Status checked = CheckDrawingSize({c.width, c.height});
    EXPECT_EQ(checked.ok(), c.fits) << size;

    for (const bool tgf : {false, true}) {
        // A B15 that fits needs two bytes a pixel; the large ones are left to the TGF.
        const auto pixels = static_cast<std::size_t>(c.width) * static_cast<std::size_t>(c.height);
        if (!tgf && c.fits && pixels > (std::size_t{1} << 20)) continue;
        if (tgf && pixels == 0) continue;  // a TGF has no empty form
        const std::vector<std::uint8_t> bytes =
            tgf ? TransparentTgf(c.width, c.height) : B15Of(c.width, c.height, c.fits);
        NullSurface surface;
        const Status drawn = tgf ? DrawTgf(surface, bytes) : DrawB15(surface, bytes);
        if (c.fits) {
            EXPECT_TRUE(drawn.ok()) << drawn.message();
            EXPECT_EQ(surface.width, c.width);
            EXPECT_EQ(surface.height, c.height);
            continue;
        }
        EXPECT_EQ(drawn.code(), ErrorCode::TooLarge) << drawn.message();
        EXPECT_NE(drawn.message().find(size + " pixels"), std::string::npos) << drawn.message();
        EXPECT_NE(drawn.message().find("16384"), std::string::npos) << drawn.message();
        EXPECT_FALSE(surface.sized);
        // The views behind export and convert refuse it the same way, before allocating.
        const Result<Image> view = tgf ? TgfView(bytes) : B15View(bytes);
        EXPECT_EQ(view.status().message(), drawn.message());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, DrawingLimit,
    ::testing::Values(LimitCase{"WidestRow", 16384, 1, true},
                      LimitCase{"TallestColumn", 1, 16384, true},
                      LimitCase{"WiderThanTheSide", 16385, 1, false},
                      LimitCase{"TallerThanTheSide", 1, 16385, false},
                      LimitCase{"LargestFormatSide", 32767, 32767, false},
                      LimitCase{"SixtyFourMegapixelsWide", 16384, 4096, true},
                      LimitCase{"SixtyFourMegapixelsSquare", 8192, 8192, true},
                      LimitCase{"OneRowPastSixtyFourMegapixels", 8192, 8193, false},
                      LimitCase{"WithinTheSidesButTooManyPixels", 16384, 16384, false},
                      LimitCase{"EmptyOfTheLargestHeight", 0, 32767, true}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace skn
