/*
 * Compares the views, which turn B15 and TGF bytes into an Image with opacity, against the
 * decoders that draw the same bytes on a PixelBuffer. Random pictures from fixed seeds go down
 * both paths; a TGF view is first laid over a background with DrawnOver, since the decoder blends
 * as it draws. Small hand-built pictures pin exact colours and opacities, and damaged ones must
 * give the same error code and message on both paths.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "pictures/B15.h"
#include "pictures/PictureViews.h"
#include "pictures/Tgf.h"
#include "tests/support/PictureBytes.h"
#include "tests/support/RandomPictures.h"

namespace skn {
namespace {

using test::B15;
using test::DrawnOver;
using test::Grey;
using test::Tgf;

const std::vector<Rgb> kBackgrounds = {
    {0, 0, 0}, {255, 255, 255}, {0xF0, 0xF0, 0xF0}, {128, 7, 200}, {1, 254, 99}};

// Drops the opacity so that the pixels compare with PixelBuffer::pixels(); the B15 test checks
// opacity by itself.
std::vector<Rgb> Drawn(const Image& view) {
    std::vector<Rgb> out;
    for (const Rgba& p : view.pixels()) out.push_back({p.red, p.green, p.blue});
    return out;
}

TEST(B15View, GivesWhatTheDecoderDrawsAtFullOpacity) {
    std::mt19937 random(1509);
    for (int round = 0; round < 50; ++round) {
        const unsigned width = test::Uniform(random, 1, 40);
        const unsigned height = test::Uniform(random, 1, 40);
        const std::vector<std::uint8_t> bytes = test::RandomB15(random, width, height);
        PixelBuffer surface({1, 2, 3});
        ASSERT_TRUE(DrawB15(surface, bytes).ok());
        const Result<Image> view = B15View(bytes);
        ASSERT_TRUE(view.ok()) << view.status().message();
        ASSERT_EQ(view.value().width(), static_cast<int>(width));
        ASSERT_EQ(view.value().height(), static_cast<int>(height));
        EXPECT_EQ(Drawn(view.value()), surface.pixels());
        for (const Rgba& p : view.value().pixels()) ASSERT_EQ(p.alpha, 255);
    }
}

TEST(B15View, KeepsTheSizeOfAnEmptyPicture) {
    std::vector<std::uint8_t> bytes = B15(0, 9, {});
    // Keeps just the four size bytes: with width 0 there are no pixel words to miss, and the
    // height 9 must survive.
    bytes.resize(4);
    const Result<Image> view = B15View(bytes);
    ASSERT_TRUE(view.ok());
    EXPECT_EQ(view.value().width(), 0);
    EXPECT_EQ(view.value().height(), 9);
    EXPECT_TRUE(view.value().empty());
}

struct ViewCase {
    std::string name;
    unsigned code;
    std::uint16_t word;
    Rgba expected;

    friend void PrintTo(const ViewCase& c, std::ostream* os) { *os << c.name; }
};

class TgfViewColour : public ::testing::TestWithParam<ViewCase> {};

TEST_P(TgfViewColour, GivesTheExpandedComponentsAndTheOpacity) {
    const ViewCase& c = GetParam();
    const Result<Image> view = TgfView(Tgf(1, 1).Run(c.code, {c.word}).bytes());
    ASSERT_TRUE(view.ok()) << view.status().message();
    EXPECT_EQ(view.value().Pixel(0, 0), c.expected);
}

// Opacity is 255 for code 0 and otherwise 8 * (31 - code): code 30 gives 8, code 16 gives 120,
// code 1 gives 240. Components are scaled from 0..31 - code up to 0..31 and then times 8, so 1 of
// 1 under code 30 is 248. Under code 1, 15 of 30 gives 15.5, which rounds up to 16 and so to 128.
// Bit 15 changes nothing.
INSTANTIATE_TEST_SUITE_P(
    Runs, TgfViewColour,
    ::testing::Values(ViewCase{"OpaqueWhite", 0, 0x7FFF, {248, 248, 248, 255}},
                      ViewCase{"OpaqueWhiteWithBit15", 0, 0xFFFF, {248, 248, 248, 255}},
                      ViewCase{"OpaqueBlack", 0, 0x0000, {0, 0, 0, 255}},
                      ViewCase{"OpaqueRed", 0, 0x001F, {248, 0, 0, 255}},
                      ViewCase{"Code30One", 30, Grey(1), {248, 248, 248, 8}},
                      ViewCase{"Code30Zero", 30, Grey(0), {0, 0, 0, 8}},
                      ViewCase{"Code16Fifteen", 16, Grey(15), {248, 248, 248, 120}},
                      ViewCase{"Code1HalfWay", 1, Grey(15), {128, 128, 128, 240}}),
    [](const auto& info) { return info.param.name; });

TEST(TgfView, TransparentRunsHaveNoColourAndNoOpacity) {
    const Result<Image> view =
        TgfView(Tgf(3, 1).Transparent(1).Run(0, {0x7C00}).Transparent(1).bytes());
    ASSERT_TRUE(view.ok());
    const std::vector<Rgba> expected = {{0, 0, 0, 0}, {0, 0, 248, 255}, {0, 0, 0, 0}};
    EXPECT_EQ(view.value().pixels(), expected);
}

// Row 0 takes two of the three words and the third lands on (0, 1). Row 1 then starts again at x =
// 0, so its transparent run covers that pixel without erasing the colour.
TEST(TgfView, SurplusUnderATransparentRunKeepsItsColourAtOpacityZero) {
    const Result<Image> view =
        TgfView(Tgf(2, 2).Run(0, {0, 0, 0x7FFF}).Transparent(1).Run(0, {0x001F}).bytes());
    ASSERT_TRUE(view.ok());
    EXPECT_EQ(view.value().Pixel(0, 1), (Rgba{248, 248, 248, 0}));
    EXPECT_EQ(view.value().Pixel(1, 1), (Rgba{248, 0, 0, 255}));
}

TEST(TgfView, DrawnOverAnyBackgroundGivesWhatTheDecoderDraws) {
    std::mt19937 random(4303);
    for (int round = 0; round < 60; ++round) {
        // A run's count is one byte, so rows wider than 255, possible in the last ten rounds, need
        // several runs.
        const unsigned width = test::Uniform(random, 1, round < 50 ? 30 : 600);
        const unsigned height = test::Uniform(random, 1, 12);
        const std::vector<std::uint8_t> bytes = test::RandomTgf(random, width, height);
        const Result<Image> view = TgfView(bytes);
        ASSERT_TRUE(view.ok()) << view.status().message();
        for (const Rgb background : kBackgrounds) {
            PixelBuffer surface(background);
            ASSERT_TRUE(DrawTgf(surface, bytes).ok());
            ASSERT_EQ(DrawnOver(view.value(), background), surface.pixels()) << "round " << round;
        }
    }
}

TEST(TgfView, RefusesExactlyWhatTheDecoderRefuses) {
    // Damaged copies of sound pictures: bytes changed, cut short or both.
    std::mt19937 random(77);
    int refused = 0;
    for (int round = 0; round < 400; ++round) {
        std::vector<std::uint8_t> bytes =
            test::RandomTgf(random, test::Uniform(random, 1, 20), test::Uniform(random, 1, 6));
        const unsigned changes = test::Uniform(random, 0, 3);
        for (unsigned i = 0; i < changes; ++i) {
            // Changes come before the cut, while there is at least one byte: on an empty vector
            // size() - 1 would wrap around.
            bytes[test::Uniform(random, 0, static_cast<unsigned>(bytes.size() - 1))] =
                static_cast<std::uint8_t>(test::Uniform(random, 0, 255));
        }
        if (test::Uniform(random, 0, 1) == 0) {
            bytes.resize(test::Uniform(random, 0, static_cast<unsigned>(bytes.size())));
        }
        PixelBuffer surface({0, 0, 0}, std::size_t{1} << 20);
        const Status drawn = DrawTgf(surface, bytes);
        const Result<Image> view = TgfView(bytes);
        ASSERT_EQ(view.status().code(), drawn.code()) << drawn.message();
        if (!drawn.ok()) {
            EXPECT_EQ(view.status().message(), drawn.message());
            ++refused;
        }
    }
    // Guards against damage that does too little: at least 51 of the 400 rounds must reach the
    // error comparison.
    EXPECT_GT(refused, 50);
}

TEST(B15View, RefusesExactlyWhatTheDecoderRefuses) {
    // In turn: no bytes, a size one byte short, a width of 32768, five words where 3 x 2 needs
    // six, and no word for one pixel.
    for (const std::vector<std::uint8_t>& bytes :
         {std::vector<std::uint8_t>{}, std::vector<std::uint8_t>{1, 0, 1}, B15(32768, 1, {0, 0}),
          B15(3, 2, {1, 2, 3, 4, 5}), B15(1, 1, {})}) {
        PixelBuffer surface({0, 0, 0});
        const Status drawn = DrawB15(surface, bytes);
        ASSERT_FALSE(drawn.ok());
        const Result<Image> view = B15View(bytes);
        EXPECT_EQ(view.status().code(), drawn.code());
        EXPECT_EQ(view.status().message(), drawn.message());
    }
}

}  // namespace
}  // namespace skn
