#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>
#include <random>
#include <string>

#include "imaging/QtImageFileCodec.h"
#include "imaging/QtImages.h"
#include "tests/support/PngKinds.h"
#include "tests/support/QtImages.h"

namespace skn {
namespace {

Image Noise(int width, int height, unsigned seed, bool flat) {
    std::mt19937 noise(seed);
    Image image(width, height);
    for (std::size_t i = 0; i < image.pixels().size(); ++i) {
        // Flat runs as well as noise, so that every filter has rows to win.
        const unsigned v = flat ? static_cast<unsigned>(i / 7 % 5 * 50) : noise();
        image.pixels()[i] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                             static_cast<std::uint8_t>(v >> 16),
                             static_cast<std::uint8_t>(flat ? 255 - v : v >> 24)};
    }
    return image;
}

struct ByteCase {
    const char* name;
    bool withAlpha;
    bool flat;
};

class QtWrittenBytes : public ::testing::TestWithParam<ByteCase> {};

// The PNGs written now are byte for byte those Qt's writer made before, for export, render
// and thumbnail alike.
TEST_P(QtWrittenBytes, AreWhatThePngLibraryWrites) {
    const ByteCase& c = GetParam();
    const Image image = Noise(61, 23, 5, c.flat);
    QImage qt = ToQImage(image, c.withAlpha);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(QImageWriter(&buffer, "png").write(qt));

    const Result<ByteBuffer> png = ImageFiles().EncodePng(image, c.withAlpha);
    ASSERT_TRUE(png.ok()) << png.status().message();
    EXPECT_EQ(png.value(), ByteBuffer(bytes.begin(), bytes.end()));
}

INSTANTIATE_TEST_SUITE_P(Kinds, QtWrittenBytes,
                         ::testing::Values(ByteCase{"RgbNoise", false, false},
                                           ByteCase{"RgbaNoise", true, false},
                                           ByteCase{"RgbFlat", false, true},
                                           ByteCase{"RgbaFlat", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The colour a transparent pixel hides, which no format keeps, as 0.
Image Shown(Image image) {
    for (Rgba& pixel : image.pixels()) {
        if (pixel.alpha == 0) pixel = {};
    }
    return image;
}

class QtReadKinds : public ::testing::TestWithParam<test::PngKind> {};

// The PNG library reads every kind as Qt's reader did, except the 16-bit RGB files with a
// tRNS colour, whose pixels Qt's reader scrambled. (Qt drops the colour under a grey key.)
TEST_P(QtReadKinds, AsQtReadThemWhereQtWasRight) {
    const test::PngKind& kind = GetParam();
    const ByteBuffer png = test::WriteKindPng(kind);
    const Result<Image> read = ImageFiles().DecodeImage(png);
    ASSERT_TRUE(read.ok()) << read.status().message();
    EXPECT_EQ(read.value(), test::ExpectedKindImage(kind));
    if (kind.transparency && kind.depth == 16 && kind.colour == PNG_COLOR_TYPE_RGB) return;
    const QImage qt = QImage::fromData(png.data(), static_cast<int>(png.size()), "PNG");
    ASSERT_FALSE(qt.isNull());
    EXPECT_EQ(Shown(read.value()), Shown(test::FromQt(qt)));
}

INSTANTIATE_TEST_SUITE_P(All, QtReadKinds, ::testing::ValuesIn(test::AllPngKinds()),
                         [](const auto& info) { return std::string(info.param.name); });

// Formats other than PNG still come through Qt's reader.
TEST(QtImageFileCodec, ReadsOtherFormatsThroughQt) {
    const Image image = Noise(9, 4, 2, false);
    Image opaque = image;
    for (Rgba& pixel : opaque.pixels()) pixel.alpha = 255;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(test::ToQt(opaque).save(&buffer, "BMP"));
    const Result<Image> read =
        ImageFiles().DecodeImageAs(ByteBuffer(bytes.begin(), bytes.end()), "bmp");
    ASSERT_TRUE(read.ok()) << read.status().message();
    EXPECT_EQ(read.value(), opaque);
}

}  // namespace
}  // namespace skn
