/*
 * Runs the render command in process and checks the PNG it writes, its exit code and its error
 * text. Before each test the fixture builds a fresh package of sound, cut, empty, oversized and
 * undecodable pictures in a temporary folder, and the tests pass its path and an output path to
 * RunSkntool. Success is judged by loading the PNG with QImage and comparing size and pixels,
 * failure by the code, the cause on the error stream and the absence of output. The tests share
 * these entries, so a change in SetUp can shift the results of several of them.
 */
#include <gtest/gtest.h>

#include <QByteArray>
#include <QImage>
#include <filesystem>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/Cli.h"
#include "cli/RenderCommand.h"
#include "tests/cli/RunTool.h"
#include "tests/support/PackageBuilder.h"
#include "tests/support/PictureBytes.h"

namespace skn {
namespace {

using test::PackageBuilder;
using test::TempDir;

using test::Outcome;
using test::RunSkntool;

class Render : public ::testing::Test {
  protected:
    void SetUp() override {
        PackageBuilder builder;
        builder.Add("skin.ini", test::Bytes("[Skin]\r\n"));
        // 2 x 1: an opaque red pixel and a code-16 white one that blends with the background.
        builder.Add("logo.tgf", test::Tgf(2, 1).Run(0, {0x001F}).Run(16, {test::Grey(15)}).bytes());
        builder.Add("Back.B15", test::B15(1, 2, {0x7C00, 0x0421}));
        // A 2 x 2 picture given one pixel instead of four; the Malformed case expects it to be
        // refused for want of bytes.
        builder.Add("cut.b15", test::B15(2, 2, {0x7C00}));
        builder.Add("empty.b15", ByteBuffer{0, 0, 3, 0});
        // Wider than drawing allows, in a few hundred bytes of transparent runs.
        test::Tgf wide(20000, 1);
        // 78 x 255 = 19890 transparent pixels, and the run of 110 below completes the 20000 of the
        // row.
        for (int i = 0; i < 78; ++i) wide.Transparent(255);
        builder.Add("wide.tgf", wide.Transparent(110).bytes());
        // The second entry of this name is 1 x 1 where the first is 2 x 1, so the size of the
        // output tells which one was drawn.
        builder.Add("logo.tgf", test::B15(1, 1, {0}));
        // A stream that does not unpack, so the entry loads as damaged.
        builder.AddPacked("broken.tgf", ByteBuffer{0x78, 0x01, 0xFF, 0xFF, 0xFF}, 10);
        ASSERT_TRUE(test::WriteFile(package_, builder.Build()));
    }

    TempDir dir_;
    // Both paths are made from dir_, which must stay declared above them because members are
    // initialised in declaration order.
    const std::string package_ = dir_.File("test.skn");
    const std::string png_ = dir_.File("out.png");
};

TEST_F(Render, WritesTheFirstEntryOfTheNameOverTheDefaultBackground) {
    const Outcome outcome = RunSkntool({"render", package_, "logo.tgf", png_});
    ASSERT_EQ(outcome.code, 0) << outcome.err;
    const QImage image(QString::fromStdString(png_));
    ASSERT_EQ(image.size(), QSize(2, 1));
    EXPECT_EQ(image.pixel(0, 0), qRgb(248, 0, 0));
    // 135 x 240 / 256 = 126.6 -> 127, 121 x 248 / 256 = 117.2 -> 117.
    EXPECT_EQ(image.pixel(1, 0), qRgb(244, 244, 244));
}

TEST_F(Render, APatternTakesTheFirstPictureItMatchesAndDashesAreTheStreams) {
    const Outcome file = RunSkntool({"render", package_, "logo.*", png_});
    // The first "-" reads the package from standard input and the last sends the PNG to standard
    // output, which must match the file byte for byte.
    const Outcome streams =
        RunSkntool({"render", "-", "[Ll]ogo.tgf", "-"}, test::ReadFileText(package_));
    // "*.ini" does match skin.ini, but a pattern counts pictures alone, so the result is an error.
    const Outcome none = RunSkntool({"render", package_, "*.ini", dir_.File("other.png")});

    ASSERT_EQ(file.code, 0) << file.err;
    ASSERT_EQ(streams.code, 0) << streams.err;
    EXPECT_EQ(streams.out, test::ReadFileText(png_));
    EXPECT_EQ(QImage::fromData(QByteArray::fromStdString(streams.out)).size(), QSize(2, 1));
    EXPECT_EQ(none.code, 1);
    EXPECT_EQ(none.err,
              "skntool: " + package_ + ": no picture entry matches the pattern \"*.ini\"\n");
}

TEST_F(Render, TakesTheBackgroundOption) {
    const Outcome outcome =
        RunSkntool({"render", "--background", "000000", package_, "logo.tgf", png_});
    ASSERT_EQ(outcome.code, 0) << outcome.err;
    const QImage image(QString::fromStdString(png_));
    // Over black the background's share is 135 x 0 / 256 = 0, which leaves the pixel's own 117 of
    // the 244 above.
    EXPECT_EQ(image.pixel(1, 0), qRgb(117, 117, 117));
}

TEST_F(Render, DrawsB15Pictures) {
    const Outcome outcome = RunSkntool({"render", package_, "Back.B15", png_});
    ASSERT_EQ(outcome.code, 0) << outcome.err;
    const QImage image(QString::fromStdString(png_));
    ASSERT_EQ(image.size(), QSize(1, 2));
    // 0x7C00 has its top five-bit field full and gives blue 255, while the full field of the .TGF
    // pixel above gives red 248. 0x0421 holds 1 in each field and gives 11.
    EXPECT_EQ(image.pixel(0, 0), qRgb(0, 0, 255));
    EXPECT_EQ(image.pixel(0, 1), qRgb(11, 11, 11));
}

struct FailureCase {
    std::string name;
    std::vector<std::string> args;  // PACKAGE and OUTPUT are appended around NAME
    int code;
    std::string cause;

