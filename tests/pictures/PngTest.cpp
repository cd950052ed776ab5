/*
 * Checks PNG reading against files whose pixels are known beforehand, and PNG writing by decoding
 * what was written. The recipe cases build their files byte by byte: PlainRows makes the raw
 * samples, MakePng filters, compresses and wraps them in chunks, and PixelsOf turns the same
 * samples into the expected image. Both sides agree because PlainRows restarts its generator from
 * a fixed seed at each call, so nothing has to be passed between them. The encoder tests use
 * seeded noise and a flat picture instead, which separate data that does not shrink from data that
 * does.
 */
#include "pictures/Png.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "pictures/PictureSize.h"
#include "tests/support/PngKinds.h"

namespace skn {
namespace {

// Every kind of PNG reads as its samples say, whatever the depth, palette, interlacing or
// transparency; gamma and background chunks change no pixel.
class PngKinds : public ::testing::TestWithParam<test::PngKind> {};

TEST_P(PngKinds, ReadAsTheirSamplesSay) {
    const ByteBuffer png = test::WriteKindPng(GetParam());
    // An empty buffer stops the test here, so that a missing input is not mistaken for a decoding
    // failure.
    ASSERT_FALSE(png.empty());
    const Result<Image> read = DecodePng(png);
    ASSERT_TRUE(read.ok()) << read.status().message();
    EXPECT_EQ(read.value(), test::ExpectedKindImage(GetParam()));
}

// The suffix is the kind's own name, which must therefore be unique and hold only letters, digits
// or underscores, as GoogleTest requires of parameter names.
INSTANTIATE_TEST_SUITE_P(All, PngKinds, ::testing::ValuesIn(test::AllPngKinds()),
                         [](const auto& info) { return std::string(info.param.name); });

// Appends the value high byte first, the order PNG uses for sizes, lengths and CRCs: 0x00040006
// becomes 00 04 00 06.
void Put32(ByteBuffer& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void Chunk(ByteBuffer& out, const std::string& type, const ByteBuffer& data, bool goodCrc = true) {
    // The length counts the data alone, while the CRC below covers the type and the data but not
    // the length.
    Put32(out, static_cast<std::uint32_t>(data.size()));
    ByteBuffer typed(type.begin(), type.end());
    typed.insert(typed.end(), data.begin(), data.end());
    out.insert(out.end(), typed.begin(), typed.end());
    const auto crc =
        static_cast<std::uint32_t>(crc32(0, typed.data(), static_cast<uInt>(typed.size())));
    // Flipping one bit makes the stored CRC wrong whatever the data is, and leaves the rest of the
    // chunk intact.
    Put32(out, goodCrc ? crc : crc ^ 1);
}

// What a PNG to test is made of, by hand rather than by a library, so that it can be wrong in
// every way; the defaults give a plain 5 x 4 RGBA picture.
struct PngRecipe {
    std::uint32_t width = 5;
    std::uint32_t height = 4;
    std::uint8_t colour = 6;  // 2 RGB, 6 RGBA
    // The filter of row y is filters[y % size]; 5 is no filter type.
    std::vector<std::uint8_t> filters = {0};
    std::string chunkBeforeData;  // an extra chunk of 3 bytes before the IDATs
    bool badChunkCrc = false;     // in that chunk
    std::string chunkAmidData;    // an extra chunk between two IDATs
    bool badCrc = false;          // in the IDAT
    // Taken off before the stream is put into chunks, so the chunk lengths and CRCs still match
    // what is left. A cut of 3 falls within the four checksum bytes that end a zlib stream. It
    // must not exceed the stream's length.
    std::size_t cutStream = 0;    // bytes cut off the stream's end
    bool bytesAfterStream = false;
    std::size_t extraRows = 0;      // rows beyond the height in the stream
    // Taken off after the last chunk is written. A cut of 20 removes the 12 bytes of IEND, then
    // the CRC and the last 4 data bytes of the second IDAT.
    std::size_t cutFile = 0;        // bytes cut off the file's end
    // The rows in the stream keep the real width and height, so the header then promises more
    // pixels than there are.
    std::uint32_t claimedSide = 0;  // when not 0, the header's width and height
    std::uint32_t claimedData = 0;  // when not 0, the second IDAT's length field
};

// Returns whichever neighbour is nearest to a + b - c; ties go to a, then b, and a decoder must
// break them the same way. With a = 40, b = 80, c = 40 the estimate is 80, so b is chosen.
int PaethOf(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

std::vector<ByteBuffer> PlainRows(const PngRecipe& r) {
    const std::size_t channels = r.colour == 6 ? 4 : 3;
    // The fixed seed makes each call with the same recipe return the same rows; MakePng and
    // PixelsOf depend on that to describe one picture.
    std::mt19937 random(7);
    std::vector<ByteBuffer> plain(r.height + r.extraRows, ByteBuffer(r.width * channels));
    for (ByteBuffer& row : plain) {
        // Samples are multiples of 40 from 0 to 240, so equal neighbours occur as well as steps
        // large enough to make the filtered differences wrap.
        for (std::uint8_t& b : row) b = static_cast<std::uint8_t>(random() % 7 * 40);
    }
    return plain;
}

// The pixels the recipe's rows hold.
Image PixelsOf(const PngRecipe& r) {
    const std::vector<ByteBuffer> plain = PlainRows(r);
    Image image(static_cast<int>(r.width), static_cast<int>(r.height));
    const bool alpha = r.colour == 6;
    for (std::uint32_t y = 0; y < r.height; ++y) {
        for (std::uint32_t x = 0; x < r.width; ++x) {
            const std::uint8_t* p = plain[y].data() + x * (alpha ? 4 : 3);
            // RGB rows carry no opacity, so the expected pixel is opaque.
            image.SetPixel(static_cast<int>(x), static_cast<int>(y),
                           {p[0], p[1], p[2], alpha ? p[3] : std::uint8_t{255}});
        }
    }
    return image;
}

// An array of characters rather than a string literal, which would add a zero byte to the pattern
// searched for.
constexpr std::uint8_t kIdat[] = {'I', 'D', 'A', 'T'};

// The PNG of the recipe, filtered as the recipe says.
ByteBuffer MakePng(const PngRecipe& r) {
    const std::size_t bpp = r.colour == 6 ? 4 : 3;
    const std::vector<ByteBuffer> plain = PlainRows(r);
    ByteBuffer filtered;
    for (std::size_t y = 0; y < plain.size(); ++y) {
        // The list repeats down the picture and must not be empty, because its size is the
        // divisor. The type is written ahead of its row even when it is not a valid one.
        const std::uint8_t type = r.filters[y % r.filters.size()];
        filtered.push_back(type);
        for (std::size_t x = 0; x < plain[y].size(); ++x) {
            // The neighbours are the same channel of the pixel to the left, above, and above left,
            // taken from the unfiltered rows because a decoder has already restored those. Outside
            // the picture they count as 0.
            const int a = x >= bpp ? plain[y][x - bpp] : 0;
            const int b = y > 0 ? plain[y - 1][x] : 0;
            const int c = x >= bpp && y > 0 ? plain[y - 1][x - bpp] : 0;
            // Type 5 gets predictor 0 like type 0, so the type byte is the only thing wrong with
            // such a row.
            const int predictor = type == 1   ? a
                                  : type == 2 ? b
                                  : type == 3 ? (a + b) / 2
                                  : type == 4 ? PaethOf(a, b, c)
                                              : 0;
            // The difference is kept modulo 256: 40 - 80 gives 216, and the decoder's 216 + 80 =
            // 296 wraps back to 40.
            filtered.push_back(static_cast<std::uint8_t>(plain[y][x] - predictor));
        }
    }
    // On entry to compress, length is the room available; on return it is the size used, which the
    // resize below relies on.
    uLongf length = compressBound(static_cast<uLong>(filtered.size()));
    ByteBuffer stream(length);
    compress(stream.data(), &length, filtered.data(), static_cast<uLong>(filtered.size()));
    stream.resize(length - r.cutStream);
    if (r.bytesAfterStream) stream.push_back(0);

    ByteBuffer png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    ByteBuffer header;
    Put32(header, r.claimedSide ? r.claimedSide : r.width);
    Put32(header, r.claimedSide ? r.claimedSide : r.height);
    // Eight bits per sample and the colour type, followed by zeros for the compression method, the
    // filter method and no interlacing.
    header.insert(header.end(), {8, r.colour, 0, 0, 0});
    Chunk(png, "IHDR", header);
    if (!r.chunkBeforeData.empty()) Chunk(png, r.chunkBeforeData, {1, 2, 3}, !r.badChunkCrc);
    // Splitting the stream over two IDAT chunks means a reader has to join them to decompress it.
    const std::size_t half = stream.size() / 2;
    Chunk(png, "IDAT", ByteBuffer(stream.begin(), stream.begin() + half));
    if (!r.chunkAmidData.empty()) Chunk(png, r.chunkAmidData, {1, 2, 3});
    Chunk(png, "IDAT", ByteBuffer(stream.begin() + half, stream.end()), !r.badCrc);
    Chunk(png, "IEND", {});
    png.resize(png.size() - r.cutFile);
    if (r.claimedData != 0) {
        // The signature takes 8 bytes and IHDR 25, so the first IDAT's type lies at bytes 37 to
        // 40. Starting at 40 misses it and finds the second, provided no extra chunk comes before
        // the data. The length field is the four bytes ahead of the type.
        const auto second = std::search(png.begin() + 40, png.end(), kIdat, kIdat + 4);
        for (int i = 0; i < 4; ++i)
            second[i - 4] = static_cast<std::uint8_t>(r.claimedData >> (24 - 8 * i));
    }
    return png;
}

// Applies the change to a default recipe, so that a table row can state its differences in place.
PngRecipe Changed(const std::function<void(PngRecipe&)>& change) {
    PngRecipe recipe;
    change(recipe);
    return recipe;
}

struct RecipeCase {
    std::string name;
    PngRecipe recipe;
    ErrorCode code;     // Ok: the recipe's pixels come back
    std::string cause;  // the message, for a failure
};

void PrintTo(const RecipeCase& c, std::ostream* os) { *os << c.name; }

class PngRecipes : public ::testing::TestWithParam<RecipeCase> {};

// Every filter and the chunks the library passes over give the pixels; every fault is refused
// in the library's words, and nothing reaches the terminal.
TEST_P(PngRecipes, ReadOrRefusedInTheLibrarysWords) {
    const RecipeCase& c = GetParam();
    const ByteBuffer png = MakePng(c.recipe);
    ::testing::internal::CaptureStderr();
    ::testing::internal::CaptureStdout();
    // Only the decoding runs under capture. Fetching the text ends each capture, so messages from
    // the later checks are printed as usual.
    const Result<Image> read = DecodePng(png);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(read.status().code(), c.code) << read.status().message();
    EXPECT_TRUE(read.status().subject().empty()) << "the caller names the file";
    // The branch follows what happened, not what was expected; the code check above already
    // reports a result of the wrong kind.
    if (read) {
        EXPECT_EQ(read.value(), PixelsOf(c.recipe));
    } else {
        EXPECT_EQ(read.status().message(), c.cause);
    }
}

PngRecipe Rows(std::uint8_t colour, std::vector<std::uint8_t> filters) {
    PngRecipe recipe;
    recipe.colour = colour;
    recipe.filters = std::move(filters);
    return recipe;
}

// PNG marks a chunk as ancillary by a lower-case first letter, which is why an unknown "abCd" is
// passed over and an unknown "ABCD" is refused.
PngRecipe With(PngRecipe recipe, const std::string& before) {
    recipe.chunkBeforeData = before;
    return recipe;
}

constexpr ErrorCode kOk = ErrorCode::Ok;
constexpr ErrorCode kRead = ErrorCode::ReadFailed;

INSTANTIATE_TEST_SUITE_P(
    Recipes, PngRecipes,
    ::testing::Values(
        RecipeCase{"RgbNone", Rows(2, {0}), kOk, ""}, RecipeCase{"RgbSub", Rows(2, {1}), kOk, ""},
        RecipeCase{"RgbUp", Rows(2, {2}), kOk, ""}, RecipeCase{"RgbAverage", Rows(2, {3}), kOk, ""},
        RecipeCase{"RgbPaeth", Rows(2, {4}), kOk, ""},
        RecipeCase{"RgbMixed", Rows(2, {4, 3, 0, 1, 2}), kOk, ""},
        RecipeCase{"RgbaMixed", Rows(6, {2, 4, 1, 3, 0}), kOk, ""},
        RecipeCase{"TextChunk", With(Rows(2, {4}), "tEXt"), kOk, ""},
        RecipeCase{"InternationalTextChunk", With(Rows(2, {3}), "iTXt"), kOk, ""},
        RecipeCase{"ColourProfileChunk", With(Rows(6, {2}), "iCCP"), kOk, ""},
        RecipeCase{"PixelSizeChunk", With(Rows(6, {1}), "pHYs"), kOk, ""},
        RecipeCase{"UnknownAncillaryChunk", With(Rows(2, {0}), "abCd"), kOk, ""},
        RecipeCase{"AncillaryChunkWithABadCrc", Changed([](PngRecipe& r) {
                       // A wrong CRC here costs only the ancillary chunk, whereas in an IDAT it
                       // fails the whole picture.
                       r.chunkBeforeData = "tEXt";
                       r.badChunkCrc = true;
                   }),
                   kOk, ""},
        RecipeCase{"UnknownCriticalChunk", With(Rows(2, {0}), "ABCD"), kRead,
                   "cannot read the image: ABCD: unhandled critical chunk"},
        RecipeCase{"BadCrc", Changed([](PngRecipe& r) { r.badCrc = true; }), kRead,
                   "cannot read the image: IDAT: CRC error"},
        RecipeCase{"CutStream", Changed([](PngRecipe& r) { r.cutStream = 3; }), kRead,
                   "cannot read the image: Not enough image data"},
        RecipeCase{"CutFile", Changed([](PngRecipe& r) { r.cutFile = 20; }), kRead,
                   "cannot read the image: the file ends early"},
        RecipeCase{"UnknownFilter", Rows(2, {5}), kRead,
                   "cannot read the image: bad adaptive filter value"},
        RecipeCase{"NoPixels", Changed([](PngRecipe& r) { r.width = 0; }), kRead,
                   "cannot read the image: Invalid IHDR data"},
        RecipeCase{"BeyondTheDrawingLimits", Changed([](PngRecipe& r) {
                       // The stream really holds all 20000 pixels, so the drawing limits are the
                       // only ground for refusal. The expected message comes from CheckDrawingSize
                       // itself and so follows its wording.
                       r.width = 20000;
                       r.height = 1;
                   }),
                   ErrorCode::TooLarge, CheckDrawingSize({20000, 1}).message()},
        // Refused before the pixels take memory.
        RecipeCase{"LargerThanItsDataCanFill", Changed([](PngRecipe& r) { r.claimedSide = 8000; }),
                   kRead, "cannot read the image: Not enough image data"},
        // The data counts as what the file holds, not as what a length field claims.
        RecipeCase{"DataLongerThanTheFile", Changed([](PngRecipe& r) {
                       // An RGBA picture of 8000 x 8000 needs 256,008,000 filtered bytes. Deflate
                       // shrinks data about 1032 to 1 at best, so some 248,000 compressed bytes
                       // could suffice, and the claimed 262,150 would pass if it were believed.
                       r.claimedSide = 8000;
                       r.claimedData = 0x00040006;
                   }),
                   kRead, "cannot read the image: Not enough image data"}),
    [](const auto& info) { return info.param.name; });

TEST(DecodePng, RefusesBytesThatAreNoPngInTheLibrarysWords) {
    EXPECT_FALSE(IsPngBytes(ByteBuffer{'B', 'M', 0, 0}));
    EXPECT_FALSE(IsPngBytes(ByteBuffer{}));
    // The second input is longer than the eight-byte signature, so it is refused for its content
    // and not for its length.
    for (const ByteBuffer& bytes : {ByteBuffer{}, ByteBuffer{'B', 'M', 0, 0, 0, 0, 0, 0, 0}}) {
        const Result<Image> read = DecodePng(bytes);
        EXPECT_EQ(read.status().code(), kRead);
    }
}

Image Noise(int width, int height, unsigned seed) {
    // A generator seeded per call, with the four samples drawn in list order, gives the same
    // picture for the same arguments. Opacity is random too.
    std::mt19937 noise(seed);
    Image image(width, height);
    for (Rgba& pixel : image.pixels()) {
        pixel = {static_cast<std::uint8_t>(noise()), static_cast<std::uint8_t>(noise()),
                 static_cast<std::uint8_t>(noise()), static_cast<std::uint8_t>(noise())};
    }
    return image;
}

struct WriteCase {
    const char* name;
    bool withAlpha;
    PngEffort effort;
};

class PngWrite : public ::testing::TestWithParam<WriteCase> {};

// What the writer makes reads back as the image, RGB ones opaque; the fast effort too.
TEST_P(PngWrite, ReadsBackAsTheImage) {
    const WriteCase& c = GetParam();
    const Image image = Noise(37, 11, 3);
    const Result<ByteBuffer> png = EncodePng(image, c.withAlpha, c.effort);
    ASSERT_TRUE(png.ok()) << png.status().message();
    EXPECT_TRUE(IsPngBytes(png.value()));
    Image expected = image;
    // Without an alpha channel the random opacities are not stored, so the expected image has to
    // be made opaque before comparing.
    if (!c.withAlpha) {
        for (Rgba& pixel : expected.pixels()) pixel.alpha = 255;
    }
    const Result<Image> back = DecodePng(png.value());
    ASSERT_TRUE(back.ok()) << back.status().message();
    EXPECT_EQ(back.value(), expected);
    ByteBuffer cut = png.value();
    cut.resize(cut.size() / 2);
    EXPECT_FALSE(DecodePng(cut).ok());
}

INSTANTIATE_TEST_SUITE_P(Kinds, PngWrite,
                         ::testing::Values(WriteCase{"Rgb", false, PngEffort::Small},
                                           WriteCase{"Rgba", true, PngEffort::Small},
                                           WriteCase{"RgbFast", false, PngEffort::Fast},
                                           WriteCase{"RgbaFast", true, PngEffort::Fast}),
                         [](const auto& info) { return std::string(info.param.name); });

struct FastCase {
    const char* name;
    bool withAlpha;
    bool noisy;
};

class FastPng : public ::testing::TestWithParam<FastCase> {};

// Rows wide enough to be packed: a noisy picture is stored, a flat one packed, and either
// reads back as the image.
TEST_P(FastPng, ReadsBackStoredOrPacked) {
    const FastCase& c = GetParam();
    Image image = Noise(300, 40, 5);
    if (!c.noisy) {
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                // Each row has just two colours, one per half, with the row number as green, so
                // rows repeat within themselves yet differ from one another.
                const auto shade = static_cast<std::uint8_t>(x < 150 ? 40 : 200);
                image.SetPixel(x, y, {shade, static_cast<std::uint8_t>(y), 9, 255});
            }
        }
    }
    // The source itself is made opaque, so the decoded picture can be compared with it directly.
    if (!c.withAlpha) {
        for (Rgba& pixel : image.pixels()) pixel.alpha = 255;
    }
    const Result<ByteBuffer> png = EncodePng(image, c.withAlpha, PngEffort::Fast);
    ASSERT_TRUE(png.ok()) << png.status().message();
    const std::size_t raw = image.pixels().size() * (c.withAlpha ? 4 : 3);
    if (c.noisy) {
        // Stored noise takes its raw size plus a filter byte per row and the chunk framing: more
        // than 36,000 bytes for RGB or 48,000 for RGBA.
        EXPECT_GT(png.value().size(), raw);
    } else {
        // For the flat picture the bound is 9,000 bytes for RGB and 12,000 for RGBA, which storing
        // the rows could not meet.
        EXPECT_LT(png.value().size(), raw / 4);
    }
    const Result<Image> back = DecodePng(png.value());
    ASSERT_TRUE(back.ok()) << back.status().message();
    EXPECT_EQ(back.value(), image);
}

INSTANTIATE_TEST_SUITE_P(Pictures, FastPng,
                         ::testing::Values(FastCase{"NoisyRgb", false, true},
                                           FastCase{"NoisyRgba", true, true},
                                           FastCase{"FlatRgb", false, false},
                                           FastCase{"FlatRgba", true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(EncodePng, RefusesAnImageWithoutPixels) {
    // Only the width is 0: one empty side is enough for a refusal, and the message gives both.
    const Result<ByteBuffer> png = EncodePng(Image(0, 3), false);
    EXPECT_EQ(png.status().code(), ErrorCode::BadPicture);
    EXPECT_EQ(png.status().message(), "a picture of 0 x 3 pixels is empty; a PNG cannot hold it");
}

}  // namespace
}  // namespace skn
