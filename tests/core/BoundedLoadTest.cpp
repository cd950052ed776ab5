#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <string>

#include "core/Compression.h"
#include "core/PackageIo.h"
#include "core/Parallel.h"
#include "tests/support/PackageBuilder.h"

namespace skn {
namespace {

using test::Bytes;
using test::PackageBuilder;

constexpr std::uint64_t kMiB = 1024 * 1024;

// The process's mapped memory now, from /proc/self/statm.
std::uint64_t MappedBytes() {
    std::ifstream statm("/proc/self/statm");
    std::uint64_t pages = 0;
    statm >> pages;
    return pages * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
}

// Runs body in a child process on one thread whose address space may grow by `allowance` at
// most, so that a load that maps or allocates the file whole fails there; the body's result,
// or -1 when the child did not end normally.
int WithinAddressSpace(std::uint64_t allowance, const std::function<int()>& body) {
    const pid_t child = fork();
    if (child == 0) {
        SetWorkerCount(1);
        const rlimit limit{MappedBytes() + allowance, MappedBytes() + allowance};
        setrlimit(RLIMIT_AS, &limit);
        _exit(body());
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A file of `size` bytes whose first ones are `start` and whose rest is a hole, which costs no
// disk and reads as zeros.
void WriteSparse(const std::string& path, const ByteBuffer& start, std::uint64_t size) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, start.data(), start.size()), static_cast<ssize_t>(start.size()));
    ASSERT_EQ(ftruncate(fd, static_cast<off_t>(size)), 0);
    close(fd);
}

enum class Reader { Whole, Directory, DirectoryAndDamage };

Status LoadWith(Reader reader, const std::string& path, SkinPackage& package) {
    switch (reader) {
        case Reader::Whole:
            return LoadPackage(path, package);
        case Reader::Directory:
            return LoadPackageDirectory(path, package, false);
        case Reader::DirectoryAndDamage:
            return LoadPackageDirectory(path, package, true);
    }
    return {};
}

const char* ReaderName(Reader reader) {
    switch (reader) {
        case Reader::Whole:
            return "Whole";
        case Reader::Directory:
            return "Directory";
        case Reader::DirectoryAndDamage:
            return "DirectoryAndDamage";
    }
    return "";
}

struct StartCase {
    const char* label;
    ByteBuffer start;
    const char* fragment;  // of the refusal
};

void PrintTo(const StartCase& c, std::ostream* os) { *os << c.label; }

ByteBuffer HeaderWith(std::uint32_t count, std::uint32_t directorySize) {
    ByteBuffer bytes = PackageBuilder().EntryCount(count).DirectorySize(directorySize).Build();
    bytes.resize(52);
    return bytes;
}

class FileStart : public testing::TestWithParam<std::tuple<StartCase, Reader>> {};

// A 2 GiB file that its first bytes show to be no package is refused after reading them:
// every reader then stays within a fraction of the file.
TEST_P(FileStart, RefusesAHugeFileByItsFirstBytes) {
    const auto& [c, reader] = GetParam();
    const test::TempDir dir;
    const std::string path = dir.File("huge.skn");
    WriteSparse(path, c.start, std::uint64_t{2} << 30);
    const std::string fragment = c.fragment;
    const Reader chosen = reader;
    EXPECT_EQ(WithinAddressSpace(64 * kMiB,
                                 [&] {
                                     SkinPackage package;
                                     const Status s = LoadWith(chosen, path, package);
                                     if (s.code() != ErrorCode::Malformed) return 1;
                                     if (s.message().find(fragment) == std::string::npos) return 2;
                                     return s.message().find(path) == std::string::npos ? 3 : 0;
                                 }),
              0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FileStart,
    testing::Combine(
        testing::Values(StartCase{"ZeroByte", {0}, "the ID length byte is 0"},
                        StartCase{"IdLengthOne", {1, 'x'}, "the ID length byte is 1"},
                        StartCase{"CountOutOfRange", HeaderWith(0x80000000u, 0), "entry count"},
                        StartCase{"SizeOutOfRange", HeaderWith(1, 0x90000000u), "directory size"},
                        StartCase{"DirectoryPastTheEnd", HeaderWith(0x7FFFFFFF, 0),
                                  "too short for a directory"}),
        testing::Values(Reader::Whole, Reader::Directory, Reader::DirectoryAndDamage)),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).label) + ReaderName(std::get<1>(info.param));
    });

