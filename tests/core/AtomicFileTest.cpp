#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "core/AtomicFile.h"
#include "tests/support/PackageBuilder.h"

namespace fs = std::filesystem;

namespace skn {
namespace {

using test::Listing;
using test::ReadFileText;
using test::TempDir;

const std::vector<std::uint8_t> kBytes(5000, 0x5A);

mode_t ModeOf(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return 0;
    return info.st_mode & 07777;
}

// Sets the umask for one test and puts the old one back.
class Umask {
  public:
    explicit Umask(mode_t mask) : old_(::umask(mask)) {}
    ~Umask() { ::umask(old_); }

  private:
    mode_t old_;
};

struct WriteCase {
    const char* label;
    bool existing;
    bool keepPermissions;
    mode_t expected;  // with umask 027, over an existing file of mode 0600
};

void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.label; }

class AtomicWrite : public ::testing::TestWithParam<WriteCase> {};

TEST_P(AtomicWrite, LeavesExactlyTheFileWithItsPermissions) {
    const Umask mask(027);
    TempDir dir;
    const std::string path = dir.File("target.bin");
    if (GetParam().existing) {
        ASSERT_TRUE(test::WriteFile(path, "a longer earlier content than the new one, far longer"));
        ::chmod(path.c_str(), 0600);
    }
    AtomicWriteOptions options;
    options.keepPermissions = GetParam().keepPermissions;
    options.sync = false;

    const Status status = WriteFileAtomically(path, kBytes, options);

    ASSERT_TRUE(status.ok()) << status.message();
    EXPECT_EQ(test::ReadFile(path), kBytes);
    EXPECT_EQ(ModeOf(path), GetParam().expected);
    EXPECT_EQ(Listing(dir.path()), (std::vector<std::string>{"target.bin"}));
}

INSTANTIATE_TEST_SUITE_P(Targets, AtomicWrite,
                         ::testing::Values(WriteCase{"New", false, true, 0640},
                                           WriteCase{"NewWithoutKeeping", false, false, 0640},
                                           WriteCase{"ExistingKept", true, true, 0600},
                                           WriteCase{"ExistingNotKept", true, false, 0640}),
                         [](const auto& info) { return std::string(info.param.label); });

// A write that the system cuts short: the file-size limit makes write fail with EFBIG.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, SIG_DFL);
    }

  private:
    rlimit old_{};
};

TEST(AtomicWriteFailure, LeavesNothingUnderANewName) {
    TempDir dir;
    const std::string path = dir.File("new.bin");
    Status status;
    {
        const FileSizeLimit limit(1000);
        status = WriteFileAtomically(path, kBytes);
    }
    EXPECT_EQ(status.code(), ErrorCode::WriteFailed) << status.message();
    EXPECT_TRUE(Listing(dir.path()).empty());
}

TEST(AtomicWriteFailure, LeavesTheEarlierFileAsItWas) {
    TempDir dir;
    const std::string path = dir.File("old.bin");
    ASSERT_TRUE(test::WriteFile(path, "earlier"));
    Status status;
    {
        const FileSizeLimit limit(1000);
        status = WriteFileAtomically(path, kBytes);
    }
    EXPECT_EQ(status.code(), ErrorCode::WriteFailed) << status.message();
    EXPECT_EQ(ReadFileText(path), "earlier");
    EXPECT_EQ(Listing(dir.path()), (std::vector<std::string>{"old.bin"}));
}

// More pieces than one system call takes, of every small size, empty ones among them; the
// size limit cuts the writing short in the middle of a piece.
struct PiecesCase {
    const char* label;
    rlim_t limit;  // RLIM_INFINITY: none
};

void PrintTo(const PiecesCase& c, std::ostream* os) { *os << c.label; }

class AtomicPieces : public ::testing::TestWithParam<PiecesCase> {};

TEST_P(AtomicPieces, WritesThePiecesInOrderOrNothing) {
    TempDir dir;
    const std::string path = dir.File("pieces.bin");
    std::vector<std::vector<std::uint8_t>> storage;
    std::vector<std::uint8_t> joined;
    for (int i = 0; i < 3000; ++i) {
        storage.emplace_back(static_cast<std::size_t>(i % 7), static_cast<std::uint8_t>(i));
        joined.insert(joined.end(), storage.back().begin(), storage.back().end());
    }
    const std::vector<std::span<const std::uint8_t>> pieces(storage.begin(), storage.end());
    Status status;
    {
        const FileSizeLimit limit(GetParam().limit);
        status = WritePiecesAtomically(path, pieces);
    }
    if (GetParam().limit == RLIM_INFINITY) {
        ASSERT_TRUE(status.ok()) << status.message();
        EXPECT_EQ(test::ReadFile(path), joined);
    } else {
        EXPECT_EQ(status.code(), ErrorCode::WriteFailed) << status.message();
        EXPECT_TRUE(Listing(dir.path()).empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Limits, AtomicPieces,
                         ::testing::Values(PiecesCase{"Whole", RLIM_INFINITY},
                                           PiecesCase{"CutShort", 5001}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(SyncFileSystem, FlushesAFolderAndReportsAMissingOne) {
    TempDir dir;
    EXPECT_TRUE(SyncFileSystem(dir.path()).ok());
    const Status missing = SyncFileSystem(dir.File("missing"));
    EXPECT_EQ(missing.code(), ErrorCode::OpenFailed);
    EXPECT_NE(missing.message().find(dir.File("missing")), std::string::npos) << missing.message();
}

}  // namespace
}  // namespace skn
