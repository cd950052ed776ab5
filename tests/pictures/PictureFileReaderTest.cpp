/*
 * Feeds pictures to a PictureFileReader in pieces of various sizes and checks that the outcome,
 * image or error code, matches the format's view of the whole file. A table of cases covers good,
 * overlong, short and empty input in both formats. A separate test checks that a header with too
 * large a size is refused early and for good.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "pictures/PictureFileReader.h"
#include "pictures/PictureViews.h"
#include "tests/support/PictureBytes.h"
#include "tests/support/RandomPictures.h"

namespace skn {
namespace {

struct ReaderCase {
    std::string name;
    PictureFormat format;
    std::vector<std::uint8_t> bytes;
    // Must be at least 1: a piece of 0 would never shorten the rest, and the feeding loop would
    // not end.
    std::size_t piece;  // bytes handed over at a time
};

void PrintTo(const ReaderCase& row, std::ostream* out) { *out << row.name; }

// All the random pictures come from one generator, drawn in the order written, so adding or moving
// a row changes the bytes of those after it. B15Short promises 2 x 2 pixels, 8 bytes, but has only
// 2.
std::vector<ReaderCase> ReaderCases() {
    std::mt19937 random(3215);
    std::vector<std::uint8_t> trailing = test::RandomB15(random, 3, 2);
    trailing.insert(trailing.end(), 100, 0xAB);
    return {
        {"B15Whole", PictureFormat::B15, test::RandomB15(random, 7, 5), 1 << 16},
        {"B15ByteByByte", PictureFormat::B15, test::RandomB15(random, 9, 4), 1},
        {"B15TrailingBytesDropped", PictureFormat::B15, trailing, 3},
        {"TgfWhole", PictureFormat::Tgf, test::RandomTgf(random, 300, 3), 1 << 16},
        {"TgfInOddPieces", PictureFormat::Tgf, test::RandomTgf(random, 17, 11), 5},
        {"B15NoPixels", PictureFormat::B15, test::B15(0, 3, {}), 2},
        {"B15Short", PictureFormat::B15, {2, 0, 2, 0, 0, 0, 0, 0, 1, 2}, 4},
        {"TgfHeaderOnly", PictureFormat::Tgf, {1, 0, 1, 0}, 1},
        {"Empty", PictureFormat::Tgf, {}, 1},
    };
}

class PictureFileReaderTest : public testing::TestWithParam<ReaderCase> {};

// Whatever the pieces, the reader decodes as the format's view does on the whole file (a
// B15's bytes past its pixels are never needed).
TEST_P(PictureFileReaderTest, DecodesAsTheViewOfTheWholeFile) {
    const ReaderCase& row = GetParam();
    PictureFileReader reader(row.format);
    std::span<const std::uint8_t> rest = row.bytes;
    while (!rest.empty()) {
        const std::size_t take = std::min(row.piece, rest.size());
        // Adding must succeed even for the short files, as more bytes could still follow. Only
        // Finish can tell that some are missing.
        ASSERT_TRUE(reader.Add(rest.first(take)).ok());
        rest = rest.subspan(take);
    }
    const Result<Image> got = reader.Finish();
    const Result<Image> want = FormatInfo(row.format).view(row.bytes);
    ASSERT_EQ(got.ok(), want.ok()) << got.status().message() << " / " << want.status().message();
    if (want.ok()) {
        EXPECT_EQ(got.value(), want.value());
    } else {
        // Only the codes are compared, so the two may word their messages differently.
        EXPECT_EQ(got.status().code(), want.status().code());
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, PictureFileReaderTest, testing::ValuesIn(ReaderCases()),
                         [](const auto& info) { return info.param.name; });

// A header beyond the drawing limits is refused as soon as it is in, before any pixel is kept,
// and the refusal stays.
TEST(PictureFileReader, RefusesAnOversizedHeaderAtOnce) {
    for (const PictureFormat format : {PictureFormat::B15, PictureFormat::Tgf}) {
        PictureFileReader reader(format);
        const std::vector<std::uint8_t> header = {0xFF, 0x7F, 0xFF, 0x7F};
        // Both sides are 0x7FFF, 32767, with the low byte first. Three bytes leave the height
        // incomplete, so the reader cannot refuse yet; the fourth completes it.
        ASSERT_TRUE(reader.Add(std::span(header).first(3)).ok());
        const Status refused = reader.Add(std::span(header).subspan(3));
        EXPECT_EQ(refused.code(), ErrorCode::TooLarge) << refused.message();
        EXPECT_EQ(reader.Add(header).code(), ErrorCode::TooLarge);
        EXPECT_EQ(reader.Finish().status().code(), ErrorCode::TooLarge);
        // The size stays readable after the refusal.
        EXPECT_EQ(reader.size().width, 32767);
    }
}

}  // namespace
}  // namespace skn
