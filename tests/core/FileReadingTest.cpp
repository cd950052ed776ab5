/*
 * Checks that a regular file is read whole into a buffer and that anything else at the path is
 * refused with a fixed code and wording. Both parameterised suites set up a path, read it once,
 * compare the status code and then look at either the bytes or the message. The reader leaves the
 * path out of its status, so the tests add it with Within before they compare the full text.
 */
#include "core/FileReading.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "tests/support/PackageBuilder.h"

namespace skn {
namespace {

// Whatever stands at the path, the whole regular file or a refusal in the words that
// inserting a file uses, the caller naming the file; never a wait on a FIFO.
struct ReadCase {
    const char* name;
    test::SpecialFile kind;
    ErrorCode code;
    const char* cause;  // after "PATH: "
};

void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class ReadRegularFileOf : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadRegularFileOf, ReadsTheFileOrRefusesItNamingTheCause) {
    test::TempDir dir;
    const std::string path = test::MakeSpecialFile(dir, GetParam().kind, "input.png");
    // Opening a FIFO for reading normally blocks until a writer opens it, and no writer comes
    // here, so the guard has to exist before the read starts.
    const test::HangGuard guard;

    const Result<ByteBuffer> read = ReadRegularFile(path);

    EXPECT_EQ(read.status().code(), GetParam().code);
    EXPECT_TRUE(read.status().subject().empty()) << "the caller names the file";
    if (read) {
        EXPECT_EQ(read.value(), test::Bytes("content of input.png"));
    } else {
        EXPECT_EQ(read.status().Within(path).message(), path + ": " + GetParam().cause);
    }
}

// A successful read does not compare its cause, so the regular file leaves it empty. The missing
// file is the one case with OpenFailed, and its cause ends in the system's text for ENOENT.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ReadRegularFileOf,
    ::testing::Values(
        ReadCase{"RegularFile", test::SpecialFile::Regular, ErrorCode::Ok, ""},
        ReadCase{"Fifo", test::SpecialFile::Fifo, ErrorCode::NotAFile, "is not a regular file"},
        ReadCase{"Device", test::SpecialFile::Device, ErrorCode::NotAFile, "is not a regular file"},
        ReadCase{"Folder", test::SpecialFile::Folder, ErrorCode::NotAFile,
                 "is a folder, not a file"},
        ReadCase{"Missing", test::SpecialFile::Missing, ErrorCode::OpenFailed,
                 "cannot open the file: No such file or directory"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReadRegularFile, RefusesAFileOverTheLimitNamingBothSizes) {
    test::TempDir dir;
    const std::string path = test::MakeSpecialFile(dir, test::SpecialFile::Regular, "input.png");

    // The content is "content of input.png", 11 + 9 = 20 bytes, so a limit of 5 is exceeded and
    // both numbers show up in the message.
    const Result<ByteBuffer> read = ReadRegularFile(path, 5);

    EXPECT_EQ(read.status().code(), ErrorCode::FormatLimit);
    EXPECT_EQ(read.status().Within(path).message(), path + ": the file has 20 bytes, more than 5");
}

// A link is refused when links are not followed, whether it leads to a file, a device or
// nowhere; followed, it reads what it leads to.
struct LinkCase {
    const char* name;
    const char* target;  // "" for the regular file beside it
    bool follow;
    ErrorCode code;
};

void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.name; }

class ReadThroughLink : public ::testing::TestWithParam<LinkCase> {};

TEST_P(ReadThroughLink, IsRefusedUnlessFollowed) {
    test::TempDir dir;
    const std::string file = test::MakeSpecialFile(dir, test::SpecialFile::Regular, "secret");
    const std::string link = dir.File("input.txt");
    // An empty target has the terminating zero as its first character, and that selects the
    // regular file made above.
    const std::string target = *GetParam().target ? GetParam().target : file;
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    const test::HangGuard guard;

    const Result<ByteBuffer> read = ReadRegularFile(link, kMaxField, GetParam().follow);

    EXPECT_EQ(read.status().code(), GetParam().code);
    if (read) {
        EXPECT_EQ(read.value(), test::Bytes("content of secret"));
    }
    // The same words are expected for the dangling link, with NotAFile and not OpenFailed: the
    // link itself is the reason, not what became of its target.
    if (!GetParam().follow) {
        EXPECT_EQ(read.status().Within(link).message(),
                  link + ": is a symbolic link, which is not followed");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Links, ReadThroughLink,
    ::testing::Values(LinkCase{"FollowedToAFile", "", true, ErrorCode::Ok},
                      LinkCase{"ToAFile", "", false, ErrorCode::NotAFile},
                      LinkCase{"ToADevice", "/dev/zero", false, ErrorCode::NotAFile},
                      LinkCase{"Dangling", "/nonexistent/file", false, ErrorCode::NotAFile}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace skn
