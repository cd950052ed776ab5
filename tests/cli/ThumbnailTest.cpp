/*
 * Runs the tool's thumbnail command on packages and loose pictures built in a temporary folder,
 * then checks the exit code, the error text and the PNG it leaves. The fixture holds the folder
 * and the output path, its helpers write an input file and run the command, and the parameterised
 * suites derive from it. Successful runs are read back as a QImage and compared by size and pixel.
 * Refusals are checked by code, message and folder listing, and the memory cases run in a forked
 * child under an address space limit.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <QImage>
#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "core/Parallel.h"
#include "tests/cli/RunTool.h"
#include "tests/support/PackageBuilder.h"
#include "tests/support/PictureBytes.h"

namespace skn {
namespace {

using test::Outcome;
using test::PackageBuilder;
using test::RunSkntool;
using test::TempDir;

// Pixel words hold five bits a channel with red lowest: 0x001F is red 31, and 0x7C00 is 31 << 10,
// blue 31.
constexpr std::uint16_t kRed = 0x001F;
constexpr std::uint16_t kBlue = 0x7C00;

// A B15 of width x height in one colour.
ByteBuffer PlainB15(unsigned width, unsigned height, std::uint16_t word) {
    // The empty pixel list leaves the pixels to the loop, which must add exactly width * height
    // words; with fewer the picture counts as cut.
    ByteBuffer bytes = test::B15(width, height, {});
    for (unsigned i = 0; i < width * height; ++i) test::PutWord(bytes, word);
    return bytes;
}

class Thumbnail : public ::testing::Test {
  protected:
    // Puts the command name first and the output path last, so a test passes just its options and
    // input. A failed run is recorded without stopping the test; with no PNG to load the image is
    // null and its size fails the caller's check.
    QImage Run(std::vector<std::string> args) {
        args.insert(args.begin(), "thumbnail");
        args.push_back(png_);
        const Outcome outcome = RunSkntool(args);
        EXPECT_EQ(outcome.code, 0) << outcome.err;
        return QImage(QString::fromStdString(png_));
    }
    std::string Loose(const std::string& name, const ByteBuffer& bytes) {
        const std::string path = dir_.File(name);
        EXPECT_TRUE(test::WriteFile(path, bytes));
        return path;
    }

    TempDir dir_;
    // Must stay declared after dir_, which its initialiser uses: members are built in declaration
    // order.
    const std::string png_ = dir_.File("out.png");
};

// By pixel count 4 x 2 and 2 x 4 tie at 8 against the 4 of small.b15, and wide.B15 wins because it
// was added first. The text entry is long but has no picture extension, and upper-case extensions
// have to be recognised too.
TEST_F(Thumbnail, TakesThePackagesLargestPictureAndTheFirstOfEqualOnes) {
    PackageBuilder builder;
    builder.Add("skin.ini", test::Bytes(std::string(4000, 'x')));
    builder.Add("small.b15", PlainB15(2, 2, kBlue));
    // A damaged entry is passed over whatever its size.
    builder.AddPacked("broken.b15", ByteBuffer{0x78, 0x01, 0xFF, 0xFF, 0xFF}, 5000);
    builder.Add("wide.B15", PlainB15(4, 2, kRed));
    builder.Add(
        "tall.TGF",
        test::Tgf(2, 4).Run(0, {kBlue, kBlue, kBlue, kBlue, kBlue, kBlue, kBlue, kBlue}).bytes());
    const std::string package = dir_.File("p.skn");
    ASSERT_TRUE(test::WriteFile(package, builder.Build()));

    const QImage image = Run({package});
    ASSERT_EQ(image.size(), QSize(4, 2));
    EXPECT_FALSE(image.hasAlphaChannel());
    // The last pixel of the last row is checked, and red 31 becomes the full 255 for a B15, where
    // a TGF is expected to give 248.
    EXPECT_EQ(image.pixel(3, 1), qRgb(255, 0, 0));
}

struct SizeCase {
    std::string name;
    unsigned width, height;
    // Placed before the input path. When empty, the command's default bound applies, which
    // WideDefault shows to be 128.
    std::vector<std::string> options;
    QSize expected;

    // GoogleTest finds PrintTo through argument-dependent lookup and shows the name in failures
    // instead of the struct's raw bytes.
    friend void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.name; }
};

class ThumbnailSize : public Thumbnail, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(ThumbnailSize, FitsTheBoundKeepingTheAspect) {
    const SizeCase& c = GetParam();
    std::vector<std::string> args = c.options;
    args.push_back(Loose("picture.b15", PlainB15(c.width, c.height, kBlue)));
    const QImage image = Run(args);
    EXPECT_EQ(image.size(), c.expected);
    EXPECT_EQ(image.pixel(0, 0), qRgb(0, 0, 255));
}

// The longer side becomes the bound and the shorter follows: 30 x 20 at 8 gives 20 * 8 / 30 =
// 5.33, so 5. 100 x 1 at 10 would give 0.1 and is held at 1, since an image cannot have a side of
// 0. A picture already inside the bound keeps its size.
INSTANTIATE_TEST_SUITE_P(
    Cases, ThumbnailSize,
    ::testing::Values(SizeCase{"WideDefault", 512, 128, {}, QSize(128, 32)},
                      SizeCase{"Wide", 40, 10, {"-s", "8"}, QSize(8, 2)},
                      SizeCase{"Tall", 10, 40, {"--size", "8"}, QSize(2, 8)},
                      SizeCase{"RoundsTheShortSide", 30, 20, {"-s", "8"}, QSize(8, 5)},
                      SizeCase{"NeverToNothing", 100, 1, {"-s", "10"}, QSize(10, 1)},
                      SizeCase{"NeverEnlarged", 3, 2, {}, QSize(3, 2)},
                      SizeCase{"FitsExactly", 8, 8, {"-s", "8"}, QSize(8, 8)}),
    [](const auto& info) { return info.param.name; });

TEST_F(Thumbnail, ScalesDownSmoothly) {
    // Black and white halves become one grey pixel, not one of the two.
    const ByteBuffer bytes = test::B15(2, 1, {0, test::Grey(31)});
    const QImage image = Run({"-s", "1", Loose("halves.b15", bytes)});
    ASSERT_EQ(image.size(), QSize(1, 1));
    // The band allows for different ways of averaging but for neither source pixel: a plain mean
    // of 0 and 255 is about 127, while picking one of them gives 0 or 255.
    EXPECT_GT(qRed(image.pixel(0, 0)), 60);
    EXPECT_LT(qRed(image.pixel(0, 0)), 190);
}

TEST_F(Thumbnail, KeepsTheTransparencyOfATgfInAnyLetterCase) {
    // Two opaque red pixels, then two transparent ones.
    const ByteBuffer bytes = test::Tgf(4, 1).Run(0, {kRed, kRed}).Transparent(2).bytes();
    // At bound 2 each output pixel stands for two source pixels, so the opaque pair and the
    // transparent pair end up in separate pixels.
    const QImage image = Run({"-s", "2", Loose("logo.Tgf", bytes)});
    ASSERT_EQ(image.size(), QSize(2, 1));
    ASSERT_TRUE(image.hasAlphaChannel());
    // Opacity weighs the colours, so the transparent pixels' colour does not darken the red.
    EXPECT_EQ(image.pixel(0, 0), qRgba(248, 0, 0, 255));
    EXPECT_EQ(qAlpha(image.pixel(1, 0)), 0);
}

struct RefusalCase {
    std::string name;
    std::vector<std::string> args;  // INPUT is the case's file; OUTPUT the PNG
    ByteBuffer input;               // written as a loose file unless `package`
    // The name the input is written under, and also the whole folder listing expected afterwards.
    std::string inputName;
    // In these cases 1 stands for an input or output that cannot be used and 2 for a wrong command
    // line.
    int code;
    std::string cause;

    friend void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }
};

ByteBuffer PackageOf(const std::vector<std::pair<std::string, ByteBuffer>>& entries) {
    PackageBuilder builder;
    for (const auto& [name, content] : entries) builder.Add(name, content);
    return builder.Build();
}

class ThumbnailRefusal : public Thumbnail, public ::testing::WithParamInterface<RefusalCase> {};

// Calls the tool directly, because Run appends an output path and expects success. The
// placeholders are needed since the temporary folder's path is not known when the table of cases
// is built.
TEST_P(ThumbnailRefusal, ExitsWithACauseAndWritesNothing) {
    const RefusalCase& c = GetParam();
    const std::string input = Loose(c.inputName, c.input);
    std::vector<std::string> args = {"thumbnail"};
    for (const std::string& arg : c.args) {
        // Other arguments pass unchanged: missing.b15 names a file that is not created, while the
        // case's own a.b15 still is, so the listing check holds there too.
        args.push_back(arg == "INPUT" ? input : arg == "OUTPUT" ? png_ : arg);
    }
    const Outcome outcome = RunSkntool(args);
    EXPECT_EQ(outcome.code, c.code);
    EXPECT_TRUE(outcome.err.starts_with("skntool: ")) << outcome.err;
    EXPECT_NE(outcome.err.find(c.cause), std::string::npos) << outcome.err;
    // A partly written PNG or a leftover temporary file would show here as a second name.
    EXPECT_TRUE(test::Listing(dir_.path()) == std::vector<std::string>{c.inputName});
}

// A package whose sole picture is 0 x 3 gets the same message as one without pictures, while a cut
// picture is named: 4 x 4 needs 16 words and has one. OverItsOwnInput passes the same path as
// input and output.
INSTANTIATE_TEST_SUITE_P(
    Cases, ThumbnailRefusal,
    ::testing::Values(
        RefusalCase{"NoPicture",
                    {"INPUT", "OUTPUT"},
                    PackageOf({{"skin.ini", test::Bytes("[Skin]")}}),
                    "p.skn",
                    1,
                    "no .B15 or .TGF picture"},
        RefusalCase{"OnlyEmptyPictures",
                    {"INPUT", "OUTPUT"},
                    PackageOf({{"e.b15", ByteBuffer{0, 0, 3, 0}}}),
                    "p.skn",
                    1,
                    "no .B15 or .TGF picture"},
        RefusalCase{"DamagedPicture",
                    {"INPUT", "OUTPUT"},
                    PackageOf({{"cut.b15", test::B15(4, 4, {kRed})}}),
                    "p.skn",
                    1,
                    "cut.b15"},
        RefusalCase{"NotAPackage", {"INPUT", "OUTPUT"}, test::Bytes("hello"), "p.skn", 1, "p.skn"},
        RefusalCase{"OverItsOwnInput",
                    {"INPUT", "INPUT"},
                    PackageOf({{"a.b15", test::B15(1, 1, {kRed})}}),
                    "p.skn",
                    1,
                    "it is the package being read"},
        RefusalCase{
            "CutLoosePicture", {"INPUT", "OUTPUT"}, test::B15(4, 4, {kRed}), "c.B15", 1, "c.B15"},
        RefusalCase{
            "EmptyLoosePicture", {"INPUT", "OUTPUT"}, ByteBuffer{0, 0, 0, 0}, "e.tgf", 1, "e.tgf"},
        RefusalCase{"ZeroSize",
                    {"-s", "0", "INPUT", "OUTPUT"},
                    PlainB15(1, 1, kRed),
                    "a.b15",
                    2,
                    "from 1 to 32767"},
        RefusalCase{"WordSize",
                    {"-s", "big", "INPUT", "OUTPUT"},
                    PlainB15(1, 1, kRed),
                    "a.b15",
                    2,
                    "from 1 to 32767"},
        RefusalCase{"NoOutput", {"INPUT"}, PlainB15(1, 1, kRed), "a.b15", 2, "OUTPUT.png"},
        RefusalCase{"MissingInput",
                    {"missing.b15", "OUTPUT"},
                    PlainB15(1, 1, kRed),
                    "a.b15",
                    1,
                    "missing.b15"}),
    [](const auto& info) { return info.param.name; });

// A zlib stream of `head` followed by `zeros` zero bytes, made without holding them.
ByteBuffer HeadAndZeros(const ByteBuffer& head, std::size_t zeros) {
    // Zeroing leaves the allocator fields null, which makes zlib use its own allocator.
    z_stream z{};
    deflateInit(&z, Z_BEST_SPEED);
    // One MiB of zeros is fed again and again: 134217732 zeros take 128 full chunks and a last one
    // of 4 bytes.
    const ByteBuffer chunk(1 << 20, 0);
    ByteBuffer out;
    unsigned char piece[1 << 16];
    const auto feed = [&](const ByteBuffer& in, std::size_t n, int flush) {
        // zlib declares next_in without const, but deflate just reads through it.
        z.next_in = const_cast<unsigned char*>(in.data());
        z.avail_in = static_cast<uInt>(n);
        // A completely filled piece means more output may be waiting, so deflate runs again until
        // it leaves room. By then it has taken all the input, and the next feed may replace
        // next_in.
        do {
            z.next_out = piece;
            z.avail_out = sizeof piece;
            deflate(&z, flush);
            out.insert(out.end(), piece, piece + (sizeof piece - z.avail_out));
        } while (z.avail_out == 0);
    };
    feed(head, head.size(), Z_NO_FLUSH);
    for (std::size_t left = zeros; left > 0;) {
        const std::size_t n = std::min(left, chunk.size());
        left -= n;
        // Z_FINISH goes with the last zeros and writes the end of the stream, so zeros has to be
        // above 0 for the stream to be complete.
        feed(chunk, n, left == 0 ? Z_FINISH : Z_NO_FLUSH);
    }
    deflateEnd(&z);
    return out;
}

// A 2 KB package of one 8192 x 8192 TGF whose rows are transparent runs.
ByteBuffer LargeTgfPackage() {
    // Width and height are little-endian words: 0x00, 0x20 is 0x2000 = 8192.
    ByteBuffer tgf{0x00, 0x20, 0x00, 0x20};
    for (int y = 0; y < 8192; ++y) {
        // A run length fits in one byte, so a row is 32 runs of 255 and one of 32: 8160 + 32 =
        // 8192 pixels in 66 bytes.
        for (int r = 0; r < 32; ++r) tgf.insert(tgf.end(), {31, 255});
        tgf.insert(tgf.end(), {31, 32});
    }
    return PackageBuilder().Add("big.tgf", tgf).Build();
}

// 30 directory records that share one stream of 130 KB: an 8192 x 8192 B15 of black.
ByteBuffer SharedStreamPackage() {
    // Two bytes for each pixel and 8 more make 134217736. Thirty records of that size claim about
    // 3.75 GiB together.
    constexpr std::uint32_t kSize = 8 + 2 * 8192 * 8192;
    PackageBuilder builder;
    builder.AddPacked("p0.b15", HeadAndZeros({0x00, 0x20, 0x00, 0x20}, kSize - 4), kSize);
    for (int i = 1; i < 30; ++i) builder.AddPacked("p" + std::to_string(i) + ".b15", {}, kSize);
    // This first build serves to learn where the stream of p0 lies. Its packed size and offset
    // then go into records 1 to 29, which bring no data of their own, and the second build has to
    // keep the same layout for the offset to hold.
    const ByteBuffer first = builder.Build();
    std::uint32_t packed = 0, offset = 0;
    std::memcpy(&packed, &first[52 + 8], 4);
    std::memcpy(&offset, &first[52 + 12], 4);
    for (int i = 1; i < 30; ++i) {
        builder.At(i).packedSize = packed;
        builder.At(i).dataOffset = offset;
    }
    return builder.Build();
}

// The process's mapped memory now, from /proc/self/statm.
std::uint64_t MappedBytes() {
    // The first number in statm is the whole address space in pages, the quantity RLIMIT_AS
    // limits, not the resident part.
    std::ifstream statm("/proc/self/statm");
    std::uint64_t pages = 0;
    statm >> pages;
    return pages * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
}

struct BombCase {
    std::string name;
    std::function<void(const std::string& path)> write;
    int code;

    friend void PrintTo(const BombCase& c, std::ostream* os) { *os << c.name; }
};

class ThumbnailBomb : public Thumbnail, public ::testing::WithParamInterface<BombCase> {};

// Small files that claim huge pictures, and a huge file that is no package: the thumbnail's
// memory follows the thumbnail, within 256 MiB of address space at -s 256.
TEST_P(ThumbnailBomb, StaysWithinTheThumbnailsMemory) {
    const std::string input = dir_.File("bomb.skn");
    GetParam().write(input);
    // The child lowers both the soft and the hard limit, so this has to happen in a process of its
    // own; the test program stays unrestricted.
    const pid_t child = fork();
    if (child == 0) {
        SetWorkerCount(1);
        // The limit covers what is mapped already, so the allowance is added on top. 256 MiB is
        // exactly 8192 x 8192 pixels at four bytes each, which leaves no room for decoding a whole
        // picture that way.
        const std::uint64_t limit = MappedBytes() + (std::uint64_t{256} << 20);
        const rlimit space{limit, limit};
        setrlimit(RLIMIT_AS, &space);
        // _exit skips the exit handlers and stream buffers inherited from the test program and
        // passes the tool's code to the parent.
        _exit(RunSkntool({"thumbnail", "-s", "256", input, png_}).code);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // A child killed by a signal, for example after an abort, fails here before its status is read
    // as an exit code.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), GetParam().code);
    if (GetParam().code == 0) {
        EXPECT_EQ(QImage(QString::fromStdString(png_)).size(), QSize(256, 256));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ThumbnailBomb,
    ::testing::Values(
        BombCase{"LargeTgf",
                 [](const std::string& path) { test::WriteFile(path, LargeTgfPackage()); }, 0},
        BombCase{"SharedStream",
                 [](const std::string& path) { test::WriteFile(path, SharedStreamPackage()); }, 0},
        BombCase{"HugeFileWithAWrongFirstByte",
                 [](const std::string& path) {
                     // Extending an empty file gives 2 GiB that read as zeros without filling the
                     // disk, far more than the child could load. The ASSERT macros need a function
                     // returning void, which this lambda is.
                     const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
                     ASSERT_GE(fd, 0);
                     ASSERT_EQ(ftruncate(fd, off_t{2} << 30), 0);
                     close(fd);
                 },
                 1}),
    [](const auto& info) { return info.param.name; });

TEST_F(Thumbnail, ReportsAnOutputThatCannotBeCreated) {
    // The folders on the way to the target do not exist, so creating the output fails although the
    // input is good.
    const std::string target = dir_.File("no/such/folder/out.png");
    const Outcome outcome = RunSkntool({"thumbnail", Loose("a.b15", PlainB15(1, 1, kRed)), target});
    EXPECT_EQ(outcome.code, 1);
    EXPECT_NE(outcome.err.find(target), std::string::npos) << outcome.err;
}

}  // namespace
}  // namespace skn
