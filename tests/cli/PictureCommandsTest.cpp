/*
 * Runs skntool's convert, import, export and thumbnail commands on files in a test folder and
 * checks the exit code, both output streams and the files left behind. The fixture writes images
 * and packages, RunSkntool carries out one command line, and the results are read back through Qt
 * or the library's own decoders. Small pictures with known losses let a test predict the reported
 * figures. The failure tests also compare files before and after, because a refused command must
 * leave them unchanged. Exit code 1 stands for a file or entry that failed, 2 for a wrong command
 * line.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QString>
#include <filesystem>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "cli/Cli.h"
#include "cli/PictureCommands.h"
#include "core/Package.h"
#include "core/PackageIo.h"
#include "pictures/B15.h"
#include "pictures/Encoders.h"
#include "pictures/Loss.h"
#include "pictures/PictureViews.h"
#include "tests/cli/RunTool.h"
#include "tests/support/PackageBuilder.h"
#include "tests/support/PictureBytes.h"
#include "tests/support/QtImages.h"
#include "tests/support/RandomPictures.h"

namespace skn {
namespace {

namespace fs = std::filesystem;
using test::PackageBuilder;
using test::TempDir;

using test::Outcome;
using test::RunSkntool;

Image ReadPng(const std::string& path) {
    return test::FromQt(QImage(QString::fromStdString(path)));
}

// Colours that B15 shows exactly, all opaque.
Image B15Exact() {
    Image image(3, 2);
    // Apart from 0 and 255, the values lie 3 above a multiple of 8, such as 11 = 8 + 3 and 131 =
    // 128 + 3. Changing one to a value between these steps would break the tests that expect
    // "exact".
    image.pixels() = {{255, 0, 0, 255},  {0, 255, 0, 255},     {0, 0, 255, 255},
                      {11, 19, 27, 255}, {131, 131, 131, 255}, {0, 0, 0, 255}};
    return image;
}

// Colours and opacities that TGF shows exactly; the transparent pixel has no colour.
Image TgfExact() {
    Image image(3, 1);
    // The colours and opacities are multiples of 8: 248 is 31 * 8 and 120 is 15 * 8. One pixel is
    // partly transparent and one fully, so import picks TGF for this picture when neither the name
    // nor --as decides.
    image.pixels() = {{248, 0, 0, 255}, {248, 248, 248, 120}, {0, 0, 0, 0}};
    return image;
}

// Neither format shows these exactly.
Image Inexact() {
    Image image(2, 2);
    // Covers four cases at once: an opaque dark colour, a half-transparent one, opaque white, and
    // a transparent pixel that still carries a colour.
    image.pixels() = {{5, 5, 5, 255}, {200, 100, 50, 99}, {255, 255, 255, 255}, {1, 2, 3, 0}};
    return image;
}

// gtest builds a new fixture object for each test, so each test has a dir_ of its own and must
// write the files it needs. The parameterized suites below derive from this class to share its
// helpers.
class PictureCommands : public ::testing::Test {
  protected:
    std::string P(const std::string& name) const { return dir_.File(name); }

    // Returns void because ASSERT_TRUE needs it. A failed assertion leaves only this helper, and
    // the calling test goes on after recording the failure. A folder within the name must exist
    // already, since Qt does not create it when saving.
    void WriteImage(const std::string& name, const Image& image) const {
        // The format follows the name's extension.
        ASSERT_TRUE(test::ToQt(image).save(QString::fromStdString(P(name))));
    }

    // A load failure is recorded with EXPECT, because a function that returns a value cannot use
    // ASSERT; the caller then gets whatever the package holds at that point.
    SkinPackage Load(const std::string& name) const {
        SkinPackage package;
        EXPECT_TRUE(LoadPackage(P(name), package).ok());
        return package;
    }

    std::vector<std::string> Names(const std::string& name) const {
        std::vector<std::string> names;
        for (const SkinEntry& entry : Load(name).entries) names.push_back(entry.name);
        return names;
    }

    // The view of an entry's data in the format its name gives.
    static Image EntryView(const SkinEntry& entry) {
        // Only the all-upper and all-lower spellings count as TGF. Any other name is decoded as
        // B15, which is how "icon.b15" gets there, so pass picture entries only.
        const bool tgf = entry.name.ends_with(".TGF") || entry.name.ends_with(".tgf");
        Result<Image> view = tgf ? TgfView(entry.data) : B15View(entry.data);
        EXPECT_TRUE(view.ok()) << entry.name << ": " << view.status().message();
        return std::move(view).value();
    }

    void WritePackage(const std::string& name, const PackageBuilder& builder) const {
        ASSERT_TRUE(test::WriteFile(P(name), builder.Build()));
    }

    TempDir dir_;
};

// --- convert ---

TEST_F(PictureCommands, ConvertsAnImageToB15AndBackExactly) {
    WriteImage("in.png", B15Exact());

    const Outcome encoded = RunSkntool({"convert", P("in.png"), P("out.B15")});
    ASSERT_EQ(encoded.code, 0) << encoded.err;
    EXPECT_EQ(encoded.out, P("out.B15") + ": exact\n");
    const ByteBuffer bytes = test::ReadFile(P("out.B15"));
    EXPECT_EQ(B15View(bytes).value(), B15Exact());

    const Outcome decoded = RunSkntool({"convert", P("out.B15"), P("back.png")});
    ASSERT_EQ(decoded.code, 0) << decoded.err;
    EXPECT_EQ(decoded.out, P("back.png") + ": exact\n");
    const QImage back(QString::fromStdString(P("back.png")));
    // Asked of the QImage itself, before FromQt turns it into RGBA: a B15 picture has no opacity,
    // and its PNG must not gain an alpha channel.
    EXPECT_FALSE(back.hasAlphaChannel());
    EXPECT_EQ(test::FromQt(back), B15Exact());
}

TEST_F(PictureCommands, ConvertsAnImageToTgfAndBackAsItsRgbaView) {
    WriteImage("in.png", TgfExact());
    const Outcome exact = RunSkntool({"convert", P("in.png"), P("out.tgf")});
    ASSERT_EQ(exact.code, 0) << exact.err;
    EXPECT_EQ(exact.out, P("out.tgf") + ": exact\n");

    WriteImage("lossy.png", Inexact());
    const Outcome lossy = RunSkntool({"convert", P("lossy.png"), P("lossy.TGF")});
    ASSERT_EQ(lossy.code, 0) << lossy.err;
    const Image view = TgfView(test::ReadFile(P("lossy.TGF"))).value();
    // 5 -> 8 and 255 -> 248 opaque; opacity 99 -> 96, where 50 -> 40 is the largest error.
    EXPECT_EQ(view.Pixel(1, 0), (Rgba{208, 104, 40, 96}));
    // Three pixels count as changed, not four: the fully transparent {1, 2, 3, 0} is no loss,
    // whatever happens to its hidden colour. The opacity error is 99 - 96 = 3.
    const Loss loss = MeasureLoss(Inexact(), view);
    EXPECT_EQ(loss.pixelsChanged, 3u);
    EXPECT_EQ(loss.largestChannelError, 10);
    EXPECT_EQ(loss.largestOpacityError, 3);
    // The expected line is built with DescribeLoss from the loss measured here, so this checks
    // that the tool reports the true loss without fixing the wording of the message.
    EXPECT_EQ(lossy.out, P("lossy.TGF") + ": " + DescribeLoss(loss) + "\n");

    // Overwrites lossy.png, the source of the conversion before. The report is "exact" because a
    // PNG holds the TGF's view in full; the earlier loss against the original picture is not
    // counted again.
    const Outcome back = RunSkntool({"convert", P("lossy.TGF"), P("lossy.png")});
    ASSERT_EQ(back.code, 0) << back.err;
    EXPECT_EQ(back.out, P("lossy.png") + ": exact\n");
    EXPECT_EQ(ReadPng(P("lossy.png")), view);
}

TEST_F(PictureCommands, ConvertTakesTheMatteAndDithering) {
    // The flat 5 lies between the B15 steps 0 and 11 and is nearer to 0, so plain conversion makes
    // it black, while dithering has something to spread. The one transparent pixel shows the
    // matte, because its own colour counts for nothing at opacity 0.
    Image faint(16, 16, {5, 5, 5, 255});
    faint.SetPixel(0, 0, {255, 255, 255, 0});
    WriteImage("in.png", faint);

    ASSERT_EQ(RunSkntool({"convert", P("in.png"), P("plain.B15")}).code, 0);
    // The mixed case in "0000fF" checks that the hex digits are read in either case.
    ASSERT_EQ(RunSkntool({"convert", "--matte", "0000fF", P("in.png"), P("blue.B15")}).code, 0);
    ASSERT_EQ(RunSkntool({"convert", "--dither", P("in.png"), P("dithered.B15")}).code, 0);

    const Image plain = B15View(test::ReadFile(P("plain.B15"))).value();
    // The default matte reaches B15 as 243, although the transparent pixel's own colour is 255, so
    // the two cannot be mistaken for each other.
    EXPECT_EQ(plain.Pixel(0, 0), (Rgba{243, 243, 243, 255}));
    EXPECT_EQ(plain.Pixel(5, 5), (Rgba{0, 0, 0, 255}));
    EXPECT_EQ(B15View(test::ReadFile(P("blue.B15"))).value().Pixel(0, 0), (Rgba{0, 0, 255, 255}));
    const ByteBuffer dithered = test::ReadFile(P("dithered.B15"));
    EXPECT_NE(dithered, test::ReadFile(P("plain.B15")));
    // The file must equal the encoder's result byte for byte. Convert thus adds nothing after the
    // picture, unlike import, which ends an entry's data in two zero bytes.
    EXPECT_EQ(dithered, EncodeB15(faint, {true, kDefaultMatte}).value());
}

TEST_F(PictureCommands, ConvertWritesAnImageAsAPng) {
    WriteImage("in.png", Inexact());
    const Outcome outcome = RunSkntool({"convert", P("in.png"), P("copy.PNG")});
    ASSERT_EQ(outcome.code, 0) << outcome.err;
    EXPECT_EQ(outcome.out, P("copy.PNG") + ": exact\n");
    // Both sides are read from disk, so only the tool's copying is judged, not the first save
    // through Qt.
    EXPECT_EQ(ReadPng(P("copy.PNG")), ReadPng(P("in.png")));
}

struct FailureCase {
    std::string name;
    std::vector<std::string> args;  // "@x" stands for the file x in the test's folder
    // The value is 2 where the command line alone shows the mistake: an unknown output extension,
    // a matte of five digits, a lone operand. It is 1 where a file could not be read or written.
    int code;
    std::string cause;

    // gtest finds this by argument-dependent lookup and prints the case's name in messages instead
    // of the bytes of the struct.
    friend void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }
};

// WithParamInterface adds the parameter without a second ::testing::Test base, which TestWithParam
// would bring in beside the one from PictureCommands.
class ConvertFailure : public PictureCommands, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ConvertFailure, ExitsWithACauseAndLeavesTheOutput) {
    WriteImage("in.png", B15Exact());
    // The header asks for 2 x 2 pixels as two little-endian 16-bit numbers, but a single byte
    // follows, too little for four pixels.
    ASSERT_TRUE(test::WriteFile(P("short.B15"), ByteBuffer{2, 0, 2, 0, 0}));
    // An output that exists before the run shows that a failing convert neither truncates nor
    // replaces it. Cases that write elsewhere pass this check without touching the file.
    ASSERT_TRUE(test::WriteFile(P("out.B15"), "before"));
    std::vector<std::string> args = {"convert"};
    for (const std::string& arg : GetParam().args) {
        // Options and their values, such as --matte, go through unchanged; only names marked with
        // "@" get the folder put in front.
        args.push_back(arg.starts_with("@") ? P(arg.substr(1)) : arg);
    }
    const Outcome outcome = RunSkntool(args);
    EXPECT_EQ(outcome.code, GetParam().code);
    EXPECT_TRUE(outcome.err.starts_with("skntool: ")) << outcome.err;
    EXPECT_NE(outcome.err.find(GetParam().cause), std::string::npos) << outcome.err;
    EXPECT_TRUE(outcome.out.empty());
    EXPECT_EQ(test::ReadFileText(P("out.B15")), "before");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConvertFailure,
    ::testing::Values(
        FailureCase{"MissingInput",
                    {"@none.png", "@out.B15"},
                    1,
                    "none.png: cannot open the file: No such file"},
        FailureCase{"MissingPicture", {"@none.TGF", "@x.png"}, 1, "none.TGF: cannot open"},
        FailureCase{"NotAnImage", {"@short.B15", "@x.png"}, 1, "short.B15: a picture"},
        FailureCase{"OutputOfNoKnownKind", {"@in.png", "@out.jpg"}, 2, "ends in none of"},
        FailureCase{"BadMatte", {"--matte", "F0F0F", "@in.png", "@out.B15"}, 2, "RRGGBB"},
        FailureCase{"OneOperand", {"@in.png"}, 2, "INPUT and OUTPUT"},
        FailureCase{"OutputFolderMissing", {"@in.png", "@no/such/out.B15"}, 1, "out.B15"}),
    [](const auto& info) { return info.param.name; });

// --- import ---

struct NamingCase {
    std::string name;
    std::string file;
    // Picks the source picture: TgfExact with its transparent pixels if true, the opaque B15Exact
    // if false. The format import chooses can still differ, as when a translucent image is named
    // logo.B15.png.
    bool translucent;
    std::vector<std::string> options;
    std::string entry;

    friend void PrintTo(const NamingCase& c, std::ostream* os) { *os << c.name; }
};

class ImportNaming : public PictureCommands, public ::testing::WithParamInterface<NamingCase> {};

TEST_P(ImportNaming, NamesTheEntryAndChoosesItsFormat) {
    const NamingCase& c = GetParam();
    const Image image = c.translucent ? TgfExact() : B15Exact();
    WriteImage(c.file, image);
    WritePackage("p.skn", PackageBuilder().Add("skin.ini", test::Bytes("[Skin]")));
    std::vector<std::string> args = {"import"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(P("p.skn"));
    args.push_back(P(c.file));

    const Outcome outcome = RunSkntool(args);

    ASSERT_EQ(outcome.code, 0) << outcome.err;
    const SkinPackage package = Load("p.skn");
    ASSERT_EQ(package.entries.size(), 2u);
    // Index 1, because the package starts with skin.ini and import appends the new entry after it.
    const SkinEntry& entry = package.entries[1];
    EXPECT_EQ(entry.name, c.entry);
    const bool tgf = entry.name.ends_with("TGF") || entry.name.ends_with("tgf");
    const Result<ByteBuffer> expected = tgf ? EncodeTgf(image) : EncodeB15(image);
    ByteBuffer data = expected.value();
    // An imported entry's data is the encoded picture followed by two zero bytes, so the encoder's
    // result has to be extended before the comparison.
    data.insert(data.end(), 2, 0);
    EXPECT_EQ(entry.data, data);
    EXPECT_EQ(entry.packedData[1], 0x01);
    // Only the start of the line is fixed: some cases force a picture into the format that cannot
    // hold it exactly, such as the translucent one into B15, and their figures differ from
    // "exact".
    EXPECT_TRUE(outcome.out.starts_with(c.entry + ": ")) << outcome.out;
}

// The cases follow the order of precedence: a .B15 or .TGF inside the file name decides, then
// --as, and only then the picture's opacity. The format keeps the spelling from the file name, so
// Play.tgf.PNG gives "Play.tgf", while --as b15 gives an upper-case ".B15".
INSTANTIATE_TEST_SUITE_P(
    Rules, ImportNaming,
    ::testing::Values(NamingCase{"B15InTheName", "logo.B15.png", true, {}, "logo.B15"},
                      NamingCase{"TGFInTheNameAnyCase", "Play.tgf.PNG", false, {}, "Play.tgf"},
                      NamingCase{"OpaqueGivesB15", "back.png", false, {}, "back.B15"},
                      NamingCase{"TranslucentGivesTGF", "button.png", true, {}, "button.TGF"},
                      NamingCase{"AsB15", "button.png", true, {"--as", "b15"}, "button.B15"},
                      NamingCase{"AsTGF", "back.png", false, {"--as", "TGF"}, "back.TGF"},
                      NamingCase{
                          "AsAgreeingWithTheName", "x.TGF.png", false, {"--as", "tgf"}, "x.TGF"},
                      NamingCase{"OtherImageExtension", "icon.B15.bmp", false, {}, "icon.B15"}),
    [](const auto& info) { return info.param.name; });

TEST_F(PictureCommands, ImportRefusesAnEntryThatIsThereUnlessReplacing) {
    WritePackage("p.skn", PackageBuilder()
                              .Add("a.ini", test::Bytes("a"))
                              .Add("logo.B15", test::B15(1, 1, {0x7FFF}))
                              .Add("z.ini", test::Bytes("z")));
    // Comparing the file's bytes rather than its entries also catches a rewrite that would keep
    // the same content.
    const ByteBuffer before = test::ReadFile(P("p.skn"));
    WriteImage("logo.png", B15Exact());

    const Outcome refused = RunSkntool({"import", P("p.skn"), P("logo.png")});
    EXPECT_EQ(refused.code, 1);
    EXPECT_NE(refused.err.find("logo.png: the package holds an entry \"logo.B15\" already"),
              std::string::npos)
        << refused.err;
    EXPECT_TRUE(refused.out.empty());
    EXPECT_EQ(test::ReadFile(P("p.skn")), before);

    const Outcome replaced = RunSkntool({"import", "--replace", P("p.skn"), P("logo.png")});
    ASSERT_EQ(replaced.code, 0) << replaced.err;
    EXPECT_EQ(replaced.out, "logo.B15: exact\n");
    // Replacing keeps the entry in its place between its neighbours; removing and appending it
    // would put "logo.B15" last.
    EXPECT_EQ(Names("p.skn"), (std::vector<std::string>{"a.ini", "logo.B15", "z.ini"}));
    const SkinPackage package = Load("p.skn");
    EXPECT_EQ(EntryView(package.entries[1]), B15Exact());
    EXPECT_EQ(package.entries[2].data, test::Bytes("z"));
}

TEST_F(PictureCommands, ImportIsAllOrNothing) {
    WritePackage("p.skn", PackageBuilder().Add("a.ini", test::Bytes("a")));
    const ByteBuffer before = test::ReadFile(P("p.skn"));
    WriteImage("good.png", B15Exact());
    WriteImage("clash.TGF.png", TgfExact());
    WriteImage("CON.png", B15Exact());

    // good.png would succeed alone, yet the three bad images keep it out as well. Each of the
    // three has to be named in the errors, so the command must go on checking after the first
    // failure. CON.png fails for its name, not for its content.
    const Outcome outcome = RunSkntool({"import", "--as", "b15", P("p.skn"), P("good.png"),
                                        P("missing.png"), P("clash.TGF.png"), P("CON.png")});

    EXPECT_EQ(outcome.code, 1);
    EXPECT_TRUE(outcome.out.empty()) << outcome.out;
    EXPECT_NE(outcome.err.find("missing.png: cannot open the file: No such file"),
              std::string::npos)
        << outcome.err;
    EXPECT_NE(outcome.err.find("clash.TGF.png: the name asks for .TGF but --as for .B15"),
              std::string::npos)
        << outcome.err;
    EXPECT_NE(outcome.err.find("Windows device name"), std::string::npos) << outcome.err;
    EXPECT_EQ(test::ReadFile(P("p.skn")), before);
}

TEST_F(PictureCommands, ImportRefusesTwoImagesForOneEntry) {
    WritePackage("p.skn", PackageBuilder());
    WriteImage("logo.png", B15Exact());
    // The folder has to be there before WriteImage saves into it. The two images differ in path
    // and file name but both lead to "logo.B15", one through its opaque pixels and one through its
    // name, since the folder is no part of the entry's name.
    fs::create_directory(P("other"));
    WriteImage("other/logo.B15.png", B15Exact());
    const ByteBuffer before = test::ReadFile(P("p.skn"));

    // With --replace given, the clash cannot be blamed on an entry already in the package: the
    // option covers older entries, not two images from the same command.
    const Outcome outcome =
        RunSkntool({"import", "--replace", P("p.skn"), P("logo.png"), P("other/logo.B15.png")});

    EXPECT_EQ(outcome.code, 1);
    EXPECT_NE(outcome.err.find("gives entry \"logo.B15\" too"), std::string::npos) << outcome.err;
    EXPECT_EQ(test::ReadFile(P("p.skn")), before);
}

TEST_F(PictureCommands, ImportMissingPackageAndBadAsAreReported) {
    WriteImage("logo.png", B15Exact());
    const Outcome missing = RunSkntool({"import", P("none.skn"), P("logo.png")});
    EXPECT_EQ(missing.code, 1);
    EXPECT_NE(missing.err.find("none.skn"), std::string::npos) << missing.err;
    WritePackage("p.skn", PackageBuilder());
    // A format other than B15 or TGF, and a package without an image, are mistakes in the command
    // line and give 2, although the package itself is fine.
    EXPECT_EQ(RunSkntool({"import", "--as", "png", P("p.skn"), P("logo.png")}).code, 2);
    EXPECT_EQ(RunSkntool({"import", P("p.skn")}).code, 2);
}

// An input that is no regular file is refused as add refuses it, before anything waits on it:
// the FIFO's other end is never opened.
struct InputCase {
    std::string name;
    std::string command;
    std::string input;  // in the test's folder
    test::SpecialFile kind;
    std::string cause;

    friend void PrintTo(const InputCase& c, std::ostream* os) { *os << c.name; }
};

class ImageInput : public PictureCommands, public ::testing::WithParamInterface<InputCase> {};

TEST_P(ImageInput, ThatIsNoRegularFileIsRefusedNamingTheFile) {
    const InputCase& c = GetParam();
    WritePackage("p.skn", PackageBuilder().Add("a.ini", test::Bytes("a")));
    const ByteBuffer before = test::ReadFile(P("p.skn"));
    const std::string input = test::MakeSpecialFile(dir_, c.kind, c.input);
    // The operands differ in order: import takes the package before the input, while the other
    // commands take the input first and then the output. The package is written for each case, but
    // only import gets it.
    std::vector<std::string> args = {c.command};
    if (c.command == "import") args.push_back(P("p.skn"));
    args.push_back(input);
    if (c.command != "import") args.push_back(P("out.png"));
    // Must be in place before the command runs. Opening a FIFO for reading blocks until a writer
    // appears, so a tool that opened it without checking would never return.
    const test::HangGuard guard;

    const Outcome outcome = RunSkntool(args);

    EXPECT_EQ(outcome.code, 1);
    EXPECT_TRUE(outcome.out.empty()) << outcome.out;
    // The trailing newline makes the cause the end of its line, so extra text after it fails as
    // well.
    EXPECT_NE(outcome.err.find("skntool: " + input + ": " + c.cause + "\n"), std::string::npos)
        << outcome.err;
    EXPECT_FALSE(fs::exists(P("out.png")));
    EXPECT_EQ(test::ReadFile(P("p.skn")), before);
}

// Each of these is a complete cause, up to the end of the line, because the test looks for it with
// a newline behind it.
const std::string kNotRegular = "is not a regular file";
const std::string kFolder = "is a folder, not a file";
const std::string kMissing = "cannot open the file: No such file or directory";

INSTANTIATE_TEST_SUITE_P(
    Kinds, ImageInput,
    ::testing::Values(
        InputCase{"ImportFifo", "import", "in.png", test::SpecialFile::Fifo, kNotRegular},
        InputCase{"ImportDevice", "import", "in.png", test::SpecialFile::Device, kNotRegular},
        InputCase{"ImportFolder", "import", "in.png", test::SpecialFile::Folder, kFolder},
        InputCase{"ImportMissing", "import", "in.png", test::SpecialFile::Missing, kMissing},
        InputCase{"ConvertFifo", "convert", "in.png", test::SpecialFile::Fifo, kNotRegular},
        InputCase{"ConvertDevice", "convert", "in.png", test::SpecialFile::Device, kNotRegular},
        InputCase{"ConvertFolder", "convert", "in.png", test::SpecialFile::Folder, kFolder},
        InputCase{"ConvertPictureFifo", "convert", "in.TGF", test::SpecialFile::Fifo, kNotRegular},
        InputCase{"ConvertPictureFolder", "convert", "in.B15", test::SpecialFile::Folder, kFolder},
        InputCase{"ThumbnailPictureFifo", "thumbnail", "in.B15", test::SpecialFile::Fifo,
                  kNotRegular}),
    [](const auto& info) { return info.param.name; });

// --- export ---

TEST_F(PictureCommands, ExportThenImportGivesTheSamePicturesBack) {
    // The fixed seed gives the same random numbers on each run, so a failure can be repeated.
    std::mt19937 random(515);
    PackageBuilder builder;
    builder.Add("skin.ini", test::Bytes("[Skin]"));
    builder.Add("back.B15", test::RandomB15(random, 17, 9));
    // A width of 300 does not fit in one byte, so this picture needs both bytes of the width.
    builder.Add("play.TGF", test::RandomTgf(random, 300, 4));
    builder.Add("stop.tgf", test::RandomTgf(random, 5, 5));
    // Exported by name: an entry that the editor inserted ends in two zero bytes.
    ByteBuffer inserted = test::RandomB15(random, 3, 3);
    inserted.insert(inserted.end(), 2, 0);
    builder.Add("icon.b15", inserted);
    WritePackage("p.skn", builder);
    fs::create_directory(P("out"));

    const Outcome exported = RunSkntool({"export", "-C", P("out"), P("p.skn")});
    ASSERT_EQ(exported.code, 0) << exported.err;
    // The listing is in alphabetical order, with icon before play, while the output below follows
    // the order of the entries in the package, with icon last.
    EXPECT_EQ(test::Listing(P("out")), (std::vector<std::string>{"back.B15.png", "icon.b15.png",
                                                                 "play.TGF.png", "stop.tgf.png"}));
    EXPECT_EQ(exported.out, P("out") + "/back.B15.png: exact\n" + P("out") +
                                "/play.TGF.png: exact\n" + P("out") + "/stop.tgf.png: exact\n" +
                                P("out") + "/icon.b15.png: exact\n");
    EXPECT_FALSE(QImage(QString::fromStdString(P("out/back.B15.png"))).hasAlphaChannel());
    EXPECT_TRUE(QImage(QString::fromStdString(P("out/play.TGF.png"))).hasAlphaChannel());

    const SkinPackage original = Load("p.skn");
    // The exported names, such as "back.B15.png", carry the format, so import finds each entry
    // again without --as, and --replace lets it write over the originals.
    const Outcome imported =
        RunSkntool({"import", "--replace", P("p.skn"), P("out/back.B15.png"), P("out/play.TGF.png"),
                    P("out/stop.tgf.png"), P("out/icon.b15.png")});
    ASSERT_EQ(imported.code, 0) << imported.err;
    EXPECT_EQ(imported.out, "back.B15: exact\nplay.TGF: exact\nstop.tgf: exact\nicon.b15: exact\n");
    const SkinPackage again = Load("p.skn");
    ASSERT_EQ(again.entries.size(), original.entries.size());
    // Starts at 1 because entry 0 is skin.ini, which EntryView cannot decode. Pictures are
    // compared by their decoded pixels: the encoder may pack the same pixels into other bytes than
    // the random ones.
    for (std::size_t i = 1; i < again.entries.size(); ++i) {
        EXPECT_EQ(again.entries[i].name, original.entries[i].name);
        EXPECT_EQ(EntryView(again.entries[i]), EntryView(original.entries[i]))
            << original.entries[i].name;
        EXPECT_EQ(ReadPng(P("out/" + original.entries[i].name + ".png")),
                  EntryView(original.entries[i]));
    }
    // Exporting the imported pictures gives the same files' pictures: a fixed point.
    fs::create_directory(P("again"));
    ASSERT_EQ(RunSkntool({"export", "-C", P("again"), P("p.skn")}).code, 0);
    for (const char* name : {"back.B15.png", "play.TGF.png", "stop.tgf.png", "icon.b15.png"}) {
        EXPECT_EQ(ReadPng(P(std::string("again/") + name)), ReadPng(P(std::string("out/") + name)))
            << name;
    }
}

TEST_F(PictureCommands, ExportTakesNamesOrIndexes) {
    // Two entries share the name a.B15, told apart by colour: 0x001F sets the low five bits and
    // shows as red, 0x7C00 the high five and shows as blue.
    WritePackage("p.skn", PackageBuilder()
                              .Add("skin.ini", test::Bytes("[Skin]"))
                              .Add("a.B15", test::B15(1, 1, {0x001F}))
                              .Add("b.TGF", test::Tgf(1, 1).Run(16, {test::Grey(15)}).bytes())
                              .Add("a.B15", test::B15(1, 1, {0x7C00})));
    fs::create_directory(P("named"));
    fs::create_directory(P("numbered"));

    const Outcome named = RunSkntool({"export", "-C", P("named"), P("p.skn"), "b.TGF", "a.B15"});
    ASSERT_EQ(named.code, 0) << named.err;
    EXPECT_EQ(test::Listing(P("named")), (std::vector<std::string>{"a.B15.png", "b.TGF.png"}));
    // The first entry of a name.
    EXPECT_EQ(ReadPng(P("named/a.B15.png")).Pixel(0, 0), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(ReadPng(P("named/b.TGF.png")).Pixel(0, 0), (Rgba{248, 248, 248, 120}));

    // With -i the operands are positions counted from 1, so 4 is the second a.B15, which a plain
    // name cannot reach.
    const Outcome numbered = RunSkntool({"export", "-i", "-C", P("numbered"), P("p.skn"), "4"});
    ASSERT_EQ(numbered.code, 0) << numbered.err;
    EXPECT_EQ(test::Listing(P("numbered")), (std::vector<std::string>{"a.B15.png"}));
    EXPECT_EQ(ReadPng(P("numbered/a.B15.png")).Pixel(0, 0), (Rgba{0, 0, 255, 255}));
}

TEST_F(PictureCommands, ExportTakesPatternsAndThePackageFromStandardInput) {
    WritePackage("p.skn", PackageBuilder()
                              .Add("skin.ini", test::Bytes("[Skin]"))
                              .Add("a.B15", test::B15(1, 1, {0x001F}))
                              .Add("b.TGF", test::Tgf(1, 1).Run(16, {test::Grey(15)}).bytes())
                              .Add("a.B15", test::B15(1, 1, {0x7C00})));
    fs::create_directory(P("all"));
    fs::create_directory(P("none"));

    // "*" matches the text too, which is no picture and so not taken.
    const Outcome all =
        RunSkntool({"export", "-", "*", "-C", P("all")}, test::ReadFileText(P("p.skn")));
    // The unmatched pattern stops the export before anything is written: a.B15 is a valid name and
    // stands first, yet the folder stays empty.
    const Outcome none = RunSkntool({"export", "-C", P("none"), P("p.skn"), "a.B15", "*.png"});

    // "*" matches both entries called a.B15, but the second is passed over without an error, and
    // the red pixel shows that the first one was written.
    ASSERT_EQ(all.code, 0) << all.err;
    EXPECT_EQ(test::Listing(P("all")), (std::vector<std::string>{"a.B15.png", "b.TGF.png"}));
    EXPECT_EQ(ReadPng(P("all/a.B15.png")).Pixel(0, 0), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(none.code, 1);
    EXPECT_EQ(none.err,
              "skntool: " + P("p.skn") + ": no picture entry matches the pattern \"*.png\"\n");
    EXPECT_TRUE(test::Listing(P("none")).empty());
}

TEST_F(PictureCommands, ConvertWritesThePngToStandardOutput) {
    ASSERT_TRUE(test::WriteFile(P("pic.B15"), test::B15(1, 1, {0x001F})));

    const Outcome told = RunSkntool({"convert", P("pic.B15"), "-"});
    const Outcome quiet = RunSkntool({"convert", "-q", P("pic.B15"), "-"});

    ASSERT_EQ(told.code, 0) << told.err;
    EXPECT_EQ(test::FromQt(QImage::fromData(QByteArray::fromStdString(told.out))).Pixel(0, 0),
              (Rgba{255, 0, 0, 255}));
    // The PNG takes up standard output, so the figures move to standard error; a report mixed into
    // the image data would damage it. With -q they go away and the image bytes stay the same.
    EXPECT_EQ(told.err, "standard output: exact\n");
    EXPECT_EQ(quiet.out, told.out);
    EXPECT_EQ(quiet.err, "");
}

TEST_F(PictureCommands, ImportReadsListsAndQuietDropsTheFigures) {
    WriteImage("one.B15.png", B15Exact());
    WriteImage("two.TGF.png", TgfExact());
    WritePackage("p.skn", PackageBuilder());
    // The separator is built with std::string(1, '\0') because appending the literal "\0" would
    // add nothing: it reads as an empty C string. -0 makes the tool split the list at these bytes.
    ASSERT_TRUE(test::WriteFile(P("list"), P("one.B15.png") + std::string(1, '\0') +
                                               P("two.TGF.png") + std::string(1, '\0')));

    const Outcome quiet = RunSkntool({"import", "-q0", "-T", P("list"), P("p.skn")});
    // This list comes from standard input and ends its names with newlines, since -0 is absent.
    // Together, -q drops the figures and -v prints the bare name, giving "two.TGF" instead of
    // "two.TGF: exact".
    const Outcome named = RunSkntool({"import", "-qv", "--replace", P("p.skn"), "--files-from=-"},
                                     P("two.TGF.png") + "\n");

    ASSERT_EQ(quiet.code, 0) << quiet.err;
    EXPECT_EQ(quiet.out, "");
    EXPECT_EQ(Names("p.skn"), (std::vector<std::string>{"one.B15", "two.TGF"}));
    ASSERT_EQ(named.code, 0) << named.err;
    EXPECT_EQ(named.out, "two.TGF\n");
}

TEST_F(PictureCommands, ExportReportsEachFailureAndWritesTheRest) {
    PackageBuilder builder;
    // Counted from 1, skin.ini is entry 1 and the two good.B15 are 2 and 7; the checks with -i
    // below depend on these positions. The four entries between them each fail for a reason of
    // their own.
    builder.Add("skin.ini", test::Bytes("[Skin]"))
        .Add("good.B15", test::B15(1, 1, {0x001F}))
        .Add("../escape.B15", test::B15(1, 1, {0x001F}))
        .Add("cut.TGF", test::Tgf(2, 1).Run(0, {0}).bytes())
        .Add("empty.B15", ByteBuffer{0, 0, 3, 0})
        .AddPacked("broken.TGF", ByteBuffer{0x78, 0x01, 0xFF, 0xFF, 0xFF}, 10)
        .Add("good.B15", test::B15(1, 1, {0x7C00}));
    WritePackage("p.skn", builder);
    fs::create_directory(P("out"));

    const Outcome all = RunSkntool({"export", "-C", P("out"), P("p.skn")});

    EXPECT_EQ(all.code, 1);
    EXPECT_EQ(all.out, P("out") + "/good.B15.png: exact\n");
    EXPECT_EQ(test::Listing(P("out")), (std::vector<std::string>{"good.B15.png"}));
    // Lists the folder above "out", which is where "../escape.B15" would have landed had its name
    // been used as a path.
    EXPECT_EQ(test::Listing(dir_.path()), (std::vector<std::string>{"out", "p.skn"}));
    for (const char* cause : {"p.skn: entry \"../escape.B15\": refused as a file name",
                              "p.skn: entry \"cut.TGF\": row 0",
                              "p.skn: entry \"empty.B15\": a picture of 0 x 3 pixels is empty",
                              "p.skn: entry \"broken.TGF\": its stream is damaged"}) {
        EXPECT_NE(all.err.find(cause), std::string::npos) << cause << "\n" << all.err;
    }

    // Chosen by number, entries that a full export skips in silence become errors: the text entry
    // 1, and entry 7, whose name entry 2 took earlier in the same command. Positions 0 and 9 lie
    // just outside and well past the range 1 to 7.
    const Outcome chosen =
        RunSkntool({"export", "-i", "-C", P("out"), P("p.skn"), "1", "2", "7", "9", "0"});
    EXPECT_EQ(chosen.code, 1);
    EXPECT_NE(chosen.err.find("\"skin.ini\" is not a .B15 or .TGF picture"), std::string::npos)
        << chosen.err;
    EXPECT_NE(chosen.err.find("entry 7 \"good.B15\" has the name of an entry written already"),
              std::string::npos)
        << chosen.err;
    EXPECT_NE(chosen.err.find("there is no entry 9"), std::string::npos) << chosen.err;
    EXPECT_NE(chosen.err.find("there is no entry 0"), std::string::npos) << chosen.err;

    // With -i an operand that is no number is a wrong command line and gives 2, whereas a number
    // or name without an entry gives 1.
    EXPECT_EQ(RunSkntool({"export", "-i", P("p.skn"), "two"}).code, 2);
    const Outcome unknown = RunSkntool({"export", "-C", P("out"), P("p.skn"), "none.B15"});
    EXPECT_EQ(unknown.code, 1);
    EXPECT_NE(unknown.err.find("no entry named \"none.B15\""), std::string::npos);
    // The folder given to -C must exist beforehand, which is why the other tests create theirs
    // first.
    EXPECT_EQ(RunSkntool({"export", "-C", P("nowhere"), P("p.skn")}).code, 1);
}

}  // namespace
}  // namespace skn
