/*
 * Checks the drawing of TGF pictures, from the arithmetic of one channel up to whole pictures. A
 * run's code sets how much background shows through and how large its 5-bit colour components may
 * be; the components are scaled up, then blended with the background. Further tests cover runs
 * that spill over the end of their row, malformed bytes, which must be refused with BadPicture,
 * and surfaces that fail or start another drawing from inside a call. Some of them share one
 * spilling picture over grey 100, in which colour left over from another drawing would show.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "pictures/Tgf.h"
#include "tests/support/PictureBytes.h"

namespace skn {
namespace {

using test::Grey;
using test::Tgf;

// The largest component, 31, draws as 8 x 31 = 248, so opaque white is expected as GreyRgb(248),
// not 255.
Rgb GreyRgb(std::uint8_t v) { return {v, v, v}; }

// The expected colour follows from the other fields. For a code c above 0 the transparency is 8c +
// 7, and a component may reach 31 - c, which then stands for full brightness.
struct BlendCase {
    std::string name;
    unsigned code;
    std::uint16_t word;
    std::uint8_t background;
    Rgb expected;

    friend void PrintTo(const BlendCase& c, std::ostream* os) { *os << c.name; }
};

class TgfColour : public ::testing::TestWithParam<BlendCase> {};

TEST_P(TgfColour, DrawsTheRunOverTheBackground) {
    const BlendCase& c = GetParam();
    // With a single pixel the result depends on nothing but this run and the background.
    const std::vector<std::uint8_t> bytes = Tgf(1, 1).Run(c.code, {c.word}).bytes();
    PixelBuffer surface(GreyRgb(c.background));
    ASSERT_TRUE(DrawTgf(surface, bytes).ok());
    EXPECT_EQ(surface.ReadPixel(0, 0), c.expected);
}

// Code30Over200 has transparency 247 and component 1 of 1, which expands to 248: 247 x 200 / 256 =
// 192.97 -> 193 and 9 x 248 / 256 = 8.7 -> 9, together 202. Code1HalfWayOver128 meets a half three
// times: 15 of 30 gives 15.5 -> 16, drawn as 128, then 7.5 -> 8 and 120.5 -> 120 add up to 128.
// Bit 15 of a word has no effect.
INSTANTIATE_TEST_SUITE_P(
    Runs, TgfColour,
    ::testing::Values(BlendCase{"OpaqueWhite", 0, 0x7FFF, 17, GreyRgb(248)},
                      BlendCase{"OpaqueWhiteWithBit15", 0, 0xFFFF, 17, GreyRgb(248)},
                      BlendCase{"OpaqueBlack", 0, 0x0000, 200, GreyRgb(0)},
                      BlendCase{"OpaqueRed", 0, 0x001F, 90, {248, 0, 0}},
                      BlendCase{"Code30Over200", 30, Grey(1), 200, GreyRgb(202)},
                      BlendCase{"Code30ZeroOver200", 30, Grey(0), 200, GreyRgb(193)},
                      BlendCase{"Code16Over0", 16, Grey(15), 0, GreyRgb(117)},
                      BlendCase{"Code16Over240", 16, Grey(15), 240, GreyRgb(244)},
                      BlendCase{"Code1HalfWayOver128", 1, Grey(15), 128, GreyRgb(128)}),
    [](const auto& info) { return info.param.name; });

// Code 0 is opaque; above it the transparency is 8 x code + 7, so code 2 gives 23. The top value
// is 255 and not 256, so at code 31 the colour under a pixel still counts for 1/256, which the
// spill tests below make visible.
TEST(TgfTransparency, FollowsTheCode) {
    EXPECT_EQ(TgfTransparency(0), 0);
    EXPECT_EQ(TgfTransparency(1), 15);
    EXPECT_EQ(TgfTransparency(2), 23);
    EXPECT_EQ(TgfTransparency(15), 127);
    EXPECT_EQ(TgfTransparency(30), 247);
    EXPECT_EQ(TgfTransparency(31), 255);
}

// alpha starts at 1 because it is the divisor, and k stops at alpha because a larger component
// makes a picture malformed. The half-way value 15.5 turns up when k is half of an even alpha,
// such as 1 of 2 or 15 of 30, and must become 16, drawn as 128.
TEST(TgfExpansion, RoundsToNearestWithTheOneHalfWayCaseUp) {
    for (unsigned alpha = 1; alpha <= 31; ++alpha) {
        for (unsigned k = 0; k <= alpha; ++k) {
            // Exact in binary: 31k / alpha is never within rounding error of a half but at 15.5.
            const double exact = 31.0 * k / alpha;
            const unsigned value = static_cast<unsigned>(std::floor(exact + 0.5));
            ASSERT_EQ(ExpandTgfComponent(k, alpha), 8 * value) << k << "/" << alpha;
            // The table must hold the same results as the function, indexed by the component.
            ASSERT_EQ(TgfComponentValues(alpha)[k], 8 * value) << k << "/" << alpha;
        }
    }
    EXPECT_EQ(ExpandTgfComponent(15, 30), 128);
    EXPECT_EQ(ExpandTgfComponent(31, 31), 248);
}

// The arguments are transparency, background and colour, and the colour's weight is 256 minus the
// transparency. Rounding halves up would turn the first case into 8 + 121 = 129.
TEST(TgfBlend, RoundsEachProductHalfToEven) {
    // 15 x 128 / 256 = 7.5 -> 8 and 241 x 128 / 256 = 120.5 -> 120.
    EXPECT_EQ(BlendTgfChannel(15, 128, 128), 128);
    // 128 x 1 / 256 = 0.5 -> 0 twice; 128 x 3 / 256 = 1.5 -> 2 twice.
    EXPECT_EQ(BlendTgfChannel(128, 1, 1), 0);
    // The exact sum is 3; a result of 4 shows that the products are rounded before they are added.
    EXPECT_EQ(BlendTgfChannel(128, 3, 3), 4);
    // 255 x 255 / 256 = 254.004 -> 254 and 1 x 248 / 256 = 0.97 -> 1. With background and colour
    // swapped the result would be 248.
    EXPECT_EQ(BlendTgfChannel(255, 255, 248), 255);
}

// Three different channels, so that swapped channels show where a pixel should keep the
// background.
constexpr Rgb kBackground{10, 20, 30};

// Over a stored colour of 0 the blend gives the background back in spite of the 255/256 weight:
// 255 x 30 / 256 = 29.9 -> 30, and 10 and 20 come out unchanged in the same way.
TEST(DrawTgf, LeavesTransparentRunsAtTheBackground) {
    const std::vector<std::uint8_t> bytes =
        Tgf(3, 1).Transparent(1).Run(0, {0x7FFF}).Transparent(1).bytes();
    PixelBuffer surface(kBackground);
    ASSERT_TRUE(DrawTgf(surface, bytes).ok());
    const std::vector<Rgb> expected = {kBackground, GreyRgb(248), kBackground};
    EXPECT_EQ(surface.pixels(), expected);
}

// Code 200 is above the limit of 31 but passes here, because a run of count 0 has no pixel to
// apply it to; with a pixel, as in Code255, such a code is refused. Empty runs do not bring the
// row nearer to its end, which comes with the second pixel.
TEST(DrawTgf, CountZeroRunsUseOnlyTheirHeader) {
    const std::vector<std::uint8_t> bytes = Tgf(2, 1)
                                                .Run(0, {})
                                                .Run(0, {0x001F})
                                                .Header(31, 0)
                                                .Header(200, 0)
                                                .Run(5, {})
                                                .Run(0, {0x03E0})
                                                .bytes();
    PixelBuffer surface(kBackground);
    ASSERT_TRUE(DrawTgf(surface, bytes).ok());
    const std::vector<Rgb> expected = {{248, 0, 0}, {0, 248, 0}};
    EXPECT_EQ(surface.pixels(), expected);
}

// The row is full after one pixel, so the header behind it, with its code of 200 and no words,
// must not be read as a run.
TEST(DrawTgf, IgnoresBytesAfterTheLastRow) {
    std::vector<std::uint8_t> bytes = Tgf(1, 1).Run(0, {0x7C00}).Header(200, 9).bytes();
    PixelBuffer surface(kBackground);
    ASSERT_TRUE(DrawTgf(surface, bytes).ok());
    EXPECT_EQ(surface.ReadPixel(0, 0), (Rgb{0, 0, 248}));
}

// Row 0 holds 3 pixels for a width of 2, so its green one lands on (0,1). Row 1 still starts at
// its own column 0, not behind the surplus, and its two blue pixels replace what is there.
TEST(DrawTgf, RowSurplusIsOverwrittenByTheNextRowsColourRuns) {
    const std::vector<std::uint8_t> bytes =
        Tgf(2, 2).Run(0, {0x001F, 0x001F, 0x03E0}).Run(0, {0x7C00, 0x7C00}).bytes();
    PixelBuffer surface(kBackground);
    ASSERT_TRUE(DrawTgf(surface, bytes).ok());
    const std::vector<Rgb> expected = {{248, 0, 0}, {248, 0, 0}, {0, 0, 248}, {0, 0, 248}};
    EXPECT_EQ(surface.pixels(), expected);
}

TEST(DrawTgf, SurplusUnderATransparentRunKeepsItsColourAndBlendsFully) {
    // Row 0 spills white into (0,1); row 1's transparent run then sets only its transparency.
    const std::vector<std::uint8_t> bytes =
        Tgf(2, 2).Run(0, {0, 0, 0x7FFF}).Transparent(1).Run(0, {0x001F}).bytes();
    PixelBuffer surface(GreyRgb(100));
    ASSERT_TRUE(DrawTgf(surface, bytes).ok());
    // 255 x 100 / 256 = 99.6 -> 100, 1 x 248 / 256 = 0.97 -> 1.
    EXPECT_EQ(surface.ReadPixel(0, 1), GreyRgb(101));
    EXPECT_EQ(surface.ReadPixel(1, 1), (Rgb{248, 0, 0}));
}

TEST(DrawTgf, SurplusReachesSeveralRowsOfANarrowPicture) {
    // One run of four fills the whole 1 x 4 picture from the first row.
    const std::vector<std::uint8_t> bytes = Tgf(1, 4)
                                                .Run(0, {0x001F, 0x03E0, 0x7C00, 0x7FFF})
                                                .Transparent(1)
                                                .Header(0, 0)
                                                .Transparent(1)
                                                .Transparent(1)
                                                .Transparent(1)
                                                .bytes();
    // Row 2 starts with a count-0 run; the last transparent run lies past the last row.
    PixelBuffer surface(GreyRgb(0));
    // Row 0 is opaque. Below it the transparency is 255 over black, so 1 x 248 / 256 = 0.97 -> 1
    // is what remains of the green, blue and white.
    ASSERT_TRUE(DrawTgf(surface, bytes).ok());
    EXPECT_EQ(surface.ReadPixel(0, 0), (Rgb{248, 0, 0}));
    EXPECT_EQ(surface.ReadPixel(0, 1), (Rgb{0, 1, 0}));
    EXPECT_EQ(surface.ReadPixel(0, 2), (Rgb{0, 0, 1}));
    EXPECT_EQ(surface.ReadPixel(0, 3), GreyRgb(1));
}

// The last run has 255 pixels: 299 + 255 = 554, which is 254 beyond the width, so the surplus
// covers columns 0 to 253 of row 1.
TEST(DrawTgf, LongestSurplusOfAWideRowReachesOnlyTheNextRow) {
    // Width 300: row 0's last run starts at column 299 and spills 254 green pixels into
    // row 1, whose transparent runs keep their colour; nothing reaches row 2.
    PixelBuffer surface(GreyRgb(100));
    ASSERT_TRUE(DrawTgf(surface, test::WideSpillTgf()).ok());
    const auto at = [&surface](int x, int y) { return surface.ReadPixel(x, y); };
    EXPECT_EQ(at(254, 0), (Rgb{248, 0, 0}));
    EXPECT_EQ(at(255, 0), GreyRgb(100));
    EXPECT_EQ(at(299, 0), (Rgb{0, 248, 0}));
    // 255 x 100 / 256 = 99.6 -> 100, 1 x 248 / 256 = 0.97 -> 1.
    EXPECT_EQ(at(0, 1), (Rgb{100, 101, 100}));
    EXPECT_EQ(at(253, 1), (Rgb{100, 101, 100}));
    EXPECT_EQ(at(254, 1), GreyRgb(100));
    EXPECT_EQ(at(299, 1), GreyRgb(100));
    for (int x = 0; x < 300; ++x) ASSERT_EQ(at(x, 2), GreyRgb(100)) << x;
}

struct MalformedCase {
    std::string name;
    std::vector<std::uint8_t> bytes;

    friend void PrintTo(const MalformedCase& c, std::ostream* os) { *os << c.name; }
};

class TgfMalformed : public ::testing::TestWithParam<MalformedCase> {};

// EXPECT is used because GoogleTest's ASSERT macros need a function that returns void. The fixed
// background makes two results directly comparable.
std::vector<Rgb> Drawn(const std::vector<std::uint8_t>& bytes) {
    PixelBuffer surface(GreyRgb(100));
    EXPECT_TRUE(DrawTgf(surface, bytes).ok());
    return surface.pixels();
}

// The spilling picture is drawn before and after the refused one. Its transparent pixels let 1/256
// of the colour stored under them through, so a bright colour left behind by the refused picture
// could turn a 100 into 101.
TEST_P(TgfMalformed, IsRefusedWithAReasonAndLeavesTheNextDrawingAsBefore) {
    const std::vector<Rgb> before = Drawn(test::WideSpillTgf());
    // An exact-size heap copy, so that a read past the end shows under AddressSanitizer.
    const std::vector<std::uint8_t> bytes = GetParam().bytes;
    PixelBuffer surface(kBackground);
    const Status status = DrawTgf(surface, bytes);
    EXPECT_EQ(status.code(), ErrorCode::BadPicture);
    EXPECT_FALSE(status.message().empty());
    // Drawing keeps its working memory from picture to picture.
    EXPECT_EQ(Drawn(test::WideSpillTgf()), before);
}

// resize also grows a vector: a size beyond the data appends zero bytes, which is how a picture
// header alone becomes 1000 bytes further down.
std::vector<std::uint8_t> Truncated(std::vector<std::uint8_t> bytes, std::size_t size) {
    bytes.resize(size);
    return bytes;
}

// LastRowRunsPastTheEnd and EarlierRowSpillsPastTheEnd mark the limit of a surplus: pixels may
// leave their row but not the picture, so 3 pixels from the start of a 1 x 2 picture are one too
// many. ComponentAboveAlpha has a 2 where code 30 allows 1, and BlueAboveAlpha a 16 where code 16
// allows 15.
INSTANTIATE_TEST_SUITE_P(
    Entries, TgfMalformed,
    ::testing::Values(MalformedCase{"NoBytes", {}}, MalformedCase{"ThreeBytes", {1, 0, 1}},
                      MalformedCase{"WidthZero", Tgf(0, 1).Run(0, {0}).bytes()},
                      MalformedCase{"HeightZero", Tgf(1, 0).Run(0, {0}).bytes()},
                      MalformedCase{"Width32768", Tgf(32768, 1).Run(0, {0}).bytes()},
                      MalformedCase{"Height65535", Tgf(1, 65535).Run(0, {0}).bytes()},
                      MalformedCase{"TooShortForItsRows", Truncated(Tgf(300, 2).bytes(), 4)},
                      MalformedCase{"DataEndsInTheRow", Tgf(3, 1).Run(0, {0}).Header(0, 0).bytes()},
                      MalformedCase{"RunHeaderCutInHalf",
                                    Truncated(Tgf(2, 1).Run(0, {0}).Header(0, 1).bytes(), 9)},
                      MalformedCase{"WordsEndAfterTheData", Tgf(2, 1).Header(0, 2).Word(0).bytes()},
                      MalformedCase{"WordCutInHalf", Truncated(Tgf(1, 1).Run(0, {0}).bytes(), 7)},
                      MalformedCase{"Code32", Tgf(1, 1).Run(32, {0}).bytes()},
                      MalformedCase{"Code255", Tgf(1, 1).Run(255, {0}).bytes()},
                      MalformedCase{"ComponentAboveAlpha", Tgf(1, 1).Run(30, {0x0002}).bytes()},
                      MalformedCase{"BlueAboveAlpha", Tgf(1, 1).Run(16, {16 << 10}).bytes()},
                      MalformedCase{"LastRowRunsPastTheEnd", Tgf(1, 1).Run(0, {0, 0}).bytes()},
                      MalformedCase{"TransparentRunPastTheEnd", Tgf(2, 1).Transparent(3).bytes()},
                      MalformedCase{"EarlierRowSpillsPastTheEnd",
                                    Tgf(1, 2).Run(0, {0, 0, 0}).Run(0, {0}).bytes()}),
    [](const auto& info) { return info.param.name; });

// Rows reach the surface one after the other, so a fault in row 1 does not take back row 0, and
// row 1 keeps the background.
TEST(DrawTgf, KeepsTheRowsDrawnBeforeAFault) {
    const std::vector<std::uint8_t> bytes = Tgf(1, 2).Run(0, {0x7FFF}).Run(40, {0}).bytes();
    PixelBuffer surface(kBackground);
    const Status status = DrawTgf(surface, bytes);
    EXPECT_EQ(status.code(), ErrorCode::BadPicture);
    EXPECT_NE(status.message().find("row 1"), std::string::npos) << status.message();
    EXPECT_EQ(surface.ReadPixel(0, 0), GreyRgb(248));
    EXPECT_EQ(surface.ReadPixel(0, 1), kBackground);
}

// A run covers at most 255 pixels, so 16384 columns take 65 runs of at least 2 bytes. The buffer's
// limit of 4 makes the order of the checks visible: sizing first would end in OutOfMemory instead
// of BadPicture.
TEST(DrawTgf, RefusesBeforeSizingWhenTheRowsCannotFit) {
    // 16384 x 4096 needs 4 + 2 x 65 x 4096 bytes at the least; the surface must not be sized.
    const std::vector<std::uint8_t> bytes = Truncated(Tgf(16384, 4096).bytes(), 1000);
    PixelBuffer surface(kBackground, 4);
    const Status status = DrawTgf(surface, bytes);
    EXPECT_EQ(status.code(), ErrorCode::BadPicture);
    EXPECT_NE(status.message().find("532484"), std::string::npos) << status.message();
}

// The bytes are sound, so the failure is the surface's own: 2 x 2 is 4 pixels, one above its limit
// of 3, and the status must say so instead of blaming the picture.
TEST(DrawTgf, ReportsASurfaceThatCannotBeHad) {
    const std::vector<std::uint8_t> bytes = Tgf(2, 2).Run(0, {0, 0}).Run(0, {0, 0}).bytes();
    PixelBuffer surface(kBackground, 3);
    EXPECT_EQ(DrawTgf(surface, bytes).code(), ErrorCode::OutOfMemory);
}

// A surface that draws another picture each time a row of its own is drawn.
class DrawingSurface final : public PictureSurface {
  public:
    Status SetSize(int width, int height) override { return pixels.SetSize(width, height); }
    void Clear() override { pixels.Clear(); }
    void SetPixel(int x, int y, Rgb colour) override { pixels.SetPixel(x, y, colour); }
    Rgb ReadPixel(int x, int y) const override { return pixels.ReadPixel(x, y); }
    // The row is passed on before the nested drawing starts, since that drawing could reuse the
    // memory behind colours. Drawn works on a plain PixelBuffer, so the nesting ends after one
    // level.
    void SetRow(int x, int y, std::span<const Rgb> colours) override {
        pixels.SetRow(x, y, colours);
        inner.push_back(Drawn(test::WideSpillTgf()));
    }
    std::optional<Rgb> ClearColour() const override { return pixels.ClearColour(); }

    // The same background as in Drawn, so that the outer picture can be compared with one drawn
    // alone.
    PixelBuffer pixels{GreyRgb(100)};
    std::vector<std::vector<Rgb>> inner;
};

TEST(DrawTgf, DrawsAnotherPictureFromASurfacesCallAsAlone) {
    const std::vector<Rgb> alone = Drawn(test::WideSpillTgf());
    DrawingSurface surface;
    ASSERT_TRUE(DrawTgf(surface, test::WideSpillTgf()).ok());
    EXPECT_EQ(surface.pixels.pixels(), alone);
    // Without this check the loop below would also pass if no nested drawing had taken place.
    ASSERT_FALSE(surface.inner.empty());
    for (const std::vector<Rgb>& inner : surface.inner) ASSERT_EQ(inner, alone);
}

}  // namespace
}  // namespace skn
