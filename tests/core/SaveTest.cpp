/*
 * Checks writing skin packages to memory and to disk, both from a package held whole and from a
 * source that makes its entries while the save runs. Builders produce package bytes, Loaded parses
 * them, a save writes the result into a temporary folder, and the test compares bytes, offsets and
 * the folder's listing with what it expects. Failing saves are checked for code, message, an
 * unchanged target and no extra file beside it. The worker count, the file-size limit and the
 * SIGXFSZ handler belong to the whole process, so a test that changes one resets it before it
 * ends.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <tuple>

#include "core/PackageIo.h"
#include "core/Parallel.h"
#include "tests/support/PackageBuilder.h"

namespace skn {
namespace {

using test::Bytes;
using test::Listing;
using test::PackageBuilder;

namespace fs = std::filesystem;

// Callers that need the offsets as the file had them pass a layout; the others leave it null. A
// load failure is reported with EXPECT because the ASSERT macros return without a value and do not
// compile in a function that returns one, so after a failure the caller goes on with whatever the
// package holds.
SkinPackage Loaded(const ByteBuffer& bytes, PackageLayout* layout = nullptr) {
    SkinPackage package;
    const Status status = LoadPackageFromBytes(bytes, "test.skn", package, 64u << 20, layout);
    EXPECT_TRUE(status.ok()) << status.message();
    return package;
}

// Covers plain text, 999 equal bytes under a name with two non-ASCII bytes, and an entry without
// content. The exact lengths matter: the ID takes 11 bytes and the names 8, 6 and 9, and the
// SavedLayout test spells out offsets that follow from them.
PackageBuilder Sample() {
    return PackageBuilder()
        .Id("Sample skin")
        .Add("skin.ini", Bytes("[skin]\r\n"))
        .Add("\xD6\xD0.b15", ByteBuffer(999, 3))
        .Add("empty.txt", {});
}

struct RoundTripCase {
    const char* label;
    PackageBuilder builder;
};

// GoogleTest finds this by argument type and prints the label in failure messages instead of a
// dump of the struct's bytes. It has to stay in the namespace of its type to be found.
void PrintTo(const RoundTripCase& c, std::ostream* os) { *os << c.label; }

class RoundTrip : public testing::TestWithParam<RoundTripCase> {};

// Whatever layout a package was read from, it comes back in the editor's own layout with
// every stream byte for byte, and loads back the same.
TEST_P(RoundTrip, WriteThenReadKeepsEverything) {
    // Holds the layout of the input file, which for the scrambled case differs from the one the
    // save writes. Only the ID length is expected to be equal in both.
    PackageLayout firstLayout;
    const SkinPackage first = Loaded(GetParam().builder.Build(), &firstLayout);
    test::TempDir dir;
    const std::string path = dir.File("out.skn");
    const SkinPackage saving = first;
    ASSERT_TRUE(SavePackage(path, saving).ok());
    // SavedLayout works from the package alone, without a file. Its plan is compared below with
    // the offsets read back from disk, so the two must be kept in step when the writer changes.
    const Result<PackageLayout> planned = SavedLayout(saving);
    ASSERT_TRUE(planned.ok());

    const ByteBuffer written = test::ReadFile(path);
    // The file length is filled up to a multiple of four, whatever the length of the last stream.
    EXPECT_EQ(written.size() % 4, 0u);
    PackageLayout secondLayout;
    const SkinPackage second = Loaded(written, &secondLayout);
    EXPECT_EQ(second.id, first.id);
    EXPECT_EQ(secondLayout.idLength, firstLayout.idLength);
    EXPECT_EQ(secondLayout.directorySize, planned.value().directorySize);
    // These counts are asserted, not just expected, because the loop indexes all three lists with
    // the same i and would run past the end of a shorter one.
    ASSERT_EQ(second.entries.size(), first.entries.size());
    ASSERT_EQ(secondLayout.directory.size(), first.entries.size());
    ASSERT_EQ(planned.value().directory.size(), first.entries.size());
    for (std::size_t i = 0; i < first.entries.size(); ++i) {
        EXPECT_EQ(second.entries[i].name, first.entries[i].name);
        EXPECT_EQ(second.entries[i].size, first.entries[i].size);
        // Comparing the packed bytes as well as the unpacked ones shows that a save copies the
        // streams. Packing them again could give other bytes for the same content.
        EXPECT_EQ(second.entries[i].packedData, first.entries[i].packedData);
        EXPECT_EQ(second.entries[i].data, first.entries[i].data);
        EXPECT_EQ(secondLayout.directory[i].dataOffset, planned.value().directory[i].dataOffset);
        EXPECT_EQ(secondLayout.directory[i].nameOffset, planned.value().directory[i].nameOffset);
    }
    // The editor's layout is the builder's default one.
    PackageBuilder plain;
    plain.Id(first.id);
    for (const SkinEntry& e : first.entries) {
        // The packed streams go in as they are, so the comparison of whole files depends on layout
        // and padding and not on how the builder would compress the content.
        plain.AddPacked(e.name, e.packedData, static_cast<std::uint32_t>(e.size));
    }
    EXPECT_EQ(written, plain.Build());
}

// The last case sits exactly on the limits, an ID of 253 bytes and a name of 255. The FormatLimit
// cases take one byte more, 254 and 256, and must be refused, so together they pin both sides of
// each limit.
INSTANTIATE_TEST_SUITE_P(
    Packages, RoundTrip,
    testing::Values(RoundTripCase{"Sample", Sample()},
                    RoundTripCase{"Scrambled", Sample().Reversed().Unaligned().DataBeforeNames()},
                    RoundTripCase{"Empty", PackageBuilder()},
                    RoundTripCase{"DoubleByteNamesAndId",
                                  PackageBuilder().Id("\xC6\xA4\xB7\xF4").Add("\x82\xA0\x41", {})},
                    RoundTripCase{"LongestTexts", PackageBuilder()
                                                      .Id(std::string(253, 'i'))
                                                      .Add(std::string(255, 'n'), Bytes("x"))}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(SavedLayout, IsTheEditorsLayoutWhateverTheFileHad) {
    PackageLayout loaded;
    // The directory size of 7 is false for three entries. Loading succeeds all the same and
    // reports the 7 as read, which the test confirms further down, while SavedLayout works out its
    // own value.
    const SkinPackage package = Loaded(Sample().Reversed().DirectorySize(7).Build(), &loaded);
    const Result<PackageLayout> layout = SavedLayout(package);
    ASSERT_TRUE(layout.ok());
    ASSERT_EQ(layout.value().directory.size(), 3u);
    // Name offsets count from the start of the directory. Its three records take 48 bytes, 16
    // each, so the first name follows at 48.
    EXPECT_EQ(layout.value().directory[0].nameOffset, 48);
    // The first name moves the second on by 10 bytes: 8 for "skin.ini" and 2 more that each name
    // takes beside its text. The three names thus need 10 + 8 + 11 = 29 bytes.
    EXPECT_EQ(layout.value().directory[1].nameOffset, 48 + 10);
    EXPECT_EQ(layout.value().directory[0].dataOffset, 100);  // 23 + 48 + 29 bytes of names
    // The directory size spans records and names but not the 23 header bytes: 100 - 23 = 77 = 48 +
    // 29.
    EXPECT_EQ(layout.value().directorySize, 100 - 23);
    EXPECT_EQ(loaded.directorySize, 7);
    EXPECT_NE(loaded.directory[0].dataOffset, layout.value().directory[0].dataOffset);
}

TEST(SavePackage, TwiceGivesEqualBytes) {
    SkinPackage package = Loaded(Sample().Build());
    test::TempDir dir;
    ASSERT_TRUE(SavePackage(dir.File("1.skn"), package).ok());
    ASSERT_TRUE(SavePackage(dir.File("2.skn"), package).ok());
    EXPECT_EQ(test::ReadFile(dir.File("1.skn")), test::ReadFile(dir.File("2.skn")));
}

TEST(SavePackage, OverALongerFileLeavesExactlyTheNewLength) {
    test::TempDir dir;
    const std::string path = dir.File("skin.skn");
    // 10000 bytes are far more than the new file needs, so a save that wrote over the old content
    // without cutting it off would leave a tail of 0xEE and a wrong length.
    ASSERT_TRUE(test::WriteFile(path, ByteBuffer(10000, 0xEE)));
    SkinPackage package;
    ResetPackage(package);
    ASSERT_TRUE(SavePackage(path, package).ok());
    EXPECT_EQ(fs::file_size(path), 52u);
    // A temporary file that outlived the save would appear as a second name in this listing.
    EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{"skin.skn"});
}

TEST(SavePackage, AfterRemovingEveryEntryWritesOnlyTheHeader) {
    SkinPackage package = Loaded(Sample().Build());
    package.entries.clear();
    Result<ByteBuffer> bytes = SerializePackage(package);
    ASSERT_TRUE(bytes.ok());
    // The ID stays when the entries go, so the header is still 23 bytes long, and one byte of
    // filling brings it to 24, the next multiple of four.
    EXPECT_EQ(bytes.value().size(), 24u);  // 23 header bytes and one zero byte
}

TEST(SavePackage, KeepsTheTargetsPermissions) {
    test::TempDir dir;
    const std::string path = dir.File("skin.skn");
    ASSERT_TRUE(test::WriteFile(path, {1, 2, 3}));
    // Set with chmod because the process's umask masks the mode of a newly created file but does
    // not affect chmod, so the starting mode is exactly 0640.
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    SkinPackage package = Loaded(Sample().Build());
    ASSERT_TRUE(SavePackage(path, package).ok());
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    // The mask drops the file-type bits of st_mode and keeps the permission, set-ID and sticky
    // bits, so an extra special bit would fail the test too.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST(SavePackage, ThroughASymbolicLinkReplacesTheFileItNames) {
    test::TempDir dir;
    const std::string real = dir.File("real.skn");
    const std::string link = dir.File("link.skn");
    ASSERT_TRUE(test::WriteFile(real, {1, 2, 3}));
    // The first argument is the file pointed to and the second the link that is created.
    fs::create_symlink(real, link);
    SkinPackage package = Loaded(Sample().Build());
    ASSERT_TRUE(SavePackage(link, package).ok());
    // Renaming a finished file over the link itself would turn the link into a regular file and
    // leave real.skn with its three old bytes. This check and the next rule out both.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(test::ReadFile(real), Sample().Build());
}

// The target is a function because the temporary folder exists only once the test runs. Each case
// sets up its own obstacle in that folder and then hands back the path to save to.
struct FailureCase {
    const char* label;
    // Prepares dir and returns the target path; empty to skip the case here.
    std::function<std::string(const test::TempDir&)> target;
    ErrorCode code;
    std::string fragment;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.label; }

class FailedSave : public testing::TestWithParam<FailureCase> {};

TEST_P(FailedSave, LeavesTheOldFileAndReportsTheCause) {
    test::TempDir dir;
    const std::string path = GetParam().target(dir);
    if (path.empty()) GTEST_SKIP() << "permissions do not stop this user";
    // Whatever ReadFile gives for a missing file or a folder is kept as the reference too, so one
    // comparison after the save serves all the cases.
    const ByteBuffer old = test::ReadFile(path);
    const auto before = Listing(dir.path());

    const SkinPackage package = Loaded(Sample().Build());
    const Status status = SavePackage(path, package);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.code(), GetParam().code);
    // rfind with start position 0 can match only at the very beginning, so this demands that the
    // message starts with the path as the caller gave it.
    EXPECT_EQ(status.message().rfind(path + ": ", 0), 0u) << status.message();
    EXPECT_NE(status.message().find(GetParam().fragment), std::string::npos) << status.message();
    EXPECT_EQ(test::ReadFile(path), old);
    EXPECT_EQ(Listing(dir.path()), before);  // no temporary file left behind
}

// The three obstacles are a parent folder that does not exist, a folder in the place of the file,
// and a parent folder that permits no new files. The fragments for the first and last are the C
// library's error texts, so they assume an English or C locale.
INSTANTIATE_TEST_SUITE_P(
    Targets, FailedSave,
    testing::Values(FailureCase{"MissingFolder",
                                [](const test::TempDir& d) { return d.File("nowhere/skin.skn"); },
                                ErrorCode::OpenFailed, "No such file or directory"},
                    FailureCase{"TargetIsAFolder",
                                [](const test::TempDir& d) {
                                    fs::create_directory(d.File("skin.skn"));
                                    return d.File("skin.skn");
                                },
                                ErrorCode::NotAFile, "it is not a file"},
                    FailureCase{"ReadOnlyFolder",
                                [](const test::TempDir& d) -> std::string {
                                    // Root is not bound by the permission bits, so the save would
                                    // succeed. The empty path makes the test skip itself.
                                    if (geteuid() == 0) return "";
                                    const std::string folder = d.File("locked");
                                    fs::create_directory(folder);
                                    test::WriteFile(folder + "/skin.skn", {7, 7, 7});
                                    // Without its write bit the folder accepts no new file and no
                                    // rename, whatever the mode of skin.skn itself. This has to
                                    // come after the file is written into it.
                                    chmod(folder.c_str(), 0555);
                                    return folder + "/skin.skn";
                                },
                                ErrorCode::OpenFailed, "Permission denied"}),
    [](const auto& info) { return std::string(info.param.label); });

// The change is applied to a package that has already loaded, which allows values that the builder
// or loader need not accept, such as a negative size.
struct LimitCase {
    const char* label;
    std::function<void(SkinPackage&)> change;
    std::string fragment;
};

void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.label; }

class FormatLimit : public testing::TestWithParam<LimitCase> {};

TEST_P(FormatLimit, IsRefusedBeforeTouchingTheDisk) {
    test::TempDir dir;
    const std::string path = dir.File("skin.skn");
    ASSERT_TRUE(test::WriteFile(path, {1, 2, 3}));
    SkinPackage package = Loaded(Sample().Build());
    GetParam().change(package);

    const Status status = SavePackage(path, package);
    EXPECT_EQ(status.code(), ErrorCode::FormatLimit);
    EXPECT_NE(status.message().find(GetParam().fragment), std::string::npos) << status.message();
    // The target still holds its first three bytes, so the limits are checked before the file is
    // replaced.
    EXPECT_EQ(test::ReadFile(path), (ByteBuffer{1, 2, 3}));
    EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{"skin.skn"});

    Result<ByteBuffer> bytes = SerializePackage(package);
    EXPECT_EQ(bytes.status().code(), ErrorCode::FormatLimit);
    // Serializing and planning must refuse the package in the same words. Neither is given a path,
    // so their messages can be compared whole, whereas the message from SavePackage is only
    // searched for the fragment.
    EXPECT_EQ(SavedLayout(package).status().message(), bytes.status().message());
}

// Entry numbers in the messages count from 1 while the lambdas index from 0, so entries[2] is
// reported as "entry 3". The double-byte case shows that limits count bytes: 256 bytes of 0xD6
// would be only 128 characters if read in pairs, yet they are refused.
INSTANTIATE_TEST_SUITE_P(
    Limits, FormatLimit,
    testing::Values(LimitCase{"IdOf254Bytes", [](SkinPackage& p) { p.id.assign(254, 'i'); },
                              "the package ID takes 254 bytes, more than the 253"},
                    LimitCase{"NameOf256Bytes",
                              [](SkinPackage& p) { p.entries[2].name.assign(256, 'n'); },
                              "entry 3: its name takes 256 bytes, more than the 255"},
                    LimitCase{"DoubleByteNameCountsBytes",
                              [](SkinPackage& p) { p.entries[0].name = std::string(256, '\xD6'); },
                              "entry 1: its name takes 256 bytes"},
                    LimitCase{"NegativeSize", [](SkinPackage& p) { p.entries[1].size = -1; },
                              "entry 2: its size is negative"}),
    [](const auto& info) { return std::string(info.param.label); });

// A write that fails part-way (here the file-size limit stands in for a full disk).
TEST(SavePackage, WriteFailureLeavesTheOldFile) {
    test::TempDir dir;
    const std::string path = dir.File("skin.skn");
    const ByteBuffer old(100, 0x55);
    ASSERT_TRUE(test::WriteFile(path, old));
    // The 65536 bytes are stored as the packed stream itself, so no compression can bring the file
    // under the 4096-byte limit set below. Loading happens before that limit is in force.
    SkinPackage package =
        Loaded(PackageBuilder().AddPacked("big", ByteBuffer(64 << 10, 1), 1).Build());

    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    // Only the soft limit is lowered. The hard limit stays, because a process without privileges
    // could not raise it again afterwards.
    small.rlim_cur = 4096;
    // Going over the limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored, the write fails with EFBIG instead, whose text is the "File too large" expected
    // below.
    const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const Status status = SavePackage(path, package);
    // Limit and handler are restored before the first check, since they hold for the whole process
    // and would also affect a test report written to a file.
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(status.code(), ErrorCode::WriteFailed);
    EXPECT_NE(status.message().find(path + ": cannot write it: File too large"), std::string::npos)
        << status.message();
    EXPECT_EQ(test::ReadFile(path), old);
    EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{"skin.skn"});
}

}  // namespace
}  // namespace skn

namespace skn {
namespace {

// A source that makes the package's entries as they stand, failing at `failAt` (with
// NotFound) or giving `wrongName` a name of another length.
PackageSource SourceOf(const SkinPackage& package, std::size_t failAt = SIZE_MAX,
                       std::size_t wrongName = SIZE_MAX) {
    // The name lengths are given up front while names and contents come later from make, so each
    // name must turn out as long as announced. The lambda keeps a reference to the package, which
    // therefore has to outlive the source. It changes nothing but the entry it was handed, so
    // calls on several threads share only data they read. SIZE_MAX matches no index and so
    // switches a fault off.
    PackageSource source;
    source.id = package.id;
    for (const SkinEntry& e : package.entries) source.nameLengths.push_back(e.name.size());
    source.make = [&package, failAt, wrongName](std::size_t i, SkinEntry& entry,
                                                const PackageSource::Reserve& reserve) -> Status {
        // Every third entry takes no memory of its own, as one that fails at once.
        if (i % 3 != 0) reserve(package.entries[i].packedData.size() * 2);
        // Comes after the reservation, so a failing entry whose index is not a multiple of three
        // fails with memory already claimed. Entry 150 fails without a claim, entry 200 with one.
        if (i == failAt) return {ErrorCode::NotFound, "file " + std::to_string(i), "it is gone"};
        entry.name = package.entries[i].name;
        // One byte more than nameLengths announced for this entry.
        if (i == wrongName) entry.name += "x";
        entry.size = package.entries[i].size;
        entry.packedData = package.entries[i].packedData;
        entry.data = package.entries[i].data;
        return {};
    };
    return source;
}

// Sets the thread count for one test and puts the machine's back.
class Workers {
  public:
    // An ASSERT that fails leaves the test early, and the destructor then still resets the count.
    // The tests declare this object first, so it is destroyed after their other locals.
    explicit Workers(std::size_t count) { SetWorkerCount(count); }
    ~Workers() { SetWorkerCount(0); }
};

PackageBuilder Many(std::size_t count) {
    PackageBuilder builder;
    for (std::size_t i = 0; i < count; ++i) {
        // Sizes run through 0 to 1499 in uneven steps: entry 0 is empty, entry 40 has 1480 bytes
        // and entry 41 has 1517 % 1500 = 17. Neighbouring entries thus take different amounts of
        // work.
        ByteBuffer content(i * 37 % 1500);
        for (std::size_t k = 0; k < content.size(); ++k)
            content[k] = static_cast<std::uint8_t>((k * k + i) % 251);
        // The index at the end keeps the names distinct although letters and lengths repeat. Entry
        // 10 is "kk10": 1 + 10 % 9 = 2 letters, the eleventh of the alphabet.
        builder.Add(std::string(1 + i % 9, static_cast<char>('a' + i % 26)) + std::to_string(i),
                    content);
    }
    return builder;
}

PackageBuilder Mixed() {
    ByteBuffer noise(70000);
    std::uint32_t x = 12345;
    for (std::uint8_t& b : noise) {
        // Unsigned arithmetic wraps at 32 bits by definition, so the sequence is the same on each
        // run and platform. The top byte is taken because the low bits of such a generator repeat
        // after a short period. The result hardly compresses, unlike the equal bytes of the entry
        // before it.
        x = x * 1103515245u + 12345u;
        b = static_cast<std::uint8_t>(x >> 24);
    }
    return PackageBuilder()
        .Add("skin.ini", Bytes("[skin]\r\nname=test\r\n"))
        .Add("a.B15", ByteBuffer(724 * 2 * 40, 0x1F))
        .Add("noise.TGF", noise)
        .Add("one", ByteBuffer(1, 9))
        .Add("two", ByteBuffer(2, 9))
        .Add("three", ByteBuffer(3, 9))
        .Add("none", {});
}

struct StreamCase {
    const char* label;
    PackageBuilder builder;
};

void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.label; }

// Each package is combined with each thread count, so six packages and two counts give twelve
// tests.
class StreamedSave : public testing::TestWithParam<std::tuple<StreamCase, std::size_t>> {};

// Saving as the entries are made gives the very bytes of saving the package held whole,
// however many threads make them, and the file loads back the same.
TEST_P(StreamedSave, WritesTheBytesOfTheWholePackage) {
    const Workers workers(std::get<1>(GetParam()));
    const SkinPackage package = Loaded(std::get<0>(GetParam()).builder.Build());
    Result<ByteBuffer> whole = SerializePackage(package);
    ASSERT_TRUE(whole.ok()) << whole.status().message();
    test::TempDir dir;
    const std::string path = dir.File("out.skn");
    // With a file already at the path, the save has to replace it, and the listing below can hold
    // just the one name.
    ASSERT_TRUE(test::WriteFile(path, "an earlier file"));

    // The temporary source refers to package, which lives until the end of the test.
    const Status saved = SavePackageAsMade(path, SourceOf(package));

    ASSERT_TRUE(saved.ok()) << saved.message();
    EXPECT_EQ(test::ReadFile(path), whole.value());
    EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{"out.skn"});
    const SkinPackage back = Loaded(test::ReadFile(path));
    ASSERT_EQ(back.entries.size(), package.entries.size());
    for (std::size_t i = 0; i < back.entries.size(); ++i) {
        EXPECT_EQ(back.entries[i].name, package.entries[i].name);
        EXPECT_EQ(back.entries[i].data, package.entries[i].data);
        // For the damaged stream this shows that it was stored as it was and not repaired or
        // dropped: it fails to unpack with the same code as before.
        EXPECT_EQ(back.entries[i].damageCode, package.entries[i].damageCode);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Packages, StreamedSave,
    testing::Combine(
        testing::Values(StreamCase{"Empty", PackageBuilder()},
                        StreamCase{"OneEntry", PackageBuilder().Add("a.txt", Bytes("text"))},
                        StreamCase{"TextsAndPictures", Mixed()},
                        // Streams kept from an earlier file: another layout, a damaged one.
                        StreamCase{"StreamsOfAnOlderFile",
                                   Sample().Reversed().Unaligned().DataBeforeNames().AddPacked(
                                       "damaged", {0x78, 0x01, 0xFF, 0xFF, 0x00}, 40)},
                        StreamCase{"MoreEntriesThanAreHeld", Many(300)},
                        StreamCase{"LongestTexts", PackageBuilder()
                                                       .Id(std::string(253, 'i'))
                                                       .Add(std::string(255, 'n'), Bytes("x"))}),
        testing::Values(std::size_t{1}, std::size_t{4})),
    [](const auto& info) {
        // Gives names such as "EmptyOn4Threads". GoogleTest accepts only letters, digits and
        // underscores here, and the names in a suite must differ, hence the thread count.
        return std::string(std::get<0>(info.param).label) + "On" +
               std::to_string(std::get<1>(info.param)) + "Threads";
    });

// A case switches on only the faults it needs. SIZE_MAX in either index and an empty function in
// change mean that fault is absent.
struct StreamFailure {
    const char* label;
    std::size_t failAt;
    std::size_t wrongName;
    std::function<void(SkinPackage&)> change;
    rlim_t fileSizeLimit;  // 0: none
    ErrorCode code;
    std::string fragment;
};

void PrintTo(const StreamFailure& c, std::ostream* os) { *os << c.label; }

class StreamedSaveFailure : public testing::TestWithParam<std::tuple<StreamFailure, std::size_t>> {
};

// A failure on the way leaves the earlier file as it was and nothing beside it.
TEST_P(StreamedSaveFailure, LeavesTheTargetAndNoTemporaryFile) {
    const StreamFailure& c = std::get<0>(GetParam());
    const Workers workers(std::get<1>(GetParam()));
    SkinPackage package = Loaded(Many(300).Build());
    // An empty std::function throws when called, so cases without a change are passed over here.
    if (c.change) c.change(package);
    test::TempDir dir;
    const std::string path = dir.File("out.skn");
    ASSERT_TRUE(test::WriteFile(path, "an earlier file"));

    Status saved;
    {
        struct rlimit old {};
        if (c.fileSizeLimit) {
            ::getrlimit(RLIMIT_FSIZE, &old);
            ::signal(SIGXFSZ, SIG_IGN);
            struct rlimit limit = old;
            // Lowers the soft limit alone, so that the old value can be set again after the save.
            // The 300 entries have to need more than this many bytes for the write to fail.
            limit.rlim_cur = c.fileSizeLimit;
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        // Nothing else runs under the lowered limit: the package was loaded and the earlier file
        // written before it was set.
        saved = SavePackageAsMade(path, SourceOf(package, c.failAt, c.wrongName));
        // The limit is lifted before the checks, which read files and may write a report.
        if (c.fileSizeLimit) {
            ::setrlimit(RLIMIT_FSIZE, &old);
            ::signal(SIGXFSZ, SIG_DFL);
        }
    }

    EXPECT_EQ(saved.code(), c.code) << saved.message();
    EXPECT_NE(saved.message().find(c.fragment), std::string::npos) << saved.message();
    EXPECT_EQ(test::ReadFileText(path), "an earlier file");
    EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{"out.skn"});
}

// Numbers in "file 150" come from the test's own source and count from 0, while "entry 121" and
// "entry 34" come from the saving code and count from 1, for indexes 120 and 33. In
// EntryFailsAfterALimit the fault at index 120 must not end the save at once, because the entry at
// 200, which cannot be made, decides the error.
INSTANTIATE_TEST_SUITE_P(
    Cases, StreamedSaveFailure,
    testing::Combine(
        testing::Values(
            StreamFailure{"EntryFailsMidway",
                          150,
                          SIZE_MAX,
                          {},
                          0,
                          ErrorCode::NotFound,
                          "file 150: it is gone"},
            StreamFailure{"FirstEntryFails", 0, SIZE_MAX, {}, 0, ErrorCode::NotFound, "file 0"},
            StreamFailure{"DiskFull",
                          SIZE_MAX,
                          SIZE_MAX,
                          {},
                          20000,
                          ErrorCode::WriteFailed,
                          "cannot write it"},
            StreamFailure{"NegativeSize", SIZE_MAX, SIZE_MAX,
                          [](SkinPackage& p) { p.entries[120].size = -1; }, 0,
                          ErrorCode::FormatLimit, "out.skn: entry 121: its size is negative"},
            // As when the package is held whole: an entry that cannot be made comes first.
            StreamFailure{"EntryFailsAfterALimit", 200, SIZE_MAX,
                          [](SkinPackage& p) { p.entries[120].size = -1; }, 0, ErrorCode::NotFound,
                          "file 200"},
            StreamFailure{
                "NameOfAnotherLength", SIZE_MAX, 33, {}, 0, ErrorCode::FormatLimit, "entry 34"}),
        testing::Values(std::size_t{1}, std::size_t{4})),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).label) + "On" +
               std::to_string(std::get<1>(info.param)) + "Threads";
    });

}  // namespace
}  // namespace skn

namespace skn {
namespace {

// Entries that say they need much memory are made only as many at a time as its share allows
// (48 MiB beside the largest entry), however many threads there are.
TEST(StreamedSaveMemory, MakesOnlyAsManyLargeEntriesAtATimeAsTheShareAllows) {
    // Set by hand here and not through Workers, so the count is reset right after the save, ahead
    // of the ASSERT that could leave the test.
    SetWorkerCount(8);
    const SkinPackage package = Loaded(Many(40).Build());
    PackageSource source = SourceOf(package);
    std::atomic<int> making{0};
    std::atomic<int> most{0};
    // A copy of the original function. Calling source.make from within its replacement would call
    // the replacement again without end.
    const auto make = source.make;
    source.make = [&](std::size_t i, SkinEntry& entry, const PackageSource::Reserve& reserve) {
        // Claims 40 MiB for each entry, although the real content stays under 1500 bytes. The
        // claim alone is what limits the number made at once.
        reserve(std::uint64_t{40} << 20);
        const int now = ++making;
        int seen = most.load();
        // Raises the peak to now unless another thread has already recorded as much. A failed
        // exchange loads the current peak into seen, so the loop compares again and stops once
        // seen is no lower than now.
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
        // Keeps each call open for a while, so that calls which are allowed to overlap do overlap
        // and are counted.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        // The inner function gets a reserve that does nothing, which leaves the 40 MiB as the only
        // claim for this entry.
        const Status made = make(i, entry, [](std::uint64_t) {});
        --making;
        return made;
    };
    test::TempDir dir;
    const Status saved = SavePackageAsMade(dir.File("out.skn"), source);
    SetWorkerCount(0);

    ASSERT_TRUE(saved.ok()) << saved.message();
    // One entry of 40 MiB counts as the largest, and beside it the 48 MiB share holds one more,
    // since two would need 80. This is an upper bound only, so a run that never overlaps passes
    // too.
    EXPECT_LE(most.load(), 2);
    EXPECT_EQ(test::ReadFile(dir.File("out.skn")), SerializePackage(package).value());
}

}  // namespace
}  // namespace skn
