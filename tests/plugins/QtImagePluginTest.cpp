#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QImageReader>
#include <QJsonObject>
#include <QJsonValue>
#include <QPluginLoader>
#include <QString>

#include <filesystem>
#include <random>

#include "pictures/PictureViews.h"
#include "tests/plugins/PluginFiles.h"

namespace skn {
namespace {

namespace fs = std::filesystem;

// Qt finds the built plugin as it finds an installed one: in the imageformats folder of a
// plugin path.
void UseBuiltPlugin() {
    static const bool added = [] {
        QCoreApplication::addLibraryPath(QStringLiteral(SKN_QT_PLUGIN_PATH));
        return true;
    }();
    (void)added;
}

class QtImagePluginTest : public testing::TestWithParam<test::PluginCase> {};

// QImageReader, which picks the plugin by the file's extension, gives the pixels that the
// project's decoder gives, with transparency for TGF alone; a picture that does not decode, or
// is beyond the drawing limits, is a null image and an error.
TEST_P(QtImagePluginTest, ReadsThePixelsOfTheProjectsDecoder) {
    UseBuiltPlugin();
    const test::PluginCase& row = GetParam();
    test::ScratchFolder folder("skn-qtplugin");
    const fs::path file = folder.path() / row.fileName;
    ASSERT_TRUE(test::WriteBytes(file, row.bytes));

    QImageReader reader(QString::fromStdString(file.string()));
    const QImage got = reader.read();
    if (!row.decodes) {
        EXPECT_TRUE(got.isNull());
        return;
    }
    ASSERT_FALSE(got.isNull()) << reader.errorString().toStdString();
    EXPECT_EQ(reader.format().toStdString(), row.format == PictureFormat::B15 ? "b15" : "tgf");
    const Result<Image> want = FormatInfo(row.format).view(row.bytes);
    ASSERT_TRUE(want.ok());
    const Image& image = want.value();
    ASSERT_EQ(got.width(), image.width());
    ASSERT_EQ(got.height(), image.height());
    EXPECT_EQ(got.hasAlphaChannel(), row.format == PictureFormat::Tgf);
    int wrong = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb g = got.pixel(x, y);
            const Rgba w = image.Pixel(x, y);
            const Rgba gotPixel{
                static_cast<std::uint8_t>(qRed(g)), static_cast<std::uint8_t>(qGreen(g)),
                static_cast<std::uint8_t>(qBlue(g)), static_cast<std::uint8_t>(qAlpha(g))};
            if (!(gotPixel == w)) ++wrong;
        }
    }
    EXPECT_EQ(wrong, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, QtImagePluginTest, testing::ValuesIn(test::PluginCases()),
                         [](const auto& info) { return info.param.name; });

// The built plugin is one that this process's Qt loads: a plugin built against the other major
// version is refused for its metadata, and Qt would then quietly read nothing.
TEST(QtImagePlugin, LoadsIntoThisQt) {
    QPluginLoader loader(QStringLiteral(SKN_QT_PLUGIN_PATH "/imageformats/libqquillfire2.so"));
    EXPECT_TRUE(loader.load()) << loader.errorString().toStdString();
    EXPECT_EQ(loader.metaData().value(QStringLiteral("IID")).toString(),
              QStringLiteral(QImageIOHandlerFactoryInterface_iid));
}

// The formats are listed among those Qt reads, and the size comes from the header alone.
TEST(QtImagePlugin, ListsTheFormatsAndGivesTheSize) {
    UseBuiltPlugin();
    const QList<QByteArray> formats = QImageReader::supportedImageFormats();
    EXPECT_TRUE(formats.contains("b15"));
    EXPECT_TRUE(formats.contains("tgf"));
    EXPECT_TRUE(QImageReader::supportedMimeTypes().contains("image/x-quillfire2-tgf"));
    test::ScratchFolder folder("skn-qtplugin-size");
    std::mt19937 random(9);
    const fs::path file = folder.path() / "p.b15";
    ASSERT_TRUE(test::WriteBytes(file, test::RandomB15(random, 31, 17)));
    QImageReader reader(QString::fromStdString(file.string()));
    EXPECT_EQ(reader.size(), QSize(31, 17));
}

}  // namespace
}  // namespace skn
