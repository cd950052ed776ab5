/*
 * Holds the table of picture formats to its promises: a file name leads to the row for its
 * extension, and a row's own functions agree with one another. The name cases go through
 * FormatForName and come back through FormatInfo. The table test encodes one small image with a
 * row and hands those bytes to the same row's view, draw and probe, then to ReadPictureSize.
 */
#include <gtest/gtest.h>

#include <string>

#include "pictures/PictureFormats.h"
#include "pictures/PictureSize.h"

namespace skn {
namespace {

struct NameCase {
    const char* name;
    std::string itemText;
    const char* extension;  // nullptr: not a picture
};

class FormatForNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(FormatForNameTest, ComesFromTheExtensionInAnyCase) {
    const NameCase& c = GetParam();
    const PictureFormatInfo* format = FormatForName(c.itemText);
    if (!c.extension) {
        EXPECT_EQ(format, nullptr);
        return;
    }
    ASSERT_NE(format, nullptr);
    EXPECT_STREQ(format->extension, c.extension);
    // Equal addresses, not just equal contents: both lookups must lead to the same row of the
    // table.
    EXPECT_EQ(&FormatInfo(format->format), format);
}

INSTANTIATE_TEST_SUITE_P(Names, FormatForNameTest,
                         ::testing::Values(NameCase{"B15", "a.B15", ".B15"},
                                           NameCase{"MixedCaseTgf", "a.tGf", ".TGF"},
                                           NameCase{"WideStem", "\xE5\x9B\xBE.tgf", ".TGF"},
                                           NameCase{"Png", "a.png", nullptr},
                                           NameCase{"NoDot", "aB15", nullptr},
                                           NameCase{"Empty", "", nullptr}),
                         [](const auto& info) { return std::string(info.param.name); });

// Every row reads back what it writes, and says truly whether it keeps an opacity.
TEST(PictureFormatTable, EachRowEncodesWhatItsViewDrawAndProbeReadBack) {
    const Image image(3, 2, Rgba{8, 16, 248, 255});
    for (const PictureFormatInfo& format : PictureFormats()) {
        SCOPED_TRACE(format.name);
        const Result<ByteBuffer> bytes = format.encode(image, {});
        ASSERT_TRUE(bytes.ok()) << bytes.status().message();
        const Result<Image> view = format.view(bytes.value());
        ASSERT_TRUE(view.ok());
        EXPECT_EQ(view.value().width(), 3);
        EXPECT_EQ(view.value().height(), 2);
        PixelBuffer surface(Rgb{});
        EXPECT_TRUE(format.draw(surface, bytes.value()).ok());
        EXPECT_EQ(surface.width(), 3);
        // Width 3 and height 2 make (2, 1) the last pixel; x = 3 is the first column outside and
        // must be refused.
        EXPECT_TRUE(format.probe(bytes.value(), 2, 1).ok());
        EXPECT_FALSE(format.probe(bytes.value(), 3, 1).ok());
        EXPECT_EQ(ReadPictureSize(bytes.value()).value().height, 2);
    }
    EXPECT_FALSE(FormatInfo(PictureFormat::B15).hasAlpha);
    EXPECT_TRUE(FormatInfo(PictureFormat::Tgf).hasAlpha);
}

TEST(ReadPictureSize, RefusesAShortHeader) {
    const ByteBuffer three{1, 0, 1};
    EXPECT_EQ(ReadPictureSize(three).status().code(), ErrorCode::BadPicture);
    // Width and height are two bytes each, low byte first: 0x34, 0x12 reads as 0x1234. Four bytes
    // are enough, with no pixel data behind them.
    const ByteBuffer four{0x34, 0x12, 2, 0};
    EXPECT_EQ(ReadPictureSize(four).value().width, 0x1234);
}

}  // namespace
}  // namespace skn