// The header, the directory and the names of a package whose streams claim 1.5 GiB: listing
// reads none of the streams, and finding the damaged ones reads them a piece at a time.
TEST(DirectoryLoad, ReadsNoStreamIntoMemory) {
    constexpr std::uint32_t kStreamAt = 1u << 29;
    constexpr std::uint32_t kStreamSize = 3u << 28;
    PackageBuilder builder;
    builder.AddPacked("a.txt", {}, 100).AddPacked("b.b15", {}, 1u << 30);
    for (std::size_t i = 0; i < 2; ++i) {
        builder.At(i).dataOffset = kStreamAt + i;
        builder.At(i).packedSize = kStreamSize - i;
    }
    const test::TempDir dir;
    const std::string path = dir.File("claims.skn");
    WriteSparse(path, builder.Build(), std::uint64_t{kStreamAt} + kStreamSize);
    for (const bool findDamage : {false, true}) {
        EXPECT_EQ(WithinAddressSpace(64 * kMiB,
                                     [&] {
                                         SkinPackage package;
                                         const Status s =
                                             LoadPackageDirectory(path, package, findDamage);
                                         if (!s || package.entries.size() != 2) return 1;
                                         if (package.entries[1].name != "b.b15") return 2;
                                         // Zeros are no zlib stream.
                                         return package.entries[1].damaged() == findDamage ? 0 : 3;
                                     }),
                  0)
            << "findDamage " << findDamage;
    }
}

struct SourceCase {
    const char* label;
    std::function<ByteBuffer()> make;
};

void PrintTo(const SourceCase& c, std::ostream* os) { *os << c.label; }

class FileAndMemory : public testing::TestWithParam<SourceCase> {};

// A zlib stream of `size` zero bytes.
ByteBuffer Zeros(std::size_t size) { return test::PackLikeInsertion(ByteBuffer(size, 0)); }

// Records that share one stream of 64 KiB, declaring sizes around it.
ByteBuffer SharedStream() {
    constexpr std::uint32_t kSize = 64 * 1024;
    ByteBuffer content(kSize);
    std::uint32_t state = 1;
    for (std::uint8_t& b : content)
        b = static_cast<std::uint8_t>((state = state * 1103515245 + 12345) >> 24);
    PackageBuilder builder;
    builder.AddPacked("s0.txt", test::PackLikeInsertion(content), kSize);
    for (int i = 1; i < 40; ++i) builder.AddPacked("s" + std::to_string(i) + ".txt", {}, 0);
    ByteBuffer first = builder.Build();
    std::uint32_t packed = 0, offset = 0;
    std::memcpy(&packed, &first[52 + 8], 4);
    std::memcpy(&offset, &first[52 + 12], 4);
    for (int i = 1; i < 40; ++i) {
        builder.At(i).size = kSize + 2 - static_cast<std::uint32_t>(i);
        builder.At(i).dataOffset = offset;
        builder.At(i).packedSize = packed - static_cast<std::uint32_t>(i % 3);
    }
    return builder.Build();
}

// Records that share one stream of zeros, their sizes set so that the entries claim half a
// file's size less than the cap on shared streams allows: a file read from disk and its bytes
// in memory must meet that cap alike, whoever holds the file's bytes.
ByteBuffer SharedStreamJustBelowTheCap() {
    constexpr std::size_t kRecords = 8;
    // A stream large beside the rest of the file, so that a few records reach the cap.
    const ByteBuffer stream = Zeros(kMiB);
    PackageBuilder builder;
    builder.AddPacked("z0.txt", stream, kMiB);
    for (std::size_t i = 1; i < kRecords; ++i)
        builder.AddPacked("z" + std::to_string(i) + ".txt", {}, 0);
    const ByteBuffer first = builder.Build();
    std::uint32_t packed = 0, offset = 0;
    std::memcpy(&packed, &first[52 + 8], 4);
    std::memcpy(&offset, &first[52 + 12], 4);
    const std::uint64_t fileSize = first.size();
    const std::uint64_t perRecord = sizeof(SkinEntry) + sizeof(DirectoryRecord);
    const std::uint64_t cap =
        2 * fileSize + 4 * MaxUnpackedSize(fileSize) + kRecords * (perRecord + 64);
    // What the records claim besides their capacities: their bookkeeping, names and streams.
    std::uint64_t left = cap - fileSize / 2 - kRecords * (perRecord + 6 + packed);
    const std::uint64_t most = MaxUnpackedSize(packed);
    for (std::size_t i = 0; i < kRecords; ++i) {
        const std::uint64_t capacity = std::min(left, most);
        builder.At(i).size = static_cast<std::uint32_t>(capacity > 0 ? capacity - 1 : 0);
        builder.At(i).dataOffset = offset;
        builder.At(i).packedSize = packed;
        left -= capacity;
    }
    return builder.Build();
}

