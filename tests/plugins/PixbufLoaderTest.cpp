#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "pictures/PictureViews.h"
#include "tests/plugins/PluginFiles.h"

namespace skn {
namespace {

namespace fs = std::filesystem;

// The loaders as an installation registers them: a loader cache made by
// gdk-pixbuf-query-loaders from the built modules, and a MIME database (which gdk-pixbuf asks
// for a file's type) made by update-mime-database from the project's MIME types alone, so that
// nothing of the user's or the system's set-up takes part.
class LoaderEnvironment : public testing::Environment {
  public:
    void SetUp() override {
        folder_ = std::make_unique<test::ScratchFolder>("skn-pixbuf");
        const fs::path root = folder_->path();
        ASSERT_FALSE(root.empty());
        const fs::path cache = root / "loaders.cache";
        const std::string query = std::string("'") + SKN_QUERY_LOADERS +
                                  "' '" SKN_B15_LOADER "' '" SKN_TGF_LOADER "' >'" +
                                  cache.string() + "'";
        ASSERT_EQ(std::system(query.c_str()), 0) << query;
        fs::create_directories(root / "data/mime/packages");
        fs::create_directories(root / "home");
        fs::copy_file(SKN_MIME_XML, root / "data/mime/packages/types.xml");
        const std::string update =
            "update-mime-database '" + (root / "data/mime").string() + "' >/dev/null 2>&1";
        ASSERT_EQ(std::system(update.c_str()), 0) << update;
        ::setenv("GDK_PIXBUF_MODULE_FILE", cache.c_str(), 1);
        ::setenv("XDG_DATA_DIRS", (root / "data").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (root / "home").c_str(), 1);
        ::setenv("GIO_USE_VFS", "local", 1);
    }
    void TearDown() override { folder_.reset(); }

  private:
    std::unique_ptr<test::ScratchFolder> folder_;
};

const testing::Environment* const kEnvironment =
    testing::AddGlobalTestEnvironment(new LoaderEnvironment);

class PixbufLoaderTest : public testing::TestWithParam<test::PluginCase> {};

// gdk_pixbuf_new_from_file, which picks the loader by the file's MIME type, gives the pixels
// that the project's decoder gives, with an alpha channel for TGF alone; a picture that does
// not decode, or is beyond the drawing limits, is an error and no pixbuf.
TEST_P(PixbufLoaderTest, LoadsThePixelsOfTheProjectsDecoder) {
    const test::PluginCase& row = GetParam();
    test::ScratchFolder folder("skn-pixbuf-file");
    const fs::path file = folder.path() / row.fileName;
    ASSERT_TRUE(test::WriteBytes(file, row.bytes));

    GError* error = nullptr;
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(file.c_str(), &error);
    if (!row.decodes) {
        EXPECT_EQ(pixbuf, nullptr);
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->domain, GDK_PIXBUF_ERROR) << error->message;
        g_error_free(error);
        if (pixbuf) g_object_unref(pixbuf);
        return;
    }
    ASSERT_NE(pixbuf, nullptr) << (error ? error->message : "no error");
    const Result<Image> want = FormatInfo(row.format).view(row.bytes);
    ASSERT_TRUE(want.ok());
    const Image& image = want.value();
    ASSERT_EQ(gdk_pixbuf_get_width(pixbuf), image.width());
    ASSERT_EQ(gdk_pixbuf_get_height(pixbuf), image.height());
    const bool alpha = row.format == PictureFormat::Tgf;
    ASSERT_EQ(gdk_pixbuf_get_has_alpha(pixbuf), alpha);
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
    int wrong = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const guchar* p = pixels + y * stride + x * channels;
            const Rgba w = image.Pixel(x, y);
            const Rgba g{p[0], p[1], p[2], alpha ? p[3] : std::uint8_t{255}};
            if (!(g == w)) ++wrong;
        }
    }
    EXPECT_EQ(wrong, 0);
    g_object_unref(pixbuf);
}

INSTANTIATE_TEST_SUITE_P(Cases, PixbufLoaderTest, testing::ValuesIn(test::PluginCases()),
                         [](const auto& info) { return info.param.name; });

// What viewers and thumbnailers ask before the pixels: the format by name and the size from
// the header; and the scaled load that gdk-pixbuf's own thumbnailer makes.
TEST(PixbufLoader, GivesTheFormatSizeAndAScaledPicture) {
    test::ScratchFolder folder("skn-pixbuf-info");
    std::mt19937 random(7);
    const fs::path file = folder.path() / "wide.TGF";
    ASSERT_TRUE(test::WriteBytes(file, test::RandomTgf(random, 40, 10)));
    int width = 0;
    int height = 0;
    GdkPixbufFormat* format = gdk_pixbuf_get_file_info(file.c_str(), &width, &height);
    ASSERT_NE(format, nullptr);
    gchar* name = gdk_pixbuf_format_get_name(format);
    EXPECT_STREQ(name, "quillfire2-tgf");
    g_free(name);
    EXPECT_EQ(width, 40);
    EXPECT_EQ(height, 10);

    GError* error = nullptr;
    GdkPixbuf* small = gdk_pixbuf_new_from_file_at_size(file.c_str(), 20, 20, &error);
    ASSERT_NE(small, nullptr) << (error ? error->message : "");
    EXPECT_EQ(gdk_pixbuf_get_width(small), 20);
    EXPECT_EQ(gdk_pixbuf_get_height(small), 5);
    g_object_unref(small);
}

}  // namespace
}  // namespace skn
