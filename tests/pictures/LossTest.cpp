#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "pictures/Conversion.h"
#include "pictures/Loss.h"
#include "pictures/PictureViews.h"
#include "tests/support/RandomPictures.h"

namespace skn {
namespace {

// The list replaces the whole pixel buffer, so it must hold exactly width x height pixels.
Image Of(int width, int height, const std::vector<Rgba>& pixels) {
    Image image(width, height);
    image.pixels() = pixels;
    return image;
}

TEST(MeasureLoss, CountsChangesOverTheVisiblePixels) {
    const Image source =
        Of(2, 2, {{10, 20, 30, 255}, {0, 0, 0, 0}, {100, 100, 100, 128}, {50, 50, 50, 255}});
    // Unchanged; transparent in both (its colour is not shown); opacity down 8; red up 3.
    const Image result =
        Of(2, 2, {{10, 20, 30, 255}, {9, 9, 9, 0}, {100, 100, 100, 120}, {53, 50, 50, 255}});

    // For the mean error, colours are weighted by opacity: 100 x (128 - 120) / 255 is the 800/255
    // below. The sum of about 102.5 over 12 gives 8.54.
    const Loss loss = MeasureLoss(source, result);

    EXPECT_EQ(loss.pixels, 4u);
    EXPECT_EQ(loss.pixelsChanged, 2u);
    EXPECT_EQ(loss.largestChannelError, 3);
    EXPECT_EQ(loss.largestOpacityError, 8);
    // Three visible pixels, four channels: (3 x (800/255)^2 + 64 + 9) / 12 is the MSE.
    EXPECT_NEAR(loss.psnr, 38.8142, 1e-4);
    EXPECT_FALSE(loss.exact());
    EXPECT_EQ(DescribeLoss(loss),
              "2 of 4 pixels changed, largest channel error 3, largest opacity error 8, "
              "PSNR 38.81 dB");
}

TEST(MeasureLoss, SameVisiblePixelsAreExact) {
    const Image source = Of(2, 1, {{1, 2, 3, 0}, {4, 5, 6, 7}});
    const Image result = Of(2, 1, {{0, 0, 0, 0}, {4, 5, 6, 7}});
    const Loss loss = MeasureLoss(source, result);
    EXPECT_TRUE(loss.exact());
    // With no error the mean square is zero and the ratio infinite, which DescribeLoss reports as
    // "exact" and not as a number.
    EXPECT_TRUE(std::isinf(loss.psnr));
    EXPECT_EQ(DescribeLoss(loss), "exact");
}

TEST(MeasureLoss, ColourOfAPixelThatBecameTransparentIsNoChannelError) {
    // The pixel is visible in the source, so it counts as changed and keeps the ratio finite.
    const Loss loss = MeasureLoss(Of(1, 1, {{200, 0, 0, 3}}), Of(1, 1, {{0, 0, 0, 0}}));
    EXPECT_EQ(loss.pixelsChanged, 1u);
    EXPECT_EQ(loss.largestChannelError, 0);
    EXPECT_EQ(loss.largestOpacityError, 3);
    EXPECT_TRUE(std::isfinite(loss.psnr));
}

TEST(MeasureLoss, OpacityAloneCountsEvenOnBlack) {
    const Loss loss = MeasureLoss(Of(1, 1, {{0, 0, 0, 100}}), Of(1, 1, {{0, 0, 0, 96}}));
    EXPECT_EQ(loss.pixelsChanged, 1u);
    EXPECT_EQ(loss.largestOpacityError, 4);
    // 16 / 4 = 4 for the MSE.
    EXPECT_NEAR(loss.psnr, 10 * std::log10(255.0 * 255.0 / 4.0), 1e-9);
}

// Pixels of different sizes cannot be paired, so the worst values are reported. The count of 4 is
// that of the source, not the 3 of the result.
TEST(MeasureLoss, DifferentSizesChangeEverything) {
    const Loss loss = MeasureLoss(Image(2, 2), Image(3, 1));
    EXPECT_EQ(loss.pixelsChanged, 4u);
    EXPECT_EQ(loss.largestChannelError, 255);
    EXPECT_EQ(loss.largestOpacityError, 255);
    EXPECT_EQ(loss.psnr, 0);
}

TEST(ConvertImage, MeasuresFromTheSourceToTheDecodedResult) {
    // 5 becomes 0 in B15; 248 at opacity 8 is exact in TGF.
    const Image source = Of(2, 1, {{5, 11, 255, 255}, {248, 248, 248, 8}});
    const Result<Conversion> b15 = ConvertImage(source, PictureFormat::B15);
    ASSERT_TRUE(b15.ok());
    EXPECT_EQ(b15.value().result.Pixel(0, 0), (Rgba{0, 11, 255, 255}));
    // B15 has no opacity: its picture is measured against the source over the matte, where
    // the faint pixel is 240, shown as 243.
    EXPECT_EQ(b15.value().loss.pixelsChanged, 2u);
    EXPECT_EQ(b15.value().loss.largestChannelError, 5);
    EXPECT_EQ(b15.value().loss.largestOpacityError, 0);
    EXPECT_EQ(b15.value().result.Pixel(1, 0), (Rgba{243, 243, 243, 255}));

    const Image exact = Of(2, 1, {{0, 8, 248, 255}, {248, 248, 248, 8}});
    const Result<Conversion> tgf = ConvertImage(exact, PictureFormat::Tgf);
    ASSERT_TRUE(tgf.ok());
    EXPECT_TRUE(tgf.value().loss.exact());
    EXPECT_EQ(tgf.value().result, exact);
    EXPECT_EQ(TgfView(tgf.value().bytes).value(), exact);
}

// A B15 made from an image whose hidden colours are far from what shows: the picture is
// within the rounding of its levels of the image over the matte, and so are the figures.
TEST(ConvertImage, MeasuresAnOpaqueFormatOverItsMatte) {
    const Image source = Of(3, 1, {{255, 0, 0, 0}, {0, 0, 255, 128}, {12, 200, 77, 255}});
    for (const Rgb matte : {kDefaultMatte, Rgb{0, 0, 0}, Rgb{255, 255, 255}}) {
        EncodeOptions options;
        options.matte = matte;
        const Result<Conversion> b15 = ConvertImage(source, PictureFormat::B15, options);
        ASSERT_TRUE(b15.ok());
        const Loss expected = MeasureLoss(OverMatte(source, matte), b15.value().result);
        EXPECT_EQ(b15.value().loss.largestChannelError, expected.largestChannelError);
        EXPECT_EQ(b15.value().loss.pixelsChanged, expected.pixelsChanged);
        EXPECT_LE(b15.value().loss.largestChannelError, 5);
        EXPECT_EQ(b15.value().loss.largestOpacityError, 0);
        EXPECT_GT(b15.value().loss.psnr, 35.0);
    }
    // Over the default matte the transparent pixel is the matte itself, 240 -> 243.
    EXPECT_EQ(OverMatte(source, kDefaultMatte).Pixel(0, 0), (Rgba{240, 240, 240, 255}));
    EXPECT_EQ(OverMatte(source, kDefaultMatte).Pixel(1, 0), (Rgba{120, 120, 248, 255}));
}

TEST(ConvertImage, PassesOnTheEncodersRefusal) {
    EXPECT_EQ(ConvertImage(Image(0, 1), PictureFormat::Tgf).status().code(),
              ErrorCode::FormatLimit);
}

TEST(FormatFor, ChoosesTgfForAnyPixelLessThanOpaque) {
    EXPECT_EQ(FormatFor(Image(3, 3, {1, 2, 3, 255})), PictureFormat::B15);
    Image image(3, 3, {1, 2, 3, 255});
    // One pixel at 254 is enough, although TGF itself would round 254 to opaque: the choice looks
    // at the source.
    image.SetPixel(2, 2, {1, 2, 3, 254});
    EXPECT_EQ(FormatFor(image), PictureFormat::Tgf);
    // An empty image has no such pixel and gets B15, the format that can hold it.
    EXPECT_EQ(FormatFor(Image(0, 3)), PictureFormat::B15);
}

TEST(ConvertImage, RandomConversionsAreExactJustWhenNothingChanged) {
    std::mt19937 random(3);
    for (int round = 0; round < 30; ++round) {
        const Image image = test::RandomImage(random, 9, 7);
        for (const PictureFormat format : {PictureFormat::B15, PictureFormat::Tgf}) {
            const Result<Conversion> done = ConvertImage(image, format);
            ASSERT_TRUE(done.ok());
            const Loss& loss = done.value().loss;
            EXPECT_EQ(loss.exact(), std::isinf(loss.psnr));
            EXPECT_LE(loss.pixelsChanged, loss.pixels);
            // Converting the result again loses nothing more.
            EXPECT_TRUE(ConvertImage(done.value().result, format).value().loss.exact());
        }
    }
}

}  // namespace
}  // namespace skn
