/*
 * Checks the B15 and TGF encoders from small to large: how single channels, opacities and
 * components are rounded to storable levels, the exact bytes written for small pictures, random
 * pictures, and last dithering. Encoded bytes are decoded through the format's view or drawn on a
 * surface, so encoder and decoder are held against each other as well as against fixed bytes. The
 * random tests rest on one idea: a decoded picture holds storable levels, so encoding it again
 * must change nothing that shows. RowsOfRuns takes TGF bytes apart to check their layout.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "pictures/B15.h"
#include "pictures/Encoders.h"
#include "pictures/PictureViews.h"
#include "pictures/Tgf.h"
#include "tests/support/PictureBytes.h"
#include "tests/support/RandomPictures.h"

namespace skn {
namespace {

using test::Grey;
using test::Tgf;
using test::Uniform;

// A wrong opacity can go unseen over one background, as a black pixel over black looks the same at
// any opacity, so drawings are compared over several, two of them with uneven channels.
const std::vector<Rgb> kBackgrounds = {
    {0, 0, 0}, {255, 255, 255}, {0xF0, 0xF0, 0xF0}, {128, 7, 200}, {1, 254, 99}};

// Takes the smaller from the larger, since an unsigned 3 - 5 would wrap round to a huge number.
unsigned Distance(unsigned a, unsigned b) { return a > b ? a - b : b - a; }

// Uses EXPECT because gtest's ASSERT macros return without a value, which does not compile in a
// function that returns one. Called without options, it encodes undithered over the default matte.
ByteBuffer MustEncodeB15(const Image& image, const EncodeOptions& options = {}) {
    Result<ByteBuffer> bytes = EncodeB15(image, options);
    EXPECT_TRUE(bytes.ok()) << bytes.status().message();
    return std::move(bytes).value();
}

ByteBuffer MustEncodeTgf(const Image& image, const EncodeOptions& options = {}) {
    Result<ByteBuffer> bytes = EncodeTgf(image, options);
    EXPECT_TRUE(bytes.ok()) << bytes.status().message();
    return std::move(bytes).value();
}

// The flag must match the encoder that wrote the bytes, as nothing here tells the formats apart.
// Callers pass temporary bytes and go on using the Image, so the Image must not depend on them.
Image MustView(const ByteBuffer& bytes, bool tgf) {
    Result<Image> view = tgf ? TgfView(bytes) : B15View(bytes);
    EXPECT_TRUE(view.ok()) << view.status().message();
    return std::move(view).value();
}

Image Single(Rgba pixel) { return Image(1, 1, pixel); }

// --- The nearest levels ---

struct NearestCase {
    // Becomes part of the gtest test name, so it must be made of letters and digits and be unique
    // within its suite.
    std::string name;
    // A colour channel for B15 or an opacity for TGF, 0 to 255 in both.
    unsigned input;
    // A B15 level or a TGF code, 0 to 31 in both.
    unsigned expected;

    // gtest finds this through the argument's type and shows the name in its output; without it
    // the struct would be printed as raw bytes.
    friend void PrintTo(const NearestCase& c, std::ostream* os) { *os << c.name; }
};

// The cases run under the suite name Channels/B15Nearest, so the plain TEST of the same name
// further down does not clash with them.
class B15Nearest : public ::testing::TestWithParam<NearestCase> {};

TEST_P(B15Nearest, TakesTheNearestExpansionAndTheSmallerOnATie) {
    EXPECT_EQ(NearestB15Value(GetParam().input), GetParam().expected);
}

// Covers both sides of a boundary and the ties: 5 is 5 from 0 but 6 from 11, so it takes level 0;
// 15 is 4 from both 11 and 19 and takes the smaller level, 1; 249 is 6 from both 243 and 255 and
// takes 30, not 31.
INSTANTIATE_TEST_SUITE_P(
    Channels, B15Nearest,
    ::testing::Values(NearestCase{"Zero", 0, 0}, NearestCase{"FiveNearerZero", 5, 0},
                      NearestCase{"SixNearerEleven", 6, 1}, NearestCase{"Eleven", 11, 1},
                      NearestCase{"FifteenTiesElevenAndNineteen", 15, 1},
                      NearestCase{"Sixteen", 16, 2}, NearestCase{"OneThirtyOne", 131, 16},
                      NearestCase{"TwoFortyThree", 243, 30},
                      NearestCase{"TwoFortyNineTiesTwoFortyThreeAndTwoFiftyFive", 249, 30},
                      NearestCase{"TwoFifty", 250, 31}, NearestCase{"Full", 255, 31}),
    [](const auto& info) { return info.param.name; });

// Tries all 32 levels against each channel value, so the rule is checked without repeating the
// encoder's arithmetic. The inner loop also meets v itself, where d == e and v <= other both hold.
TEST(B15Nearest, IsNearestForEveryChannel) {
    for (unsigned c = 0; c < 256; ++c) {
        const unsigned v = NearestB15Value(c);
        for (unsigned other = 0; other < 32; ++other) {
            const unsigned d = Distance(ExpandB15Channel(v), c);
            const unsigned e = Distance(ExpandB15Channel(other), c);
            ASSERT_TRUE(d < e || (d == e && v <= other)) << c << " took " << v << " not " << other;
        }
    }
}

// Codes run against opacity: code 0 is opaque and code 31 fully transparent. The smaller code on a
// tie is therefore the more opaque one.
class TgfNearestCode : public ::testing::TestWithParam<NearestCase> {};

TEST_P(TgfNearestCode, TakesTheNearestOpacityAndTheMoreOpaqueOnATie) {
    EXPECT_EQ(NearestTgfCode(GetParam().input), GetParam().expected);
}

// Codes 30 and 29 stand for opacities 8 and 16, so 4 and 12 are ties and go to the more opaque
// code. The top step is uneven, from 240 to 255: 247 is 7 from 240 and takes code 1, while 248 is
// 7 from 255 and takes code 0.
INSTANTIATE_TEST_SUITE_P(
    Opacities, TgfNearestCode,
    ::testing::Values(NearestCase{"Transparent", 0, 31}, NearestCase{"ThreeNearerZero", 3, 31},
                      NearestCase{"FourTiesZeroAndEight", 4, 30}, NearestCase{"Eight", 8, 30},
                      NearestCase{"TwelveTiesEightAndSixteen", 12, 29},
                      NearestCase{"OneHundredTwenty", 120, 16},
                      NearestCase{"TwoFortySeven", 247, 1}, NearestCase{"TwoFortyEight", 248, 0},
                      NearestCase{"Opaque", 255, 0}),
    [](const auto& info) { return info.param.name; });

TEST(TgfNearestCode, IsNearestForEveryOpacity) {
    for (unsigned opacity = 0; opacity < 256; ++opacity) {
        const unsigned code = NearestTgfCode(opacity);
        for (unsigned other = 0; other < 32; ++other) {
            const unsigned d = Distance(TgfOpacity(code), opacity);
            const unsigned e = Distance(TgfOpacity(other), opacity);
            ASSERT_TRUE(d < e || (d == e && code <= other)) << opacity << " took " << code;
        }
    }
    // The loop above only compares TgfOpacity with itself, so a wrong scale could still pass it.
    // These three values pin the scale down at both ends and in the middle.
    EXPECT_EQ(TgfOpacity(0), 255u);
    EXPECT_EQ(TgfOpacity(16), 120u);
    EXPECT_EQ(TgfOpacity(31), 0u);
}

struct ComponentCase {
    std::string name;
    // The colour channel to store, 0 to 255.
    unsigned channel;
    // The opacity level, 31 minus the run's code. It is also the largest component a pixel of that
    // run may hold.
    unsigned alpha;
    unsigned expected;

    friend void PrintTo(const ComponentCase& c, std::ostream* os) { *os << c.name; }
};

class TgfNearestComponent : public ::testing::TestWithParam<ComponentCase> {};

TEST_P(TgfNearestComponent, TakesTheNearestExpansionAndTheSmallerOnATie) {
    EXPECT_EQ(NearestTgfComponent(GetParam().channel, GetParam().alpha), GetParam().expected);
}

// The levels depend on alpha. At 31 they lie 8 apart and end at 248, so 255 takes 31. At 30 the
// steps are uneven: components 14, 15 and 16 stand for 112, 128 and 136, so 120 ties and takes 14,
// and 132 ties and takes 15. At 1 there are just two levels, and the choice flips between 124 and
// 125.
INSTANTIATE_TEST_SUITE_P(
    Components, TgfNearestComponent,
    ::testing::Values(ComponentCase{"OpaqueFourTiesZeroAndEight", 4, 31, 0},
                      ComponentCase{"OpaqueTwelveTiesEightAndSixteen", 12, 31, 1},
                      ComponentCase{"OpaqueFull", 255, 31, 31},
                      ComponentCase{"AlphaOneBelowHalf", 124, 1, 0},
                      ComponentCase{"AlphaOneAboveHalf", 125, 1, 1},
                      ComponentCase{"AlphaThirtyHalfWayValue", 128, 30, 15},
                      ComponentCase{"AlphaThirtyTiesOneTwelveAndOneTwentyEight", 120, 30, 14},
                      ComponentCase{"AlphaThirtyTiesOneTwentyEightAndOneThirtySix", 132, 30, 15},
                      ComponentCase{"AlphaFifteenFull", 255, 15, 15}),
    [](const auto& info) { return info.param.name; });

// Alpha starts at 1 because level 0 is code 31, whose runs store no colour. Only components up to
// alpha compete, as a larger one is not valid at that opacity.
TEST(TgfNearestComponent, IsNearestForEveryChannelAndLevel) {
    for (unsigned alpha = 1; alpha <= 31; ++alpha) {
        for (unsigned c = 0; c < 256; ++c) {
            const unsigned k = NearestTgfComponent(c, alpha);
            ASSERT_LE(k, alpha);
            for (unsigned other = 0; other <= alpha; ++other) {
                const unsigned d = Distance(ExpandTgfComponent(k, alpha), c);
                const unsigned e = Distance(ExpandTgfComponent(other, alpha), c);
                ASSERT_TRUE(d < e || (d == e && k <= other)) << c << " at " << alpha;
            }
        }
    }
}

// --- B15 ---

struct B15ColourCase {
    std::string name;
    Rgb colour;
    // Five bits a channel with red lowest, then green, then blue; bit 15 stays clear.
    std::uint16_t word;

    friend void PrintTo(const B15ColourCase& c, std::ostream* os) { *os << c.name; }
};

class EncodeB15Colour : public ::testing::TestWithParam<B15ColourCase> {};

TEST_P(EncodeB15Colour, WritesTheWordThatDrawsTheColour) {
    const B15ColourCase& c = GetParam();
    const ByteBuffer bytes =
        MustEncodeB15(Single({c.colour.red, c.colour.green, c.colour.blue, 255}));
    // Width 1 and height 1, each as 16 bits with the low byte first, then four zero filler bytes.
    // The pixel word follows at byte 8.
    ByteBuffer expected = {1, 0, 1, 0, 0, 0, 0, 0};
    test::PutWord(expected, c.word);
    EXPECT_EQ(bytes, expected);
    // No case uses the colour 9, 9, 9, so a pixel that was never drawn cannot pass for the
    // expected one.
    PixelBuffer surface({9, 9, 9});
    ASSERT_TRUE(DrawB15(surface, bytes).ok());
    EXPECT_EQ(surface.ReadPixel(0, 0), c.colour);
}

// The colours are exact levels, so that drawing gives them back unchanged. In MixedChannels red 11
// is level 1, green 19 is level 2 and blue 255 is level 31: 1 + (2 << 5) + (31 << 10) = 0x7C41.
INSTANTIATE_TEST_SUITE_P(
    Colours, EncodeB15Colour,
    ::testing::Values(B15ColourCase{"Black", {0, 0, 0}, 0x0000},
                      B15ColourCase{"White", {255, 255, 255}, 0x7FFF},
                      B15ColourCase{"Red", {255, 0, 0}, 0x001F},
                      B15ColourCase{"Green", {0, 255, 0}, 0x03E0},
                      B15ColourCase{"Blue", {0, 0, 255}, 0x7C00},
                      B15ColourCase{"AllChannelsOne", {11, 11, 11}, 0x0421},
                      B15ColourCase{"AllChannelsSixteen", {131, 131, 131}, 0x4210},
                      B15ColourCase{"AllChannelsThirty", {243, 243, 243}, 0x7BDE},
                      B15ColourCase{"MixedChannels", {11, 19, 255}, 0x7C41}),
    [](const auto& info) { return info.param.name; });

// The view carries neither the filler nor bit 15, so the encoder cannot give them back and writes
// zeros. All the other bytes must survive, since each pixel of the view is already an exact level.
TEST(EncodeB15, RoundTripKeepsThePixelsAndAllBytesButFillerAndBit15) {
    std::mt19937 random(2024);
    for (int round = 0; round < 50; ++round) {
        const unsigned width = Uniform(random, 1, 40);
        const unsigned height = Uniform(random, 1, 40);
        const ByteBuffer original = test::RandomB15(random, width, height);
        const Image view = MustView(original, false);
        const ByteBuffer encoded = MustEncodeB15(view);
        ASSERT_EQ(encoded.size(), original.size());
        for (std::size_t i = 0; i < encoded.size(); ++i) {
            if (i >= 4 && i < 8) {
                // Pixel words start at byte 8 with the low byte first, so from there on each odd
                // byte is a high byte and holds bit 15 as its top bit.
                ASSERT_EQ(encoded[i], 0) << "filler byte " << i;
            } else if (i >= 8 && i % 2 == 1) {
                ASSERT_EQ(encoded[i] & 0x80, 0) << "bit 15 at byte " << i;
                ASSERT_EQ(encoded[i], original[i] & 0x7F) << "byte " << i;
            } else {
                ASSERT_EQ(encoded[i], original[i]) << "byte " << i;
            }
        }
        EXPECT_EQ(MustView(encoded, false), view);
    }
}

// The first pass may round, dither and blend with the matte. Its decoded picture is opaque and
// made of exact levels, so the second pass, with default options, must repeat the bytes.
TEST(EncodeB15, AnyImageEncodesToAFixedPointAfterOnePass) {
    std::mt19937 random(5);
    for (int round = 0; round < 20; ++round) {
        Image image = test::RandomImage(random, static_cast<int>(Uniform(random, 1, 30)),
                                        static_cast<int>(Uniform(random, 1, 30)));
        for (const bool dither : {false, true}) {
            // The options are given in order: whether to dither, then the matte.
            const ByteBuffer once = MustEncodeB15(image, {dither, {1, 2, 3}});
            EXPECT_EQ(MustEncodeB15(MustView(once, false)), once);
        }
    }
}

TEST(EncodeB15, CompositesTransparencyOverTheMatte) {
    // Red at opacity 0 over the default matte gives the matte: 240 -> 30 (243).
    EXPECT_EQ(MustEncodeB15(Single({255, 0, 0, 0})), MustEncodeB15(Single({240, 240, 240, 255})));
    // 240 lies 3 below the level 243 and 5 above 235, so the matte itself shifts slightly when
    // stored.
    EXPECT_EQ(MustView(MustEncodeB15(Single({255, 0, 0, 0})), false).Pixel(0, 0),
              (Rgba{243, 243, 243, 255}));
    // Red at 128 over a black matte: (128 x 255 + 127 x 0) / 255 = 128.0 -> 16 (131). Blue, 0
    // over 255: 127.0, half way between 123 and 131 -> 15 (123).
    const ByteBuffer half = MustEncodeB15(Single({255, 0, 0, 128}), {false, {0, 0, 255}});
    EXPECT_EQ(MustView(half, false).Pixel(0, 0), (Rgba{131, 0, 123, 255}));
    // Opaque pixels ignore the matte.
    EXPECT_EQ(MustEncodeB15(Single({11, 19, 27, 255}), {false, {0, 0, 0}}),
              MustEncodeB15(Single({11, 19, 27, 255})));
}

// Blends each pixel over the matte by hand and encodes the opaque result, which must give the same
// bytes as leaving the blending to the encoder.
TEST(EncodeB15, CompositesExactlyAsTheFormulaSays) {
    std::mt19937 random(31);
    const Rgb matte{17, 200, 91};
    const Image image = test::RandomImage(random, 32, 32);
    Image composite = image;
    for (Rgba& p : composite.pixels()) {
        const auto over = [&p](unsigned c, unsigned m) {
            // Adding 127 before dividing by 255 rounds to the nearest whole number. With alpha
            // 100, channel 10 and matte 17 the sum is 1000 + 2635 = 3635, and (3635 + 127) / 255
            // gives 14, the nearest to 14.25.
            return static_cast<std::uint8_t>((p.alpha * c + (255 - p.alpha) * m + 127) / 255);
        };
        // The whole new pixel is built before it is assigned, so all three calls still read the
        // old alpha through the captured reference.
        p = {over(p.red, matte.red), over(p.green, matte.green), over(p.blue, matte.blue), 255};
    }
    EXPECT_EQ(MustEncodeB15(image, {false, matte}), MustEncodeB15(composite));
}

// B15 accepts a side of zero, unlike TGF, and the other side must still be kept in the header and
// come back through the view.
TEST(EncodeB15, WritesTheHeaderAloneForAnEmptyImage) {
    const ByteBuffer bytes = MustEncodeB15(Image(0, 7));
    EXPECT_EQ(bytes, (ByteBuffer{0, 0, 7, 0, 0, 0, 0, 0}));
    const Image view = MustView(bytes, false);
    EXPECT_EQ(view.width(), 0);
    EXPECT_EQ(view.height(), 7);
}

// --- TGF ---

struct TgfColourCase {
    std::string name;
    Rgba pixel;
    // The expected run code; 31 means a transparent run, which has no words after its count.
    unsigned code;
    std::uint16_t word;  // unused for code 31

    friend void PrintTo(const TgfColourCase& c, std::ostream* os) { *os << c.name; }
};

class EncodeTgfColour : public ::testing::TestWithParam<TgfColourCase> {};

TEST_P(EncodeTgfColour, WritesOneRunOfTheCodeAndWord) {
    const TgfColourCase& c = GetParam();
    const ByteBuffer bytes = MustEncodeTgf(Single(c.pixel));
    // Tgf builds the expected bytes independently of the encoder: the header, then one run of one
    // pixel.
    const ByteBuffer expected =
        c.code == 31 ? Tgf(1, 1).Transparent(1).bytes() : Tgf(1, 1).Run(c.code, {c.word}).bytes();
    EXPECT_EQ(bytes, expected);
}

// Components are scaled to the opacity level, not to 31. White 248 is stored as 31 when opaque, as
// 15 at opacity 120 (code 16, level 15) and as 1 at opacity 8 (code 30, level 1). Opacity 3 is
// nearer 0 than 8, so the pixel becomes transparent and its colour is dropped.
INSTANTIATE_TEST_SUITE_P(
    Colours, EncodeTgfColour,
    ::testing::Values(TgfColourCase{"OpaqueWhite", {248, 248, 248, 255}, 0, 0x7FFF},
                      TgfColourCase{"OpaqueFullWhite", {255, 255, 255, 255}, 0, 0x7FFF},
                      TgfColourCase{"OpaqueBlack", {0, 0, 0, 255}, 0, 0x0000},
                      TgfColourCase{"OpaqueRed", {248, 0, 0, 255}, 0, 0x001F},
                      TgfColourCase{"Code30One", {248, 248, 248, 8}, 30, Grey(1)},
                      TgfColourCase{"Code30Zero", {0, 0, 0, 8}, 30, Grey(0)},
                      TgfColourCase{"Code16Fifteen", {248, 248, 248, 120}, 16, Grey(15)},
                      TgfColourCase{"Code1HalfWay", {128, 128, 128, 240}, 1, Grey(15)},
                      TgfColourCase{"Transparent", {200, 100, 50, 0}, 31, 0},
                      TgfColourCase{"NearlyTransparent", {200, 100, 50, 3}, 31, 0},
                      TgfColourCase{"OpacityFourTiesToCode30", {248, 0, 0, 4}, 30, 0x0001}),
    [](const auto& info) { return info.param.name; });

// Checks the picture on the surface, where the bytes alone would not show whether a component is
// scaled rightly. Plain blending gives (8 x 248 + 247 x 200) / 255 = 201.5 and (120 x 248 + 135 x
// 240) / 255 = 243.8, in line with the values expected here.
TEST(EncodeTgf, DrawsPartialOpacityBlendedOverTheBackground) {
    // Code 30 with component 1 over 200 gives 202; code 16 with 15 over 240 gives 244.
    PixelBuffer over200({200, 200, 200});
    ASSERT_TRUE(DrawTgf(over200, MustEncodeTgf(Single({248, 248, 248, 8}))).ok());
    EXPECT_EQ(over200.ReadPixel(0, 0), (Rgb{202, 202, 202}));
    PixelBuffer over240({240, 240, 240});
    ASSERT_TRUE(DrawTgf(over240, MustEncodeTgf(Single({248, 248, 248, 120}))).ok());
    EXPECT_EQ(over240.ReadPixel(0, 0), (Rgb{244, 244, 244}));
}

// The two bytes that open a run. The words after them are checked by RowsOfRuns but not kept here.
struct TgfRun {
    unsigned code;
    unsigned count;

    friend bool operator==(const TgfRun&, const TgfRun&) = default;
    friend void PrintTo(const TgfRun& r, std::ostream* os) { *os << r.code << "x" << r.count; }
};

// The runs of each row; fails the test when the bytes are not laid out as the encoder promises.
std::vector<std::vector<TgfRun>> RowsOfRuns(const ByteBuffer& bytes) {
    std::vector<std::vector<TgfRun>> rows;
    EXPECT_GE(bytes.size(), 4u);
    const unsigned width = bytes[0] | (bytes[1] << 8);
    const unsigned height = bytes[2] | (bytes[3] << 8);
    // Runs begin right after the four header bytes; unlike B15 there is no filler.
    std::size_t p = 4;
    for (unsigned y = 0; y < height; ++y) {
        rows.emplace_back();
        unsigned x = 0;
        // A run with count 0 is reported but does not move x. The loop still ends, because p moves
        // on by two bytes each time and reaches the size check.
        while (x < width) {
            if (p + 2 > bytes.size()) {
                ADD_FAILURE() << "row " << y << " ends early";
                return rows;
            }
            const TgfRun run{bytes[p], bytes[p + 1]};
            p += 2;
            EXPECT_LE(run.code, 31u);
            EXPECT_GT(run.count, 0u) << "row " << y;
            EXPECT_LE(x + run.count, width) << "row " << y << " spills";
            // Within a row two neighbouring runs may share a code only if the first is full, as
            // the count is one byte. This must come before push_back, while back() is still the
            // previous run. Each row starts with an empty list, so runs of different rows are
            // never compared.
            if (!rows.back().empty() && rows.back().back().code == run.code) {
                EXPECT_EQ(rows.back().back().count, 255u) << "row " << y << " splits a run";
            }
            rows.back().push_back(run);
            if (run.code != 31) {
                // Each component must fit the run's opacity level: code 16 allows 0 to 15, code 0
                // allows 0 to 31.
                const unsigned alpha = 31 - run.code;
                for (unsigned i = 0; i < run.count; ++i, p += 2) {
                    const unsigned word = bytes[p] | (bytes[p + 1] << 8);
                    EXPECT_EQ(word & 0x8000u, 0u);
                    EXPECT_LE(word & 0x1Fu, alpha);
                    EXPECT_LE((word >> 5) & 0x1Fu, alpha);
                    EXPECT_LE((word >> 10) & 0x1Fu, alpha);
                }
            }
            x += run.count;
        }
        // The loop also stops when x has passed the width, so equality is what proves that the
        // runs fill the row exactly.
        EXPECT_EQ(x, width) << "row " << y;
    }
    EXPECT_EQ(p, bytes.size()) << "bytes after the last row";
    return rows;
}

// 600 is 255 + 255 + 90. The second row is transparent, so that runs without words are seen to
// split at the same limit.
TEST(EncodeTgf, SplitsLongRowsIntoRunsOfAtMost255) {
    Image image(600, 2, {248, 0, 0, 255});
    for (int x = 0; x < 600; ++x) image.SetPixel(x, 1, {0, 0, 0, 0});
    const std::vector<std::vector<TgfRun>> rows = RowsOfRuns(MustEncodeTgf(image));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], (std::vector<TgfRun>{{0, 255}, {0, 255}, {0, 90}}));
    EXPECT_EQ(rows[1], (std::vector<TgfRun>{{31, 255}, {31, 255}, {31, 90}}));
}

TEST(EncodeTgf, EndsEveryRunAtTheEndOfItsRow) {
    // Two rows of one code would make one run of 6 if runs could cross rows.
    const std::vector<std::vector<TgfRun>> rows =
        RowsOfRuns(MustEncodeTgf(Image(3, 2, {8, 8, 8, 120})));
    EXPECT_EQ(rows, (std::vector<std::vector<TgfRun>>{{{16, 3}}, {{16, 3}}}));
}

// Runs are formed by code, not by raw opacity: 255 and 250 both round to code 0, 0 and 2 to code
// 31, 120 and 121 to code 16. The last pixel has code 0 again but is no neighbour of the first
// two, so it gets a run of its own.
TEST(EncodeTgf, GroupsNeighboursOfOneCode) {
    Image image(7, 1);
    const std::uint8_t opacities[7] = {255, 250, 0, 2, 120, 121, 255};
    for (int x = 0; x < 7; ++x) image.SetPixel(x, 0, {248, 248, 248, opacities[x]});
    const ByteBuffer bytes = MustEncodeTgf(image);
    EXPECT_EQ(RowsOfRuns(bytes),
              (std::vector<std::vector<TgfRun>>{{{0, 2}, {31, 2}, {16, 2}, {0, 1}}}));
    EXPECT_EQ(bytes, Tgf(7, 1)
                         .Run(0, {0x7FFF, 0x7FFF})
                         .Transparent(2)
                         .Run(16, {Grey(15), Grey(15)})
                         .Run(0, {0x7FFF})
                         .bytes());
}

TEST(EncodeTgf, RandomImagesGiveWellFormedRowsThatReachAFixedPoint) {
    std::mt19937 random(99);
    for (int round = 0; round < 40; ++round) {
        // The last ten rounds allow widths well past 255, so that rows need more than one run of a
        // code.
        const int width = static_cast<int>(Uniform(random, 1, round < 30 ? 40 : 700));
        const int height = static_cast<int>(Uniform(random, 1, 8));
        Image image = test::RandomImage(random, width, height);
        // Long stretches of one opacity, so that runs reach their limit.
        if (round % 3 == 0) {
            for (Rgba& p : image.pixels()) p.alpha = p.alpha < 128 ? 0 : 255;
        }
        for (const bool dither : {false, true}) {
            const ByteBuffer bytes = MustEncodeTgf(image, {dither, kDefaultMatte});
            // Called for the layout checks inside it; the runs themselves are not needed.
            RowsOfRuns(bytes);
            // The second encoding never dithers. The decoded picture already holds storable
            // values, so even a dithered result must come back byte for byte.
            EXPECT_EQ(MustEncodeTgf(MustView(bytes, true)), bytes) << "round " << round;
        }
    }
}

// Compares drawn pixels and not bytes, because the same row can be cut into runs in different ways
// and the encoder picks its own.
TEST(EncodeTgf, ExportThenEncodeDrawsTheSamePixelsOverEveryBackground) {
    std::mt19937 random(1234);
    for (int round = 0; round < 60; ++round) {
        const unsigned width = Uniform(random, 1, round < 50 ? 30 : 600);
        const unsigned height = Uniform(random, 1, 10);
        const ByteBuffer original = test::RandomTgf(random, width, height);
        const Image view = MustView(original, true);
        const ByteBuffer encoded = MustEncodeTgf(view);
        for (const Rgb background : kBackgrounds) {
            PixelBuffer before(background);
            PixelBuffer after(background);
            ASSERT_TRUE(DrawTgf(before, original).ok());
            ASSERT_TRUE(DrawTgf(after, encoded).ok());
            ASSERT_EQ(after.pixels(), before.pixels()) << "round " << round;
        }
        // Export -> import -> export.
        EXPECT_EQ(MustView(encoded, true), view) << "round " << round;
    }
}

// TGF refuses a picture without pixels, while B15 takes one as long as neither side exceeds 32767.
// Giving the other side as 0 tests the B15 limit without allocating any pixels.
TEST(EncodeTgf, RefusesSizesTheFormatCannotHold) {
    EXPECT_EQ(EncodeTgf(Image(0, 3)).status().code(), ErrorCode::FormatLimit);
    EXPECT_EQ(EncodeTgf(Image(3, 0)).status().code(), ErrorCode::FormatLimit);
    EXPECT_EQ(EncodeTgf(Image(32768, 0)).status().code(), ErrorCode::FormatLimit);
    EXPECT_EQ(EncodeB15(Image(32768, 0)).status().code(), ErrorCode::FormatLimit);
    EXPECT_EQ(EncodeB15(Image(0, 32768)).status().code(), ErrorCode::FormatLimit);
    EXPECT_TRUE(EncodeB15(Image(32767, 0)).ok());
}

TEST(EncodeTgf, TakesTheWidestPictureTheFormatHolds) {
    // 128 x 255 + 127 = 32767. Transparent runs take two bytes each and no words, which gives the
    // 129 pairs after the four header bytes.
    const ByteBuffer bytes = MustEncodeTgf(Image(32767, 1, {0, 0, 0, 0}));
    // 128 full transparent runs and one of 127.
    EXPECT_EQ(bytes.size(), 4u + 2 * 129);
    EXPECT_EQ(RowsOfRuns(bytes).front().back(), (TgfRun{31, 127}));
}

// --- Dithering ---

TEST(Dithering, LeavesARepresentableB15ImageUnchanged) {
    std::mt19937 random(8);
    for (int round = 0; round < 20; ++round) {
        const Image view = MustView(
            test::RandomB15(random, Uniform(random, 1, 50), Uniform(random, 1, 50)), false);
        EXPECT_EQ(MustEncodeB15(view, {true, kDefaultMatte}), MustEncodeB15(view));
    }
}

TEST(Dithering, LeavesARepresentableTgfImageUnchanged) {
    std::mt19937 random(9);
    for (int round = 0; round < 20; ++round) {
        Image view =
            MustView(test::RandomTgf(random, Uniform(random, 1, 50), Uniform(random, 1, 50)), true);
        // The colour of a transparent pixel is not shown, so any colour is representable there.
        for (Rgba& p : view.pixels()) {
            // Gives hidden pixels colours that are not levels. If dithering took them into
            // account, their visible neighbours could change and the bytes would differ.
            if (p.alpha == 0) p = {static_cast<std::uint8_t>(Uniform(random, 0, 255)), 7, 99, 0};
        }
        EXPECT_EQ(MustEncodeTgf(view, {true, kDefaultMatte}), MustEncodeTgf(view));
    }
}

// Channel 0 is red and 3 is opacity; any other number gives green. The image must have pixels, or
// the division is 0 / 0.
double MeanChannel(const Image& image, int channel) {
    double sum = 0;
    for (const Rgba& p : image.pixels()) {
        sum += channel == 0 ? p.red : channel == 3 ? p.alpha : p.green;
    }
    return sum / static_cast<double>(image.pixels().size());
}

TEST(Dithering, KeepsTheMeanOfAFlatColourBetweenLevels) {
    // Grey 5 lies between the levels 0 and 11: plainly every pixel becomes 0, dithered the
    // picture keeps its mean.
    const Image flat(64, 64, {5, 5, 5, 255});
    EXPECT_EQ(MeanChannel(MustView(MustEncodeB15(flat), false), 0), 0.0);
    const Image dithered = MustView(MustEncodeB15(flat, {true, kDefaultMatte}), false);
    // A mean of 5 from levels 0 and 11 needs about 5/11 of the 4096 pixels, some 1860, to take the
    // upper level.
    EXPECT_NEAR(MeanChannel(dithered, 0), 5.0, 0.5);

    // Opacity 99 lies between 96 and 104, colour 100 between 96 and 104 of the opaque levels.
    const Image faint(64, 64, {100, 100, 100, 99});
    const Image plain = MustView(MustEncodeTgf(faint), true);
    // 99 is 3 from 96 and 5 from 104, so without dithering every pixel takes 96.
    EXPECT_EQ(MeanChannel(plain, 3), 96.0);
    const Image spread = MustView(MustEncodeTgf(faint, {true, kDefaultMatte}), true);
    EXPECT_NEAR(MeanChannel(spread, 3), 99.0, 0.5);
    // The colour gets a wider tolerance than the opacity: at these opacities a component only runs
    // up to 12 or 13, so its levels lie further apart than the opaque ones.
    EXPECT_NEAR(MeanChannel(spread, 0), 100.0, 1.0);
}

TEST(Dithering, IsDeterministicAndKeepsFullAndNoOpacity) {
    std::mt19937 random(10);
    const Image image = test::RandomImage(random, 80, 40);
    const EncodeOptions dither{true, kDefaultMatte};
    EXPECT_EQ(MustEncodeB15(image, dither), MustEncodeB15(image, dither));
    const ByteBuffer tgf = MustEncodeTgf(image, dither);
    EXPECT_EQ(MustEncodeTgf(image, dither), tgf);
    // Makes sure that dithering has an effect on this image; otherwise the checks around it would
    // prove nothing.
    EXPECT_NE(tgf, MustEncodeTgf(image));
    const Image view = MustView(tgf, true);
    for (std::size_t i = 0; i < image.pixels().size(); ++i) {
        const unsigned alpha = image.pixels()[i].alpha;
        // Both ends are exact levels and must stay so under dithering, or solid areas would turn
        // slightly see-through and empty areas would gain specks.
        if (alpha == 0 || alpha == 255) {
            ASSERT_EQ(view.pixels()[i].alpha, alpha) << i;
        }
    }
}

}  // namespace
}  // namespace skn
