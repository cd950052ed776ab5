/*
 * Checks that atomic writes put either the whole new content or nothing in place, with the
 * expected permissions and no leftover temporary files. The tests write in a temporary folder
 * through the one-call functions or an AtomicWriter, then compare status, content and folder
 * listing. Parameterised suites vary what stands at the target beforehand and whether an unnamed
 * file may be used. Failures are brought about for real, by a file-size limit, permissions or hard
 * links. The umask and the size limit belong to the whole process, so scope objects change them
 * and put them back.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "core/AtomicFile.h"
#include "core/SystemError.h"
#include "tests/support/PackageBuilder.h"

namespace fs = std::filesystem;

namespace skn {
namespace {

using test::DeadProcess;
using test::Listing;
using test::ReadFileText;
using test::TempDir;

// Longer than the 1000 bytes the failure tests allow, so the limit strikes partway through the
// content.
const std::vector<std::uint8_t> kBytes(5000, 0x5A);

// Keeps the set-user-ID, set-group-ID and sticky bits along with the nine permission bits. A file
// that cannot be examined gives 0, a mode none of the cases expects, so a missing target fails the
// comparison.
mode_t ModeOf(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return 0;
    return info.st_mode & 07777;
}

// Sets the umask for one test and puts the old one back.
class Umask {
  public:
    // ::umask returns the previous mask while it sets the new one, so this one call both saves and
    // changes it.
    explicit Umask(mode_t mask) : old_(::umask(mask)) {}
    ~Umask() { ::umask(old_); }

  private:
    mode_t old_;
};

struct WriteCase {
    const char* label;
    bool existing;
    // Whether the mode of a replaced file carries over to the new one; without an earlier file it
    // makes no difference to the result.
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
    // The exact listing shows that no temporary file stays behind beside the target.
    EXPECT_EQ(Listing(dir.path()), (std::vector<std::string>{"target.bin"}));
}

// A new file gets 0666 & ~027 = 0640. The same mode results when an existing 0600 file is replaced
// without keeping its permissions, which tells that case apart from ExistingKept.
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
        // By default SIGXFSZ ends the process. It is ignored before the limit drops, so a write
        // past the limit returns an error instead.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old_;
        // Just the soft limit is lowered; the hard one stays, so the destructor may raise the soft
        // limit again without privileges.
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // The limit goes back first and the signal second, so at no point does the low limit meet the
    // signal's deadly default.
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
    // Declared outside the block because the limit has to be gone before the checks: it binds any
    // file this process writes, a test report included.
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
    // Writing in place would have truncated the old file before the limit struck; its full text
    // shows that the new bytes went elsewhere.
    EXPECT_EQ(ReadFileText(path), "earlier");
    EXPECT_EQ(Listing(dir.path()), (std::vector<std::string>{"old.bin"}));
}

// More pieces than one system call takes, of every small size, empty ones among them; the
// size limit cuts the writing short in the middle of a piece.
struct PiecesCase {
    const char* label;
    // RLIM_INFINITY also selects the expected outcome in the test: the whole content, or an error
    // and an empty folder.
    rlim_t limit;  // RLIM_INFINITY: none
};

void PrintTo(const PiecesCase& c, std::ostream* os) { *os << c.label; }

class AtomicPieces : public ::testing::TestWithParam<PiecesCase> {};

TEST_P(AtomicPieces, WritesThePiecesInOrderOrNothing) {
    TempDir dir;
    const std::string path = dir.File("pieces.bin");
    std::vector<std::vector<std::uint8_t>> storage;
    std::vector<std::uint8_t> joined;
    // Lengths run through 0 to 6, and each piece is filled with the low byte of its index, so a
    // swapped or dropped piece changes the joined bytes. The total is 428 * 21 + 6 = 8994 bytes,
    // well past the 5001 of CutShort.
    for (int i = 0; i < 3000; ++i) {
        storage.emplace_back(static_cast<std::size_t>(i % 7), static_cast<std::uint8_t>(i));
        joined.insert(joined.end(), storage.back().begin(), storage.back().end());
    }
    // The spans refer to the bytes in storage without copying them, so they are taken once it is
    // complete, and it must stay unchanged until the write ends.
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
        // Bytes written before the limit struck must not remain under any name, neither the
        // target's nor a temporary one.
        EXPECT_TRUE(Listing(dir.path()).empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Limits, AtomicPieces,
                         ::testing::Values(PiecesCase{"Whole", RLIM_INFINITY},
                                           PiecesCase{"CutShort", 5001}),
                         [](const auto& info) { return std::string(info.param.label); });

// The two ways of writing: through an unnamed file, and through a named temporary file as on
// a file system without O_TMPFILE.
class WriteWay : public ::testing::TestWithParam<bool> {
  protected:
    // Tests start from these options and change what they need, so both ways go through the same
    // checks.
    AtomicWriteOptions Options() const {
        AtomicWriteOptions options;
        options.allowUnnamed = GetParam();
        options.sync = false;
        return options;
    }
};

std::string WayName(const ::testing::TestParamInfo<bool>& info) {
    return info.param ? "Unnamed" : "Named";
}

// What stands at the target before a write that may not replace anything.
struct KeptCase {
    const char* label;
    std::function<void(const std::string& path, const TempDir& dir)> make;
};

void PrintTo(const KeptCase& c, std::ostream* os) { *os << c.label; }

// The bool chooses between the unnamed and the named way, as in WriteWay; here it is combined with
// each kind of target.
class KeepExisting : public ::testing::TestWithParam<std::tuple<KeptCase, bool>> {};

TEST_P(KeepExisting, LeavesWhatStandsThereAndReportsIt) {
    TempDir dir;
    const std::string path = dir.File("target.txt");
    std::get<0>(GetParam()).make(path, dir);
    // Taken after the target is made, so it holds the target and whatever the target points to.
    const auto before = Listing(dir.path());
    // Just one case creates this file. In the others both readings are of a missing file and have
    // to agree.
    const std::string outsideBefore = ReadFileText(dir.File("outside.txt"));
    AtomicWriteOptions options;
    // With replace off an existing target has to be reported as Exists, and with followLink off a
    // link counts as the target itself, wherever it leads.
    options.replace = false;
    options.followLink = false;
    options.sync = false;
    options.allowUnnamed = std::get<1>(GetParam());

    const Status status = WriteFileAtomically(path, kBytes, options);

    EXPECT_EQ(status.code(), ErrorCode::Exists) << status.message();
    EXPECT_EQ(Listing(dir.path()), before);
    EXPECT_EQ(ReadFileText(dir.File("outside.txt")), outsideBefore);
    // symlink_status looks at the link and not at what it points to. For LinkToNothing a plain
    // exists on the path would follow the link and give false although the link is still there.
    EXPECT_TRUE(fs::exists(fs::symlink_status(path)));
}

// Five kinds of target times two ways give ten tests, with names such as FileUnnamed and
// FileNamed.
INSTANTIATE_TEST_SUITE_P(
    Targets, KeepExisting,
    ::testing::Combine(::testing::Values(KeptCase{"File",
                                                  [](const std::string& p, const TempDir&) {
                                                      test::WriteFile(p, "old");
                                                  }},
                                         KeptCase{"LinkToAFile",
                                                  [](const std::string& p, const TempDir& d) {
                                                      test::WriteFile(d.File("outside.txt"),
                                                                      "outside");
                                                      fs::create_symlink(d.File("outside.txt"), p);
                                                  }},
                                         KeptCase{"LinkToAFolder",
                                                  [](const std::string& p, const TempDir& d) {
                                                      fs::create_directory(d.File("folder"));
                                                      fs::create_symlink(d.File("folder"), p);
                                                  }},
                                         KeptCase{"LinkToNothing",
                                                  [](const std::string& p, const TempDir& d) {
                                                      // The link's target is not created, so a check that
                                                      // follows links would take the name for free.
                                                      fs::create_symlink(d.File("nothing"), p);
                                                  }},
                                         KeptCase{"Folder",
                                                  [](const std::string& p, const TempDir&) {
                                                      fs::create_directory(p);
                                                  }}),
                       ::testing::Bool()),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).label) +
               (std::get<1>(info.param) ? "Unnamed" : "Named");
    });

TEST_P(WriteWay, ReplacesALinkItselfWhenNotFollowingIt) {
    TempDir dir;
    const std::string path = dir.File("target.txt");
    ASSERT_TRUE(test::WriteFile(dir.File("outside.txt"), "outside"));
    fs::create_symlink(dir.File("outside.txt"), path);
    AtomicWriteOptions options = Options();
    // The new file has to take the place of the link, leaving the file it pointed to alone.
    // Following the link would write into outside.txt instead.
    options.followLink = false;

    ASSERT_TRUE(WriteFileAtomically(path, kBytes, options).ok());

    EXPECT_FALSE(fs::is_symlink(path));
    EXPECT_EQ(test::ReadFile(path), kBytes);
    EXPECT_EQ(ReadFileText(dir.File("outside.txt")), "outside");
    EXPECT_EQ(Listing(dir.path()), (std::vector<std::string>{"outside.txt", "target.txt"}));
}

TEST_P(WriteWay, WritesANewFileAndReplacesAnOldOneLeavingNothingElse) {
    TempDir dir;
    const std::string path = dir.File("target.bin");
    // The first write meets a free name and the second an existing file, so the 3 bytes have to
    // give way to all 5000.
    ASSERT_TRUE(WriteFileAtomically(path, std::vector<std::uint8_t>{1, 2, 3}, Options()).ok());
    ASSERT_TRUE(WriteFileAtomically(path, kBytes, Options()).ok());
    EXPECT_EQ(test::ReadFile(path), kBytes);
    EXPECT_EQ(Listing(dir.path()), (std::vector<std::string>{"target.bin"}));
}

TEST_P(WriteWay, RemovesTheTemporaryFilesOfDeadWritersOnly) {
    TempDir dir;
    const std::string dead = ".skin.skn.skn-tmp-" + std::to_string(DeadProcess()) + "-0-17";
    // The parent process is certain to have been running when its id was read, which makes it a
    // handy living writer.
    const std::string alive = ".skin.skn.skn-tmp-" + std::to_string(::getppid()) + "-0-17";
    // The id of the writing process itself counts as alive too, as another write in the same
    // process could own the file.
    const std::string mine = ".skin.skn.skn-tmp-" + std::to_string(::getpid()) + "-3-9";
    // Near misses that must not be taken for temporary files: the first lacks the skn-tmp part,
    // the second the leading dot, and the third has a letter in its process id.
    const std::vector<std::string> others = {".skin.skn.tmp", "skin.skn-tmp-1-2-3",
                                             ".a.skn-tmp-12x-1-2"};
    for (const std::string& name : {dead, alive, mine})
        ASSERT_TRUE(test::WriteFile(dir.File(name), "x"));
    for (const std::string& name : others) ASSERT_TRUE(test::WriteFile(dir.File(name), "x"));
    EXPECT_TRUE(IsTemporaryName(dead));
    for (const std::string& name : others) EXPECT_FALSE(IsTemporaryName(name)) << name;

    ASSERT_TRUE(WriteFileAtomically(dir.File("skin.skn"), kBytes, Options()).ok());

    std::vector<std::string> expected = others;
    expected.insert(expected.end(), {alive, mine, "skin.skn"});
    // Listing is compared element by element, so the expected names need to be in sorted order as
    // well.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Listing(dir.path()), expected);
}

// How a writer that writes as it goes ends: committed, discarded, or dropped.
enum class WriterEnd { Commit, Discard, Destroy };

// Goes through three endings, each with and without an earlier file, in a fresh folder for each of
// the six combinations. The target may change on Commit alone; otherwise it keeps its earlier
// content or stays absent.
TEST_P(WriteWay, WriterPutsItsFileInPlaceOnlyOnCommit) {
    for (const WriterEnd end : {WriterEnd::Commit, WriterEnd::Discard, WriterEnd::Destroy}) {
        for (const bool existing : {false, true}) {
            SCOPED_TRACE(testing::Message()
                         << "end " << static_cast<int>(end) << ", existing " << existing);
            TempDir dir;
            const std::string path = dir.File("target.bin");
            if (existing) {
                ASSERT_TRUE(test::WriteFile(path, "the earlier content"));
            }
            {
                // The writer lives in this inner block so that its destructor has run before the
                // folder is checked. For Destroy that is the sole thing that can clean up.
                Result<std::unique_ptr<AtomicWriter>> writer = AtomicWriter::Open(path, Options());
                ASSERT_TRUE(writer.ok()) << writer.status().message();
                const std::vector<std::uint8_t> head = {1, 2, 3, 4};
                const std::vector<std::uint8_t> tail = {7, 8};
                // The same two bytes twice, so the body after the 4 reserved bytes is 7, 8, 7, 8
                // and the finished file has 8 bytes.
                const std::span<const std::uint8_t> pieces[] = {tail, tail};
                // A reserved head, the body after it, the head filled in last.
                ASSERT_TRUE(writer.value()->Skip(head.size()).ok());
                ASSERT_TRUE(writer.value()->Write(pieces).ok());
                ASSERT_TRUE(writer.value()->WriteAt(0, head).ok());
                // Nothing new shows under the target's name until the commit.
                if (existing) {
                    // The listing is not compared at this point, since on the named way a
                    // temporary file may rightly stand beside the target.
                    EXPECT_EQ(ReadFileText(path), "the earlier content");
                } else {
                    EXPECT_FALSE(fs::exists(path));
                }
                if (end == WriterEnd::Commit) {
                    ASSERT_TRUE(writer.value()->Commit().ok());
                }
                if (end == WriterEnd::Discard) writer.value()->Discard();
            }
            if (end == WriterEnd::Commit) {
                EXPECT_EQ(test::ReadFile(path),
                          (std::vector<std::uint8_t>{1, 2, 3, 4, 7, 8, 7, 8}));
            } else if (existing) {
                EXPECT_EQ(ReadFileText(path), "the earlier content");
            }
            // The condition covers both operands of ||: one file is expected if there was an
            // earlier one or the write was committed, and an empty folder otherwise.
            EXPECT_EQ(Listing(dir.path()), existing || end == WriterEnd::Commit
                                               ? std::vector<std::string>{"target.bin"}
                                               : std::vector<std::string>{});
        }
    }
}

TEST_P(WriteWay, WriterRefusesAGapPastWhatAFileHoldsForThatReason) {
    TempDir dir;
    const std::string path = dir.File("target.bin");
    Result<std::unique_ptr<AtomicWriter>> writer = AtomicWriter::Open(path, Options());
    ASSERT_TRUE(writer.ok()) << writer.status().message();
    // Whatever failed before must not give the reason.
    errno = ENOENT;
    // 2^64 - 1 is beyond the 2^63 - 1 that a signed 64-bit file offset can hold.
    const Status skipped = writer.value()->Skip(~std::uint64_t{0});
    EXPECT_EQ(skipped.code(), ErrorCode::WriteFailed);
    EXPECT_EQ(skipped.subject(), path);
    // Compared with the text for EFBIG, so a leftover errno such as the ENOENT set above would be
    // noticed.
    EXPECT_EQ(skipped.detail(), SystemErrorText(EFBIG));
}

INSTANTIATE_TEST_SUITE_P(Ways, WriteWay, ::testing::Bool(), WayName);

// Replacing the file by a rename would give skin.skn a new inode while other.skn kept the old
// content, so the two names would silently part. With guardTarget the write is refused and both
// stay as they were.
TEST(AtomicWriteGuard, RefusesAFileWithFurtherHardLinks) {
    TempDir dir;
    const std::string path = dir.File("skin.skn");
    ASSERT_TRUE(test::WriteFile(path, "old"));
    fs::create_hard_link(path, dir.File("other.skn"));
    AtomicWriteOptions options;
    options.guardTarget = true;

    const Status status = WriteFileAtomically(path, kBytes, options);

    EXPECT_EQ(status.code(), ErrorCode::WriteFailed);
    EXPECT_NE(status.message().find(path + ": it has 2 hard links"), std::string::npos)
        << status.message();
    EXPECT_EQ(ReadFileText(path), "old");
    EXPECT_EQ(ReadFileText(dir.File("other.skn")), "old");
    EXPECT_EQ(Listing(dir.path()), (std::vector<std::string>{"other.skn", "skin.skn"}));
}

// A rename needs write permission on the folder, not on the file it replaces. So in a 0777 folder
// a read-only file can be replaced, and it takes the guard to respect the file's own mode.
TEST(AtomicWriteGuard, RefusesAFileTheUserMayNotWriteInAFolderThatAllowsIt) {
    TempDir dir;
    ::chmod(dir.path().c_str(), 0777);
    const std::string path = dir.File("skin.skn");
    ASSERT_TRUE(test::WriteFile(path, "old"));
    ::chmod(path.c_str(), 0444);

    // Root is not held back by the mode bits, so the writes have to run as an ordinary user. The
    // returned number tells which step went wrong: 1 the error code, 2 the message, 3 the
    // unguarded write.
    const int code = test::AsUnprivileged([&] {
        AtomicWriteOptions options;
        options.guardTarget = true;
        const Status status = WriteFileAtomically(path, kBytes, options);
        if (status.code() != ErrorCode::OpenFailed) return 1;
        // rfind with position 0 can match at the start alone, so this checks that the message
        // begins with the path and the reason.
        if (status.message().rfind(path + ": you may not write it", 0) != 0) return 2;
        // Without the guard the folder's permission lets the rename through.
        return WriteFileAtomically(path, kBytes).ok() ? 0 : 3;
    });

    EXPECT_EQ(code, 0);
    // The content comes from the second, unguarded write; the guarded one before it had to fail.
    EXPECT_EQ(test::ReadFile(path), kBytes);
}

TEST(AtomicWriteGuard, KeepsTheGroupWhereTheUserMayGiveIt) {
    // Giving a file to another owner and an arbitrary group takes privileges, so the test is
    // skipped for other users.
    if (::geteuid() != 0) GTEST_SKIP() << "needs a group other than the user's that it may give";
    TempDir dir;
    const std::string path = dir.File("skin.skn");
    ASSERT_TRUE(test::WriteFile(path, "old"));
    // The owner and group are set before the mode, because a change of owner may clear the
    // set-group-ID bit that 02640 contains.
    ASSERT_EQ(::chown(path.c_str(), 4321, 4242), 0);
    ::chmod(path.c_str(), 02640);

    ASSERT_TRUE(WriteFileAtomically(path, kBytes).ok());

    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_gid, 4242u);
    EXPECT_EQ(info.st_uid, 4321u);
    // The replacement is a new file, so owner, group and the set-group-ID bit have to be carried
    // over to it. The order matters there too, for the same reason as above.
    EXPECT_EQ(info.st_mode & 07777, 02640u);
}

TEST(SyncFileSystem, FlushesAFolderAndReportsAMissingOne) {
    TempDir dir;
    EXPECT_TRUE(SyncFileSystem(dir.path()).ok());
    // A folder that cannot be opened is reported as OpenFailed with its path in the message,
    // rather than passing as flushed.
    const Status missing = SyncFileSystem(dir.File("missing"));
    EXPECT_EQ(missing.code(), ErrorCode::OpenFailed);
    EXPECT_NE(missing.message().find(dir.File("missing")), std::string::npos) << missing.message();
}

}  // namespace
}  // namespace skn