// Names far apart in the file, each read on its own.
ByteBuffer ScatteredNames() {
    PackageBuilder builder;
    for (int i = 0; i < 5; ++i) builder.Add("n" + std::to_string(i) + ".ini", Bytes("x=1\r\n"));
    ByteBuffer bytes = builder.Build();
    // Move the last name record 100 KiB further on.
    const std::size_t directory = 52;
    std::uint32_t nameOffset = 0;
    std::memcpy(&nameOffset, &bytes[directory + 4 * 16], 4);
    const std::size_t record = directory + nameOffset;
    const ByteBuffer name(bytes.begin() + static_cast<std::ptrdiff_t>(record),
                          bytes.begin() + static_cast<std::ptrdiff_t>(record + 8));
    const std::size_t moved = bytes.size() + 100 * 1024;
    bytes.resize(moved + name.size());
    std::copy(name.begin(), name.end(), bytes.begin() + static_cast<std::ptrdiff_t>(moved));
    const auto newOffset = static_cast<std::uint32_t>(moved - directory);
    std::memcpy(&bytes[directory + 4 * 16], &newOffset, 4);
    return bytes;
}

// A file and the same bytes in memory load alike, whichever way the file is read: the
// same entries, codes and messages.
TEST_P(FileAndMemory, LoadTheSame) {
    const ByteBuffer bytes = GetParam().make();
    const test::TempDir dir;
    const std::string path = dir.File("p.skn");
    ASSERT_TRUE(test::WriteFile(path, bytes));
    for (const Reader reader : {Reader::Whole, Reader::Directory, Reader::DirectoryAndDamage}) {
        SkinPackage fromFile, fromMemory;
        const Status file = LoadWith(reader, path, fromFile);
        const Status memory =
            reader == Reader::Whole
                ? LoadPackageFromBytes(bytes, path, fromMemory, DefaultMemoryBudget())
                : LoadPackageDirectoryFromBytes(bytes, path, fromMemory,
                                                reader == Reader::DirectoryAndDamage);
        const int r = static_cast<int>(reader);
        ASSERT_EQ(file.message(), memory.message()) << r;
        ASSERT_EQ(fromFile.entries.size(), fromMemory.entries.size()) << r;
        for (std::size_t i = 0; i < fromFile.entries.size(); ++i) {
            const SkinEntry& a = fromFile.entries[i];
            const SkinEntry& b = fromMemory.entries[i];
            EXPECT_EQ(a.name, b.name) << r << " " << i;
            EXPECT_EQ(a.damageCode, b.damageCode) << r << " " << i;
            EXPECT_EQ(a.data, b.data) << r << " " << i;
            EXPECT_EQ(a.packedData, b.packedData) << r << " " << i;
        }
        if (reader == Reader::Whole) continue;
        // The directory tells the damaged entries exactly as unpacking them does.
        SkinPackage whole;
        ASSERT_EQ(LoadPackage(path, whole).ok(), file.ok());
        for (std::size_t i = 0; i < whole.entries.size() && reader == Reader::DirectoryAndDamage;
             ++i) {
            EXPECT_EQ(fromFile.entries[i].damageCode, whole.entries[i].damageCode) << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, FileAndMemory,
    testing::Values(SourceCase{"Sound",
                               [] {
                                   return PackageBuilder()
                                       .Add("skin.ini", Bytes("a=b.b15\r\n"))
                                       .Add("b.b15", ByteBuffer(300, 7))
                                       .Build();
                               }},
                    SourceCase{"Reversed",
                               [] {
                                   return PackageBuilder()
                                       .Add("one.txt", Bytes("1"))
                                       .Add("two.txt", Bytes("22"))
                                       .Reversed()
                                       .DataBeforeNames()
                                       .Build();
                               }},
                    SourceCase{"SharedStreamOfManySizes", SharedStream},
                    SourceCase{"SharedStreamJustBelowTheCap", SharedStreamJustBelowTheCap},
                    SourceCase{"ScatteredNames", ScatteredNames},
                    SourceCase{"NameRunsPastTheEnd",
                               [] {
                                   ByteBuffer b =
                                       PackageBuilder().Add("a.txt", Bytes("abc")).Build();
                                   b.resize(b.size() - 8);
                                   return b;
                               }},
                    SourceCase{"Empty", [] { return ByteBuffer(); }},
                    SourceCase{"HeaderOnly", [] { return PackageBuilder().Build(); }}),
    [](const auto& info) { return std::string(info.param.label); });

// Records that share one stream cannot make a small file claim more than it could unpack to
// once: the editor refuses such a package instead of holding a copy for each record.
TEST(WholeLoad, RefusesRecordsThatShareAStreamBeyondWhatTheFileHolds) {
    PackageBuilder builder;
    builder.AddPacked("p0.b15", Zeros(4 * kMiB), 4 * kMiB);
    for (int i = 1; i < 30; ++i) builder.AddPacked("p" + std::to_string(i) + ".b15", {}, 0);
    const ByteBuffer first = builder.Build();
    std::uint32_t packed = 0, offset = 0;
    std::memcpy(&packed, &first[52 + 8], 4);
    std::memcpy(&offset, &first[52 + 12], 4);
    for (int i = 1; i < 30; ++i) {
        builder.At(i).size = 4 * kMiB;
        builder.At(i).dataOffset = offset;
        builder.At(i).packedSize = packed;
    }
    const ByteBuffer bytes = builder.Build();
    const test::TempDir dir;
    const std::string path = dir.File("shared.skn");
    ASSERT_TRUE(test::WriteFile(path, bytes));
    SkinPackage package;
    const Status loaded = LoadPackage(path, package);
    EXPECT_EQ(loaded.code(), ErrorCode::OutOfMemory) << loaded.message();
    EXPECT_NE(loaded.message().find("loading needs 121 MiB"), std::string::npos)
        << loaded.message();
    // Shared a few times, as a tool might to store one picture under two names, it loads.
    PackageBuilder twice;
    twice.Add("a.b15", ByteBuffer(4 * kMiB, 7)).Add("b.b15", {});
    const ByteBuffer once = twice.Build();
    std::memcpy(&packed, &once[52 + 8], 4);
    std::memcpy(&offset, &once[52 + 12], 4);
    twice.At(1).size = 4 * kMiB;
    twice.At(1).dataOffset = offset;
    twice.At(1).packedSize = packed;
    ASSERT_TRUE(
        LoadPackageFromBytes(twice.Build(), "twice.skn", package, DefaultMemoryBudget()).ok());
    EXPECT_EQ(package.entries[1].data, ByteBuffer(4 * kMiB, 7));
}

// What a stream of input shows at its start: the verdict of its first bytes alone.
TEST(CheckPackageStart, RefusesByTheFirstBytesAndWaitsForTooFew) {
    EXPECT_EQ(CheckPackageStart(ByteBuffer(65536, 0), "in", false).code(), ErrorCode::Malformed);
    EXPECT_EQ(CheckPackageStart(ByteBuffer{1}, "in", false).code(), ErrorCode::Malformed);
    EXPECT_TRUE(CheckPackageStart(ByteBuffer{42, 'S'}, "in", false).ok());
    EXPECT_EQ(CheckPackageStart(ByteBuffer{42, 'S'}, "in", true).code(), ErrorCode::Malformed);
    EXPECT_EQ(CheckPackageStart({}, "in", true).code(), ErrorCode::Malformed);
    EXPECT_TRUE(CheckPackageStart(PackageBuilder().Build(), "in", true).ok());
    EXPECT_EQ(CheckPackageStart(HeaderWith(0x80000000u, 0), "in", false).code(),
              ErrorCode::Malformed);
}

}  // namespace
}  // namespace skn
