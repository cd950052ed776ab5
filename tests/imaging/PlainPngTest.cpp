/*
 * Builds PNGs from recipes and checks ReadPlainPng on them, with QtImageFileCodec as the
 * reference. Pictures of the plain kinds must give the same image from both readers; for the rest
 * ReadPlainPng must return nothing. MakePng does the work between: it filters rows of noise,
 * compresses them, and writes the stream as two IDAT chunks, with the recipe's deviations applied
 * on the way. A last test reads PNGs that the codec itself has written.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "imaging/QtImageFileCodec.h"
#include "pictures/PlainPng.h"

namespace skn {
namespace {

// Highest byte first, as PNG stores its numbers: 5 becomes 0, 0, 0, 5.
void Put32(ByteBuffer& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// The CRC covers the type and the data but not the length, which is why those two are joined
// first. For a bad CRC one bit is flipped, so the stored value is sure to differ.
void Chunk(ByteBuffer& out, const std::string& type, const ByteBuffer& data, bool goodCrc = true) {
    Put32(out, static_cast<std::uint32_t>(data.size()));
    ByteBuffer typed(type.begin(), type.end());
    typed.insert(typed.end(), data.begin(), data.end());
    out.insert(out.end(), typed.begin(), typed.end());
    const auto crc =
        static_cast<std::uint32_t>(crc32(0, typed.data(), static_cast<uInt>(typed.size())));
    Put32(out, goodCrc ? crc : crc ^ 1);
}

// What a PNG to test is made of; the defaults give a plain 5 x 4 RGBA picture.
struct PngRecipe {
    std::uint32_t width = 5;
    std::uint32_t height = 4;
    std::uint8_t depth = 8;
    std::uint8_t colour = 6;  // 2 RGB, 6 RGBA, 0 grey, 3 palette
    std::uint8_t interlace = 0;
    // The filter of row y is filters[y % size]; 5 is no filter type.
    std::vector<std::uint8_t> filters = {0};
    std::string chunkBeforeData;  // an extra chunk of 3 bytes before the IDATs
    std::string chunkAmidData;    // an extra chunk between two IDATs
    bool badCrc = false;          // in the IDAT
    // Must not exceed the length of the compressed stream, or the resize in MakePng would wrap to
    // a huge size.
    std::size_t cutStream = 0;    // bytes cut off the stream's end
    bool bytesAfterStream = false;
    // The header keeps the height, so 1 here with a height of 4 compresses five rows under a
    // header that says four.
    std::size_t extraRows = 0;  // rows beyond the height in the stream
};

// Picks the neighbour nearest to a + b - c; the order of the comparisons settles ties, a before b
// before c. With a = 160, b = 40 and c = 80 the estimate is 120, a and c are both 40 away, and a
// wins. Another order would filter differently from what PNG readers undo.
int PaethOf(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// The PNG of the recipe, its samples noise from a fixed seed, filtered as the recipe says.
ByteBuffer MakePng(const PngRecipe& r) {
    const std::size_t channels = r.colour == 6 ? 4 : r.colour == 2 ? 3 : 1;
    // Bytes per row without the filter byte: 5 RGBA pixels give 20 at depth 8 and 40 at depth 16.
    // A depth below 8 would come out as 0.
    const std::size_t stride = r.width * channels * (r.depth / 8);
    std::mt19937 random(7);
    const std::size_t rowCount = r.height + r.extraRows;
    std::vector<ByteBuffer> plain(rowCount, ByteBuffer(stride));
    for (ByteBuffer& row : plain) {
        // Gives multiples of 40 from 0 to 240. So few values make equal neighbours and Paeth ties
        // frequent.
        for (std::uint8_t& b : row) b = static_cast<std::uint8_t>(random() % 7 * 40);
    }
    ByteBuffer filtered;
    const std::size_t bpp = channels * (r.depth / 8);
    for (std::size_t y = 0; y < rowCount; ++y) {
        // The list must not be empty, as its size is the divisor. A list of one applies to every
        // row.
        const std::uint8_t type = r.filters[y % r.filters.size()];
        filtered.push_back(type);
        for (std::size_t x = 0; x < stride; ++x) {
            // The neighbours come from the unfiltered rows, since a reader predicts from bytes it
            // has already restored. Those left of the first pixel or above the first row count as
            // 0.
            const int a = x >= bpp ? plain[y][x - bpp] : 0;
            const int b = y > 0 ? plain[y - 1][x] : 0;
            const int c = x >= bpp && y > 0 ? plain[y - 1][x - bpp] : 0;
            const int predictor = type == 1   ? a
                                  : type == 2 ? b
                                  : type == 3 ? (a + b) / 2
                                  : type == 4 ? PaethOf(a, b, c)
                                              : 0;
            // The cast wraps modulo 256: 40 less a predictor of 80 is stored as 216, and a reader
            // adding 80 gets 40 back. Type 5 has predictor 0, so its bytes go in unchanged behind
            // an unknown type.
            filtered.push_back(static_cast<std::uint8_t>(plain[y][x] - predictor));
        }
    }
    // The bound is the most that compress may need; the call then sets length to what it used,
    // from which the cut is taken.
    uLongf length = compressBound(static_cast<uLong>(filtered.size()));
    ByteBuffer stream(length);
    compress(stream.data(), &length, filtered.data(), static_cast<uLong>(filtered.size()));
    stream.resize(length - r.cutStream);
    if (r.bytesAfterStream) stream.push_back(0);

    ByteBuffer png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    ByteBuffer header;
    Put32(header, r.width);
    Put32(header, r.height);
    header.insert(header.end(), {r.depth, r.colour, 0, 0, r.interlace});
    Chunk(png, "IHDR", header);
    if (!r.chunkBeforeData.empty()) Chunk(png, r.chunkBeforeData, {1, 2, 3});
    // Splitting the stream makes the reader join IDAT chunks even for the plainest recipe. It also
    // leaves a place for chunkAmidData.
    const std::size_t half = stream.size() / 2;
    Chunk(png, "IDAT", ByteBuffer(stream.begin(), stream.begin() + half));
    if (!r.chunkAmidData.empty()) Chunk(png, r.chunkAmidData, {1, 2, 3});
    // Only the second half can get the bad CRC, so the first has already passed its check when the
    // fault appears.
    Chunk(png, "IDAT", ByteBuffer(stream.begin() + half, stream.end()), !r.badCrc);
    Chunk(png, "IEND", {});
    return png;
}

struct PlainCase {
    std::string name;
    PngRecipe recipe;
};

class ReadsAsQtDoes : public ::testing::TestWithParam<PlainCase> {};

// Both readers get the same bytes, and the image from Qt is the expected value, so the noise is
// never compared directly.
TEST_P(ReadsAsQtDoes, SamePixels) {
    const ByteBuffer png = MakePng(GetParam().recipe);
    const std::optional<Image> plain = ReadPlainPng(png);
    ASSERT_TRUE(plain.has_value());
    const Result<Image> qt = QtImageFileCodec().DecodeImage(png);
    ASSERT_TRUE(qt.ok()) << qt.status().message();
    EXPECT_EQ(*plain, qt.value());
}

PngRecipe RgbRows(std::vector<std::uint8_t> filters) {
    PngRecipe recipe;
    recipe.colour = 2;
    recipe.filters = std::move(filters);
    return recipe;
}

PngRecipe RgbaRows(std::vector<std::uint8_t> filters) {
    PngRecipe recipe;
    recipe.filters = std::move(filters);
    return recipe;
}

// Names a chunk that MakePng puts between the header and the first IDAT. Whether the picture still
// counts as plain depends on the type: tEXt and pHYs appear in the table below, tRNS and gAMA in
// the one for refused pictures.
PngRecipe With(PngRecipe recipe, const std::string& before) {
    recipe.chunkBeforeData = before;
    return recipe;
}

INSTANTIATE_TEST_SUITE_P(
    Plain, ReadsAsQtDoes,
    ::testing::Values(PlainCase{"RgbNone", RgbRows({0})}, PlainCase{"RgbSub", RgbRows({1})},
                      PlainCase{"RgbUp", RgbRows({2})}, PlainCase{"RgbAverage", RgbRows({3})},
                      PlainCase{"RgbPaeth", RgbRows({4})},
                      PlainCase{"RgbMixed", RgbRows({4, 3, 0, 1, 2})},
                      PlainCase{"RgbaNone", RgbaRows({0})}, PlainCase{"RgbaSub", RgbaRows({1})},
                      PlainCase{"RgbaUp", RgbaRows({2})}, PlainCase{"RgbaAverage", RgbaRows({3})},
                      PlainCase{"RgbaPaeth", RgbaRows({4})},
                      PlainCase{"RgbaMixed", RgbaRows({2, 4, 1, 3, 0})},
                      PlainCase{"TextAndSizeChunks", With(RgbRows({4}), "tEXt")},
                      PlainCase{"PixelSizeChunk", With(RgbaRows({1}), "pHYs")}),
    [](const auto& info) { return info.param.name; });

class LeftToTheLibrary : public ::testing::TestWithParam<PlainCase> {};

// Reads a plain picture before and after the refused one and compares the two results. State left
// over from a stream that broke off would show in the second.
TEST_P(LeftToTheLibrary, GivesNothingAndLeavesTheNextReadAsBefore) {
    const ByteBuffer plain = MakePng(PngRecipe{});
    const std::optional<Image> before = ReadPlainPng(plain);
    ASSERT_TRUE(before.has_value());
    EXPECT_FALSE(ReadPlainPng(MakePng(GetParam().recipe)).has_value());
    // The reader keeps its inflate stream from picture to picture.
    EXPECT_EQ(ReadPlainPng(plain), before);
}

// Starts from the default recipe, so a case states just what sets it apart from a picture that is
// read.
PngRecipe Changed(const std::function<void(PngRecipe&)>& change) {
    PngRecipe recipe;
    change(recipe);
    return recipe;
}

INSTANTIATE_TEST_SUITE_P(
    Other, LeftToTheLibrary,
    ::testing::Values(
        PlainCase{"Grey", Changed([](PngRecipe& r) { r.colour = 0; })},
        PlainCase{"Palette", Changed([](PngRecipe& r) { r.colour = 3; })},
        PlainCase{"SixteenBits", Changed([](PngRecipe& r) { r.depth = 16; })},
        PlainCase{"Interlaced", Changed([](PngRecipe& r) { r.interlace = 1; })},
        PlainCase{"Transparency", With(RgbRows({0}), "tRNS")},
        PlainCase{"Gamma", With(RgbRows({0}), "gAMA")},
        PlainCase{"UnknownCritical", With(RgbRows({0}), "ABCD")},
        PlainCase{"ChunkAmidTheData", Changed([](PngRecipe& r) { r.chunkAmidData = "tEXt"; })},
        PlainCase{"BadCrc", Changed([](PngRecipe& r) { r.badCrc = true; })},
        PlainCase{"CutStream", Changed([](PngRecipe& r) { r.cutStream = 3; })},
        PlainCase{"BytesAfterTheStream", Changed([](PngRecipe& r) { r.bytesAfterStream = true; })},
        PlainCase{"MoreRowsThanTheHeight", Changed([](PngRecipe& r) { r.extraRows = 1; })},
        PlainCase{"UnknownFilter", RgbRows({5})},
        PlainCase{"NoPixels", Changed([](PngRecipe& r) { r.width = 0; })},
        PlainCase{"BeyondTheDrawingLimits", Changed([](PngRecipe& r) {
                      // One row of 20000 RGBA pixels is only 80000 bytes, and all else is as in
                      // the plain recipe, so it is the width that gets it refused.
                      r.width = 20000;
                      r.height = 1;
                  })}),
    [](const auto& info) { return info.param.name; });

TEST(PlainPng, ReadsWhatTheCodecWritesAndPassesOverOtherBytes) {
    std::mt19937 noise(3);
    Image image(37, 11);
    for (Rgba& pixel : image.pixels()) {
        // Braces evaluate from left to right, so the channels draw from the generator in a fixed
        // order.
        pixel = {static_cast<std::uint8_t>(noise()), static_cast<std::uint8_t>(noise()),
                 static_cast<std::uint8_t>(noise()), static_cast<std::uint8_t>(noise())};
    }
    const QtImageFileCodec codec;
    for (const bool alpha : {false, true}) {
        SCOPED_TRACE(alpha ? "RGBA" : "RGB");
        const Result<ByteBuffer> png = codec.EncodePng(image, alpha);
        ASSERT_TRUE(png.ok());
        const std::optional<Image> read = ReadPlainPng(png.value());
        ASSERT_TRUE(read.has_value());
        // Compared with the codec's own decoding and not with image, because the RGB form cannot
        // keep the random alpha values.
        EXPECT_EQ(*read, codec.DecodeImage(png.value()).value());
        ByteBuffer cut = png.value();
        // Half the file still has a valid start but lacks its end, so the reader must notice the
        // loss and not return the rows it has.
        cut.resize(cut.size() / 2);
        EXPECT_FALSE(ReadPlainPng(cut).has_value());
    }
    EXPECT_FALSE(ReadPlainPng(ByteBuffer{'B', 'M', 0, 0}).has_value());
    EXPECT_FALSE(ReadPlainPng(ByteBuffer{}).has_value());
}

}  // namespace
}  // namespace skn