    friend void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }
};

class RenderFailure : public Render, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(RenderFailure, ExitsWithACauseAndWritesNothing) {
    const FailureCase& c = GetParam();
    std::vector<std::string> args = {"render"};
    for (const std::string& arg : c.args) {
        // The placeholders are swapped here because the real paths exist only once the fixture is
        // built, after the case table.
        args.push_back(arg == "PACKAGE" ? package_ : arg == "OUTPUT" ? png_ : arg);
    }
    const Outcome outcome = RunSkntool(args);
    EXPECT_EQ(outcome.code, c.code);
    EXPECT_TRUE(outcome.err.starts_with("skntool: ")) << outcome.err;
    EXPECT_NE(outcome.err.find(c.cause), std::string::npos) << outcome.err;
    EXPECT_TRUE(test::ReadFile(png_).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RenderFailure,
    ::testing::Values(
        FailureCase{"NotAPicture", {"PACKAGE", "skin.ini", "OUTPUT"}, 1, "not a .B15 or .TGF"},
        FailureCase{"NoSuchEntry", {"PACKAGE", "none.tgf", "OUTPUT"}, 1, "no entry named"},
        FailureCase{"Damaged", {"PACKAGE", "broken.tgf", "OUTPUT"}, 1, "damaged"},
        FailureCase{"Malformed", {"PACKAGE", "cut.b15", "OUTPUT"}, 1, "needs 16 bytes"},
        FailureCase{"Empty", {"PACKAGE", "empty.b15", "OUTPUT"}, 1, "empty picture"},
        FailureCase{"TooLarge", {"PACKAGE", "wide.tgf", "OUTPUT"}, 1, "20000 x 1 pixels"},
        FailureCase{"NoPackage", {"missing.skn", "logo.tgf", "OUTPUT"}, 1, "missing.skn"},
        FailureCase{"OverItsOwnPackage",
                    {"PACKAGE", "logo.tgf", "PACKAGE"},
                    1,
                    "OUTPUT must end in .png or be -"},
        FailureCase{"BadBackground",
                    {"--background", "F0F0F", "PACKAGE", "logo.tgf", "OUTPUT"},
                    2,
                    "RRGGBB"},
        FailureCase{"MissingOutput", {"PACKAGE", "logo.tgf"}, 2, "OUTPUT.png"}),
    [](const auto& info) { return info.param.name; });

// The output must be a PNG by its name, and never the package that is read.
TEST_F(Render, RefusesAnOutputThatIsNoPngOrThePackageItself) {
    // A hard link with a .png name passes the check of the name, so it takes a comparison of the
    // files themselves to refuse it.
    const std::string link = dir_.File("link.png");
    std::filesystem::create_hard_link(package_, link);
    const ByteBuffer before = test::ReadFile(package_);
    struct Target {
        std::string path;
        std::string cause;
    };
    for (const Target& target :
         {Target{dir_.File("out.jpg"), ": render writes a PNG: OUTPUT must end in .png or be -"},
          Target{package_, ": render writes a PNG: OUTPUT must end in .png or be -"},
          Target{link, ": it is the package being read; it is not written over"}}) {
        const Outcome outcome = RunSkntool({"render", package_, "logo.tgf", target.path});
        EXPECT_EQ(outcome.code, 1) << target.path;
        EXPECT_EQ(outcome.err, "skntool: " + target.path + target.cause + "\n");
    }
    EXPECT_FALSE(std::filesystem::exists(dir_.File("out.jpg")));
    EXPECT_EQ(test::ReadFile(package_), before);
    EXPECT_EQ(test::ReadFile(link), before);
}

// Missing folders on the way to the output are not created; the error names the whole path.
TEST_F(Render, ReportsAnOutputThatCannotBeCreated) {
    const std::string target = dir_.File("no/such/folder/out.png");
    const Outcome outcome = RunSkntool({"render", package_, "logo.tgf", target});
    EXPECT_EQ(outcome.code, 1);
    EXPECT_NE(outcome.err.find(target), std::string::npos) << outcome.err;
}

}  // namespace
}  // namespace skn
