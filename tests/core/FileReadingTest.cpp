/*
 * Checks ReadRegularFile on a regular file, a FIFO, a device, a folder, a missing path and a file
 * over the size limit. The tests make the file in a temporary folder, read it and look at the
 * Result: the bytes on success, otherwise an error code and a message. A refusal comes back
 * without a subject, and Within(path) puts the path in front of the cause, as a caller would.
 */
#include "core/FileReading.h"

#include <gtest/gtest.h>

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
    // Declared before the read so that it is in place during the call: opening a FIFO for reading
    // can block until a writer appears.
    const test::HangGuard guard;

    const Result<ByteBuffer> read = ReadRegularFile(path);

    EXPECT_EQ(read.status().code(), GetParam().code);
    EXPECT_TRUE(read.status().subject().empty()) << "the caller names the file";
    // The code was compared above, so success where a refusal was expected has already failed the
    // test; the unused cause of a regular file is never looked at.
    if (read) {
        EXPECT_EQ(read.value(), test::Bytes("content of input.png"));
    } else {
        EXPECT_EQ(read.status().Within(path).message(), path + ": " + GetParam().cause);
    }
}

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

// The content is "content of input.png", 11 + 9 = 20 bytes, against a limit of 5.
TEST(ReadRegularFile, RefusesAFileOverTheLimitNamingBothSizes) {
    test::TempDir dir;
    const std::string path = test::MakeSpecialFile(dir, test::SpecialFile::Regular, "input.png");

    const Result<ByteBuffer> read = ReadRegularFile(path, 5);

    EXPECT_EQ(read.status().code(), ErrorCode::FormatLimit);
    EXPECT_EQ(read.status().Within(path).message(), path + ": the file has 20 bytes, more than 5");
}

}  // namespace
}  // namespace skn
