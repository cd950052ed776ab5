#include "imaging/QtImages.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QString>
#include <string>

#include "tests/support/PackageBuilder.h"
#include "tests/support/QtImages.h"

namespace skn {
namespace {

// Whatever stands at an image path: the image, or a refusal in the words that inserting a
// file uses (the caller naming the file), never a wait on a FIFO whose other end nothing opens.
struct ImageCase {
    const char* name;
    test::SpecialFile kind;
    const char* file;
    const char* writeAs;  // a format for Regular: the image written so; nullptr for text
    ErrorCode code;
    const char* cause;  // after "PATH: "
};

void PrintTo(const ImageCase& c, std::ostream* os) { *os << c.name; }

class ImageFile : public ::testing::TestWithParam<ImageCase> {};

Image Sample() {
    Image image(2, 1);
    image.pixels() = {{255, 0, 0, 255}, {0, 0, 255, 128}};
    return image;
}

TEST_P(ImageFile, IsReadOrRefusedNamingTheCause) {
    const ImageCase& c = GetParam();
    test::TempDir dir;
    const std::string path = test::MakeSpecialFile(dir, c.kind, c.file);
    if (c.writeAs) {
        ASSERT_TRUE(test::ToQt(Sample()).save(QString::fromStdString(path), c.writeAs));
    }
    const test::HangGuard guard;

    const Result<Image> read = ReadImageFile(path);

    EXPECT_EQ(read.status().code(), c.code);
    EXPECT_TRUE(read.status().subject().empty()) << "the caller names the file";
    if (read) {
        EXPECT_EQ(read.value(), Sample());
    } else {
        EXPECT_EQ(read.status().Within(path).message(), path + ": " + c.cause);
    }
    EXPECT_EQ(IsImageFile(path), read.ok()) << "Replace's choice agrees with the reading";
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ImageFile,
    ::testing::Values(
        ImageCase{"Png", test::SpecialFile::Regular, "in.png", "PNG", ErrorCode::Ok, ""},
        ImageCase{"PngNamedLikeAnotherFormat", test::SpecialFile::Regular, "in.gif", "PNG",
                  ErrorCode::Ok, ""},
        ImageCase{"NotAnImage", test::SpecialFile::Regular, "in.png", nullptr,
                  ErrorCode::ReadFailed, "cannot read the image: Unsupported image format"},
        ImageCase{"Fifo", test::SpecialFile::Fifo, "in.png", nullptr, ErrorCode::NotAFile,
                  "is not a regular file"},
        ImageCase{"Device", test::SpecialFile::Device, "in.png", nullptr, ErrorCode::NotAFile,
                  "is not a regular file"},
        ImageCase{"Folder", test::SpecialFile::Folder, "in.png", nullptr, ErrorCode::NotAFile,
                  "is a folder, not a file"},
        ImageCase{"Missing", test::SpecialFile::Missing, "in.png", nullptr, ErrorCode::OpenFailed,
                  "cannot open the file: No such file or directory"}),
    [](const auto& info) { return std::string(info.param.name); });

// The hint is tried first, and the bytes decide when its reader does not take them.
TEST(DecodeImageBytes, TakesTheHintOnlyWhenItsReaderTakesTheBytes) {
    test::TempDir dir;
    const std::string path = dir.File("in.png");
    ASSERT_TRUE(test::ToQt(Sample()).save(QString::fromStdString(path), "PNG"));
    const ByteBuffer png = test::ReadFile(path);

    for (const char* hint : {"", "png", "PNG", "gif", "bmp", "nosuchformat"}) {
        const Result<Image> decoded = DecodeImageBytes(png, hint);
        ASSERT_TRUE(decoded.ok()) << hint << ": " << decoded.status().message();
        EXPECT_EQ(decoded.value(), Sample()) << hint;
    }
}

}  // namespace
}  // namespace skn
