/*
 * Checks that inspecting the layout of a TGF picture and drawing it agree. One parameterised test
 * gives the same bytes to DrawTgf and InspectTgf: both must accept or both must refuse, and for
 * accepted pictures the size and the overflow figures are compared as well. A row overflows when
 * its runs hold more pixels than the width, which is allowed as long as the surplus stays inside
 * the picture. A separate test pins down the wording of a fault message.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "pictures/Tgf.h"
#include "tests/support/PictureBytes.h"

namespace skn {
namespace {

using test::Tgf;

// The three overflow fields are compared for sound pictures only, and their defaults describe a
// picture in which no row overflows. firstOverflowPixels counts the whole row, not just its
// surplus: RowSurplus puts 3 pixels into a row of width 2 and expects 3, and WideSpill expects 554
// for a width of 300.
struct LayoutCase {
    std::string name;
    std::vector<std::uint8_t> bytes;
    bool sound;
    int overflowingRows = 0;
    // Rows count from 0, so -1 stands for no such row.
    int firstOverflowingRow = -1;
    int firstOverflowPixels = 0;

    // GoogleTest finds this by argument-dependent lookup when it prints a parameter; without it a
    // failing case would be shown as a dump of the struct's bytes.
    friend void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }
};

class TgfLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(TgfLayout, AgreesWithTheDecoder) {
    const LayoutCase& c = GetParam();
    // An exact-size heap copy, so that a read past the end shows under AddressSanitizer.
    const std::vector<std::uint8_t> bytes = c.bytes;
    PixelBuffer surface({10, 20, 30});
    const Status drawn = DrawTgf(surface, bytes);
    const Result<TgfLayoutInfo> layout = InspectTgf(bytes);

    // Both checks on soundness are ASSERTs, because value() below needs a layout that succeeded.
    ASSERT_EQ(drawn.ok(), c.sound) << drawn.message();
    ASSERT_EQ(layout.ok(), c.sound) << layout.status().message();
    if (!c.sound) {
        EXPECT_EQ(layout.status().code(), ErrorCode::BadPicture);
        EXPECT_FALSE(layout.status().message().empty());
        return;
    }
    // DrawTgf has sized the surface, so this ties the inspected size to the one really drawn.
    EXPECT_EQ(layout.value().width, surface.width());
    EXPECT_EQ(layout.value().height, surface.height());
    EXPECT_EQ(layout.value().overflowingRows, c.overflowingRows);
    EXPECT_EQ(layout.value().firstOverflowingRow, c.firstOverflowingRow);
    EXPECT_EQ(layout.value().firstOverflowPixels, c.firstOverflowPixels);
}

// RunHeaderCutInHalf keeps 9 bytes: 4 of picture header, 4 of the first run and 1 of the second
// run's two header bytes.
std::vector<std::uint8_t> Truncated(std::vector<std::uint8_t> bytes, std::size_t size) {
    bytes.resize(size);
    return bytes;
}

// The pictures of the decoder's own tests, sound and malformed.
INSTANTIATE_TEST_SUITE_P(
    DecoderCases, TgfLayout,
    ::testing::Values(
        LayoutCase{"OnePixel", Tgf(1, 1).Run(0, {0x7FFF}).bytes(), true},
        LayoutCase{"TransparentRuns",
                   Tgf(3, 1).Transparent(1).Run(0, {0x7FFF}).Transparent(1).bytes(), true},
        LayoutCase{"CountZeroRuns",
                   Tgf(2, 1)
                       .Run(0, {})
                       .Run(0, {0x001F})
                       .Header(31, 0)
                       .Header(200, 0)
                       .Run(5, {})
                       .Run(0, {0x03E0})
                       .bytes(),
                   true},
        LayoutCase{"BytesAfterTheLastRow", Tgf(1, 1).Run(0, {0x7C00}).Header(200, 9).bytes(), true},
        LayoutCase{"RowSurplus",
                   Tgf(2, 2).Run(0, {0x001F, 0x001F, 0x03E0}).Run(0, {0x7C00, 0x7C00}).bytes(),
                   true, 1, 0, 3},
        LayoutCase{"SurplusUnderATransparentRun",
                   Tgf(2, 2).Run(0, {0, 0, 0x7FFF}).Transparent(1).Run(0, {0x001F}).bytes(), true,
                   1, 0, 3},
        LayoutCase{"SurplusOverSeveralRows",
                   Tgf(1, 4)
                       .Run(0, {0x001F, 0x03E0, 0x7C00, 0x7FFF})
                       .Transparent(1)
                       .Header(0, 0)
                       .Transparent(1)
                       .Transparent(1)
                       .Transparent(1)
                       .bytes(),
                   true, 1, 0, 4},
        LayoutCase{"WideSpill", test::WideSpillTgf(), true, 1, 0, 554},
        LayoutCase{"TwoRowsOverflow",
                   Tgf(1, 3).Transparent(2).Transparent(2).Transparent(1).bytes(), true, 2, 0, 2},
        LayoutCase{"NoBytes", {}, false}, LayoutCase{"ThreeBytes", {1, 0, 1}, false},
        LayoutCase{"WidthZero", Tgf(0, 1).Run(0, {0}).bytes(), false},
        LayoutCase{"HeightZero", Tgf(1, 0).Run(0, {0}).bytes(), false},
        LayoutCase{"Width32768", Tgf(32768, 1).Run(0, {0}).bytes(), false},
        LayoutCase{"Height65535", Tgf(1, 65535).Run(0, {0}).bytes(), false},
        LayoutCase{"TooShortForItsRows", Truncated(Tgf(300, 2).bytes(), 4), false},
        LayoutCase{"DataEndsInTheRow", Tgf(3, 1).Run(0, {0}).Header(0, 0).bytes(), false},
        LayoutCase{"RunHeaderCutInHalf", Truncated(Tgf(2, 1).Run(0, {0}).Header(0, 1).bytes(), 9),
                   false},
        LayoutCase{"WordsEndAfterTheData", Tgf(2, 1).Header(0, 2).Word(0).bytes(), false},
        LayoutCase{"WordCutInHalf", Truncated(Tgf(1, 1).Run(0, {0}).bytes(), 7), false},
        LayoutCase{"Code32", Tgf(1, 1).Run(32, {0}).bytes(), false},
        LayoutCase{"Code255", Tgf(1, 1).Run(255, {0}).bytes(), false},
        LayoutCase{"ComponentAboveAlpha", Tgf(1, 1).Run(30, {0x0002}).bytes(), false},
        LayoutCase{"BlueAboveAlpha", Tgf(1, 1).Run(16, {16 << 10}).bytes(), false},
        LayoutCase{"LastRowRunsPastTheEnd", Tgf(1, 1).Run(0, {0, 0}).bytes(), false},
        LayoutCase{"TransparentRunPastTheEnd", Tgf(2, 1).Transparent(3).bytes(), false},
        LayoutCase{"EarlierRowSpillsPastTheEnd", Tgf(1, 2).Run(0, {0, 0, 0}).Run(0, {0}).bytes(),
                   false},
        LayoutCase{"FaultInTheSecondRow", Tgf(1, 2).Run(0, {0x7FFF}).Run(40, {0}).bytes(), false}),
    [](const auto& info) { return info.param.name; });

// Rows and bytes both count from 0. The picture header takes bytes 0 to 3, row 0's run has its
// header at 4 and its one word at 6, so the run of row 1 starts at 8.
TEST(InspectTgf, NamesTheRowAndTheByteOfAFault) {
    const std::vector<std::uint8_t> bytes = Tgf(1, 2).Run(0, {0x7FFF}).Run(40, {0}).bytes();
    EXPECT_EQ(InspectTgf(bytes).status().message(), "row 1: run at byte 8 has code 40, above 31");
}

}  // namespace
}  // namespace skn
