/*
 * Checks that B15 pictures, 15-bit colour words behind a small header, are drawn, refused and
 * recognised as canonical correctly. The drawing tests build bytes with the B15 helper, run
 * DrawB15 on a PixelBuffer and look at its pixels, size and returned status. The canonical tests
 * draw nothing: they pass the bytes through B15View and EncodeB15 and compare the outcome with
 * B15WordsAreCanonical. The parameter tables share small helpers that cut, patch or extend a valid
 * picture.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "pictures/B15.h"
#include "pictures/Encoders.h"
#include "pictures/PictureViews.h"
#include "tests/support/PictureBytes.h"

namespace skn {
namespace {

using test::B15;

// No expected colour in these tests equals this one, so a pixel that was never drawn can't pass
// for a drawn one.
constexpr Rgb kBackground{1, 2, 3};

// One pixel word, split into bytes as stored: low byte first, with red in the lowest five bits,
// then green, then blue.
struct ColourCase {
    std::string name;
    std::uint8_t low;
    std::uint8_t high;
    Rgb expected;

    // GoogleTest finds this through the argument's type and prints the case name instead of
    // dumping the members.
    friend void PrintTo(const ColourCase& c, std::ostream* os) { *os << c.name; }
};

class B15Colour : public ::testing::TestWithParam<ColourCase> {};

// MixedChannels, for example, is the word 0x7C41: red 1, green 2 and blue 31, which expand to 11,
// 19 and 255. The two cases with bit 15 set expect the same colours as without it, so drawing must
// ignore that bit.
TEST_P(B15Colour, DrawsTheExpandedWord) {
    const ColourCase& c = GetParam();
    std::vector<std::uint8_t> bytes = B15(1, 1, {});
    bytes.push_back(c.low);
    bytes.push_back(c.high);
    PixelBuffer surface(kBackground);
    ASSERT_TRUE(DrawB15(surface, bytes).ok());
    ASSERT_EQ(surface.width(), 1);
    ASSERT_EQ(surface.height(), 1);
    EXPECT_EQ(surface.ReadPixel(0, 0), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Words, B15Colour,
    ::testing::Values(ColourCase{"Black", 0x00, 0x00, {0, 0, 0}},
                      ColourCase{"White", 0xFF, 0x7F, {255, 255, 255}},
                      ColourCase{"Red", 0x1F, 0x00, {255, 0, 0}},
                      ColourCase{"Green", 0xE0, 0x03, {0, 255, 0}},
                      ColourCase{"Blue", 0x00, 0x7C, {0, 0, 255}},
                      ColourCase{"AllChannelsOne", 0x21, 0x04, {11, 11, 11}},
                      ColourCase{"AllChannelsSixteen", 0x10, 0x42, {131, 131, 131}},
                      ColourCase{"AllChannelsThirty", 0xDE, 0x7B, {243, 243, 243}},
                      ColourCase{"WhiteWithBit15", 0xFF, 0xFF, {255, 255, 255}},
                      ColourCase{"RedWithBit15", 0x1F, 0x80, {255, 0, 0}},
                      ColourCase{"MixedChannels", 0x41, 0x7C, {11, 19, 255}}),
    [](const auto& info) { return info.param.name; });

// The ends are checked apart because 8 * v + 3 would give 3 for 0 and 251 for 31, leaving black
// and white short of the full range.
TEST(B15Expansion, FollowsTheTableForEveryValue) {
    EXPECT_EQ(ExpandB15Channel(0), 0);
    for (unsigned v = 1; v <= 30; ++v) EXPECT_EQ(ExpandB15Channel(v), 8 * v + 3) << v;
    EXPECT_EQ(ExpandB15Channel(31), 255);
}

TEST(DrawB15, DrawsRowsTopFirstAndLeftToRight) {
    // Six different words, so any swap of rows, columns or channels changes the result. The first
    // three are the top row.
    const std::vector<std::uint8_t> bytes =
        B15(3, 2, {0x001F, 0x03E0, 0x7C00, 0x0000, 0x7FFF, 0x0421});
    PixelBuffer surface(kBackground);
    ASSERT_TRUE(DrawB15(surface, bytes).ok());
    const std::vector<Rgb> expected = {{255, 0, 0}, {0, 255, 0},     {0, 0, 255},
                                       {0, 0, 0},   {255, 255, 255}, {11, 11, 11}};
    EXPECT_EQ(surface.pixels(), expected);
}

TEST(DrawB15, IgnoresBytesAfterTheLastWord) {
    std::vector<std::uint8_t> bytes = B15(1, 1, {0x001F});
    // One pixel needs ten bytes and this makes twelve. The extra word is black, so reading it in
    // place of the red one would show.
    bytes.push_back(0);
    bytes.push_back(0);
    PixelBuffer surface(kBackground);
    ASSERT_TRUE(DrawB15(surface, bytes).ok());
    EXPECT_EQ(surface.ReadPixel(0, 0), (Rgb{255, 0, 0}));
}

struct EmptyCase {
    std::string name;
    unsigned width;
    unsigned height;

    friend void PrintTo(const EmptyCase& c, std::ostream* os) { *os << c.name; }
};

class B15Empty : public ::testing::TestWithParam<EmptyCase> {};

TEST_P(B15Empty, GivesAnEmptySurfaceFromTheHeaderAlone) {
    const EmptyCase& c = GetParam();
    std::vector<std::uint8_t> bytes = B15(c.width, c.height, {});
    // Width and height take the first four bytes; an empty picture must be accepted without the
    // other four header bytes.
    bytes.resize(4);
    PixelBuffer surface(kBackground);
    // Starts with four pixels, so that the empty result proves the draw resized the surface.
    ASSERT_TRUE(surface.SetSize(2, 2).ok());
    ASSERT_TRUE(DrawB15(surface, bytes).ok());
    EXPECT_TRUE(surface.pixels().empty());
}

INSTANTIATE_TEST_SUITE_P(Sizes, B15Empty,
                         ::testing::Values(EmptyCase{"WidthZero", 0, 5},
                                           EmptyCase{"HeightZero", 7, 0},
                                           EmptyCase{"BothZero", 0, 0},
                                           EmptyCase{"WidthZeroHeightMax", 0, 32767}),
                         [](const auto& info) { return info.param.name; });

struct MalformedCase {
    std::string name;
    std::vector<std::uint8_t> bytes;

    friend void PrintTo(const MalformedCase& c, std::ostream* os) { *os << c.name; }
};

class B15Malformed : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(B15Malformed, IsRefusedWithoutTouchingTheSurface) {
    // An exact-size heap copy, so that a read past the end shows under AddressSanitizer.
    const std::vector<std::uint8_t> bytes = GetParam().bytes;
    PixelBuffer surface(kBackground);
    ASSERT_TRUE(surface.SetSize(1, 1).ok());
    // Differs from the background, so clearing or resizing the surface before the refusal would
    // show as well as drawing on it.
    surface.SetPixel(0, 0, {9, 9, 9});
    const Status status = DrawB15(surface, bytes);
    EXPECT_EQ(status.code(), ErrorCode::BadPicture);
    EXPECT_FALSE(status.message().empty());
    EXPECT_EQ(surface.width(), 1);
    EXPECT_EQ(surface.ReadPixel(0, 0), (Rgb{9, 9, 9}));
}

std::vector<std::uint8_t> Truncated(std::vector<std::uint8_t> bytes, std::size_t size) {
    bytes.resize(size);
    return bytes;
}

// The sides are refused from 32768 up, even when the other side is 0 and no pixel data is due.
// LastWordMissing holds 18 bytes after its header where six words need 12, less the two missing:
// only 10 are there.
INSTANTIATE_TEST_SUITE_P(
    Entries, B15Malformed,
    ::testing::Values(MalformedCase{"NoBytes", {}}, MalformedCase{"ThreeBytes", {1, 0, 1}},
                      MalformedCase{"Width32768", B15(32768, 1, {0, 0})},
                      MalformedCase{"Height65535", B15(1, 65535, {0})},
                      MalformedCase{"WidthTooLargeHeightZero", Truncated(B15(40000, 0, {}), 4)},
                      MalformedCase{"OneByOneWithNineBytes", Truncated(B15(1, 1, {0x7FFF}), 9)},
                      MalformedCase{"HeaderOnly", Truncated(B15(2, 2, {}), 4)},
                      MalformedCase{"LastWordMissing", B15(3, 2, {1, 2, 3, 4, 5})}),
    [](const auto& info) { return info.param.name; });

// Uses at(), so an offset outside the picture throws instead of writing past the vector.
std::vector<std::uint8_t> With(std::vector<std::uint8_t> bytes, std::size_t at, std::uint8_t b) {
    bytes.at(at) = b;
    return bytes;
}

// The filler has its high bit set, so a check that ran on past the last pixel word would take it
// for a non-canonical one.
std::vector<std::uint8_t> Appended(std::vector<std::uint8_t> bytes, std::size_t more) {
    bytes.insert(bytes.end(), more, 0x80);
    return bytes;
}

// Nine words and more, so that both the wide steps and the words after them are looked at.
std::vector<std::uint8_t> Wide() {
    // Keeps just the eight header bytes; the 27 words follow from offset 8, so word i has its high
    // byte at 8 + 2 * i + 1.
    std::vector<std::uint8_t> bytes = Truncated(B15(9, 3, {}), 8);
    for (unsigned i = 0; i < 27; ++i) {
        // Bit 15 stays clear in each word, which makes the unpatched picture the canonical
        // baseline for the cases below.
        const unsigned word = (i * 1213) & 0x7FFF;
        bytes.push_back(static_cast<std::uint8_t>(word));
        bytes.push_back(static_cast<std::uint8_t>(word >> 8));
    }
    return bytes;
}

// Reuses MalformedCase only as a name with bytes; each entry here must be a picture that B15View
// accepts.
class B15Canonical : public ::testing::TestWithParam<MalformedCase> {};

// The quick look gives what encoding the view again and comparing gives.
TEST_P(B15Canonical, TellsWhatTheEncoderGivesBack) {
    const std::vector<std::uint8_t> bytes = GetParam().bytes;
    const Result<Image> view = B15View(bytes);
    ASSERT_TRUE(view.ok()) << view.status().message();
    const Result<ByteBuffer> again = EncodeB15(view.value(), EncodeOptions{});
    ASSERT_TRUE(again.ok());
    // Bytes beyond the encoded length are allowed, but an encoding longer than the input counts as
    // different. The size test also keeps bytes[i] in range.
    bool same = again.value().size() <= bytes.size();
    for (std::size_t i = 0; same && i < again.value().size(); ++i) {
        // Header bytes 4 to 7 don't count towards the comparison, so OwnHeaderBytes may change
        // them freely.
        same = (i >= 4 && i < 8) || again.value()[i] == bytes[i];
    }
    EXPECT_EQ(B15WordsAreCanonical(bytes), same);
}

// Only bit 15 of a pixel word should matter. LowByteOnly sets the last word's low byte to 0xFF,
// which changes the colour but survives encoding, while the HighBit cases lose their bit in the
// view.
INSTANTIATE_TEST_SUITE_P(
    Entries, B15Canonical,
    ::testing::Values(MalformedCase{"Wide", Wide()},
                      MalformedCase{"HighBitInTheFirstWord", With(Wide(), 9, 0x80)},
                      MalformedCase{"HighBitInAWideStep", With(Wide(), 8 + 2 * 6 + 1, 0xFF)},
                      MalformedCase{"HighBitInTheLastWord", With(Wide(), 8 + 2 * 26 + 1, 0x80)},
                      MalformedCase{"LowByteOnly", With(Wide(), 8 + 2 * 26, 0xFF)},
                      MalformedCase{"OwnHeaderBytes", With(With(Wide(), 4, 7), 7, 0x80)},
                      MalformedCase{"BytesAfterThePicture", Appended(Wide(), 3)},
                      MalformedCase{"OneWord", B15(1, 1, {0x7FFF})},
                      MalformedCase{"OneWordHighBit", B15(1, 1, {0x8000})},
                      MalformedCase{"EmptyWithFiller", B15(0, 5, {})},
                      MalformedCase{"EmptyHeaderOnly", Truncated(B15(7, 0, {}), 4)}),
    [](const auto& info) { return info.param.name; });

TEST(DrawB15, ReportsASurfaceThatCannotBeHad) {
    const std::vector<std::uint8_t> bytes = B15(2, 2, {0, 0, 0, 0});
    // The picture has four pixels, one more than the 3 given here, so sizing the surface fails and
    // DrawB15 must pass on that error with the size named.
    PixelBuffer surface(kBackground, 3);
    const Status status = DrawB15(surface, bytes);
    EXPECT_EQ(status.code(), ErrorCode::OutOfMemory);
    EXPECT_NE(status.message().find("2 x 2"), std::string::npos) << status.message();
    EXPECT_TRUE(surface.pixels().empty());
}

}  // namespace
}  // namespace skn
