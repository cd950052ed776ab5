/*
 * Exercises loading a package from memory and from a file. PackageBuilder produces valid,
 * rearranged or deliberately broken bytes, which are then loaded and checked for entries, layout,
 * damage codes or the exact refusal. Damage inside a packed stream is recorded on its entry and
 * loading goes on, while a broken structure refuses the whole package and leaves the caller's
 * object alone. The last part reads entries one at a time from an open file, on one or more
 * threads, and compares them with a full load.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <functional>
#include <random>
#include <string>

#include "core/CodePage.h"
#include "core/PackageIo.h"
#include "core/Parallel.h"
#include "tests/support/PackageBuilder.h"

namespace skn {
namespace {

using test::Bytes;
using test::PackageBuilder;

// 64 MiB, far above what the small packages here need, so that only tests passing their own budget
// can meet the limit.
constexpr std::uint64_t kBudget = 64u << 20;

const ByteBuffer kIni = Bytes("[skin]\r\nauthor=me\r\n");
const ByteBuffer kPicture(300, 0x1F);

PackageBuilder TwoEntries() {
    return PackageBuilder().Add("skin.ini", kIni).Add("main.b15", kPicture);
}

// Supplies the file name that the messages are expected to start with, and keeps the layout
// optional for tests that look only at the package.
Status Load(const ByteBuffer& bytes, SkinPackage& package, std::uint64_t budget = kBudget,
            PackageLayout* layout = nullptr) {
    return LoadPackageFromBytes(bytes, "test.skn", package, budget, layout);
}

struct LayoutCase {
    const char* label;
    // Applied to a builder that already holds the two entries, so one list of expectations serves
    // all the arrangements.
    std::function<void(PackageBuilder&)> arrange;
};

void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.label; }

class OtherLayout : public testing::TestWithParam<LayoutCase> {};

TEST_P(OtherLayout, LoadsTheSameEntries) {
    PackageBuilder builder = TwoEntries();
    GetParam().arrange(builder);
    const ByteBuffer bytes = builder.Build();
    SkinPackage package;
    PackageLayout layout;
    ASSERT_TRUE(Load(bytes, package, kBudget, &layout).ok());

    // The sizes are asserted before the references below are taken, because indexing an empty
    // vector would be undefined.
    ASSERT_EQ(layout.entryCount, 2);
    ASSERT_EQ(package.entries.size(), 2u);
    ASSERT_EQ(layout.directory.size(), 2u);
    EXPECT_EQ(package.id, kDefaultPackageId);
    EXPECT_EQ(layout.idLength, 40);
    const SkinEntry& ini = package.entries[0];
    const SkinEntry& picture = package.entries[1];
    EXPECT_EQ(ini.name, "skin.ini");
    EXPECT_EQ(ini.data, kIni);
    EXPECT_EQ(ini.size, static_cast<std::int32_t>(kIni.size()));
    // Loading keeps the packed stream beside the unpacked data; this is what lets a save write the
    // stream back unchanged.
    EXPECT_EQ(ini.packedData, test::PackLikeInsertion(kIni));
    EXPECT_EQ(layout.directory[0].packedSize, static_cast<std::int32_t>(ini.packedData.size()));
    EXPECT_EQ(layout.directory[0].size, ini.size);
    // Follows the recorded offset into the original bytes. Whatever order the parts of the file
    // have, the offset must lead to the very stream that was loaded.
    EXPECT_EQ(std::equal(ini.packedData.begin(), ini.packedData.end(),
                         bytes.begin() + layout.directory[0].dataOffset),
              true);
    EXPECT_FALSE(ini.damaged());
    EXPECT_EQ(picture.name, "main.b15");
    EXPECT_EQ(picture.data, kPicture);
}

// Entries are found through their offsets, so order, padding and the place of names and data do
// not matter. A directory size of 0x7FFFFFFF loads too, which means the stored value must not
// serve as a bound, and the bytes after the ID and after a name may hold other values than zero.
INSTANTIATE_TEST_SUITE_P(
    Layouts, OtherLayout,
    testing::Values(
        LayoutCase{"AsTheEditorWrites", [](PackageBuilder&) {}},
        LayoutCase{"ReverseOrder", [](PackageBuilder& b) { b.Reversed(); }},
        LayoutCase{"Unaligned", [](PackageBuilder& b) { b.Unaligned(); }},
        LayoutCase{"DataBeforeNames", [](PackageBuilder& b) { b.DataBeforeNames(); }},
        LayoutCase{"AllThreeAtOnce",
                   [](PackageBuilder& b) { b.Reversed().Unaligned().DataBeforeNames(); }},
        LayoutCase{"AnyDirectorySize", [](PackageBuilder& b) { b.DirectorySize(0x7FFFFFFF); }},
        LayoutCase{"BytesAfterTheIdAndNamesNotZero",
                   [](PackageBuilder& b) { b.HeaderFiller(1, 2, 3).NameTerminator(0xFF); }}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(LoadPackage, ZeroEntriesKeepIdAndDirectorySize) {
    SkinPackage package;
    PackageLayout layout;
    ASSERT_TRUE(Load(PackageBuilder().Id("My own skin").DirectorySize(12).Build(), package, kBudget,
                     &layout)
                    .ok());
    EXPECT_EQ(package.id, "My own skin");
    EXPECT_EQ(layout.idLength, 11);
    // With no entries the directory needs no bytes, yet the stored 12 is reported as it was read
    // and not recomputed.
    EXPECT_EQ(layout.directorySize, 12);
    EXPECT_EQ(layout.entryCount, 0);
    EXPECT_TRUE(layout.directory.empty());
    EXPECT_TRUE(package.entries.empty());
}

TEST(LoadPackage, NameBytesAreKeptAsStored) {
    SkinPackage package;
    ASSERT_TRUE(Load(PackageBuilder().Add("\x82\xA0\x41", kIni).Build(), package).ok());
    EXPECT_EQ(package.entries[0].name, "\x82\xA0\x41");
}

TEST(LoadPackage, SharedNameRecordsAndDataAreFollowed) {
    PackageBuilder builder = TwoEntries();
    // Name offsets count from the start of the directory. Two records of 16 bytes come first, so
    // 32 is where the first name begins, and both entries then share one name record.
    builder.At(1).nameOffset = 16 * 2;  // the first entry's name record
    const ByteBuffer bytes = builder.Build();
    SkinPackage package;
    ASSERT_TRUE(Load(bytes, package).ok());
    EXPECT_EQ(package.entries[1].name, "skin.ini");
}

TEST(LoadPackage, ReplacesEverythingThePackageHeld) {
    SkinPackage package;
    PackageLayout layout;
    ASSERT_TRUE(Load(TwoEntries().Build(), package, kBudget, &layout).ok());
    package.entries[0].damageCode = -3;
    // The damage code set by hand has to vanish along with the second entry, the ID and the old
    // directory. Loading into a used package or layout must not append to it or leave values
    // behind.
    ASSERT_TRUE(
        Load(PackageBuilder().Id("x").Add("only", kIni).Build(), package, kBudget, &layout).ok());
    ASSERT_EQ(package.entries.size(), 1u);
    EXPECT_EQ(package.entries[0].name, "only");
    EXPECT_FALSE(package.entries[0].damaged());
    EXPECT_EQ(package.id, "x");
    EXPECT_EQ(layout.entryCount, 1);
    EXPECT_EQ(layout.idLength, 1);
    ASSERT_EQ(layout.directory.size(), 1u);
}

struct MalformedCase {
    const char* label;
    // A function, so that the bytes are built when the case runs and not when the suite is
    // registered.
    std::function<ByteBuffer()> bytes;
    ErrorCode code;
    std::string fragment;
};

void PrintTo(const MalformedCase& c, std::ostream* os) { *os << c.label; }

// The length must not exceed the current size, since resize would otherwise add zero bytes where a
// cut is wanted. The buffer is taken by value, so the caller's bytes stay whole.
ByteBuffer Truncated(ByteBuffer bytes, std::size_t length) {
    bytes.resize(length);
    return bytes;
}

class MalformedFile : public testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedFile, IsRefusedNamingTheFileAndTheFault) {
    SkinPackage package;
    ResetPackage(package);
    package.id = "kept";
    const Status status = Load(GetParam().bytes(), package);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.code(), GetParam().code);
    const std::string lead =
        GetParam().code == ErrorCode::Malformed ? "test.skn: not a skin package: " : "test.skn: ";
    // Searching backwards from position 0 can match only at the very start, so this tests for a
    // prefix without scanning the rest of the message.
    EXPECT_EQ(status.message().rfind(lead, 0), 0u) << status.message();
    EXPECT_NE(status.message().find(GetParam().fragment), std::string::npos) << status.message();
    EXPECT_EQ(package.id, "kept");  // the caller's package is untouched
    EXPECT_TRUE(package.entries.empty());
}

// The default ID puts the entry count at byte 44 and the directory size at 48, so cuts at 30, 46
// and 50 land in the ID, the count and the directory size. A cut at 52 + 31 is one byte short of
// two records. The largest count needs 2147483647 * 16 = 34359738352 bytes, more than 32 bits can
// hold. Messages number entries from 1, so At(1) is "entry 2".
INSTANTIATE_TEST_SUITE_P(
    Files, MalformedFile,
    testing::Values(
        MalformedCase{"Empty", [] { return ByteBuffer{}; }, ErrorCode::Malformed, "is empty"},
        MalformedCase{"APngPicture",
                      [] {
                          // The first byte, 0x89 or 137, reads as an ID of 135 characters. The
                          // entry count then lies at 1 + 135 + 3 = 139, inside the filler, and
                          // 0x41414141 is the 1094795585 of the message.
                          ByteBuffer png = Bytes("\x89PNG\r\n\x1a\n");
                          png.resize(200, 0x41);
                          return png;
                      },
                      ErrorCode::Malformed, "too short for a directory of 1094795585 entries"},
        MalformedCase{"InsideTheId", [] { return Truncated(TwoEntries().Build(), 30); },
                      ErrorCode::Malformed, "too short for its header"},
        MalformedCase{"InsideTheCount", [] { return Truncated(TwoEntries().Build(), 46); },
                      ErrorCode::Malformed, "ends inside the entry count"},
        MalformedCase{"InsideTheDirectorySize", [] { return Truncated(TwoEntries().Build(), 50); },
                      ErrorCode::Malformed, "ends inside the directory size"},
        MalformedCase{"IdLengthByte0", [] { return PackageBuilder().IdLengthByte(0).Build(); },
                      ErrorCode::Malformed, "ID length byte is 0, which is below 2"},
        MalformedCase{"IdLengthByte1", [] { return PackageBuilder().IdLengthByte(1).Build(); },
                      ErrorCode::Malformed, "ID length byte is 1, which is below 2"},
        MalformedCase{"CountFourthByte0x80",
                      [] { return TwoEntries().EntryCount(0x80000002).Build(); },
                      ErrorCode::Malformed, "entry count is out of range"},
        MalformedCase{"DirectorySizeFourthByte0xFF",
                      [] { return TwoEntries().DirectorySize(0xFF000000).Build(); },
                      ErrorCode::Malformed, "directory size is out of range"},
        MalformedCase{"CountLargestInASmallFile",
                      [] { return PackageBuilder().EntryCount(0x7FFFFFFF).Build(); },
                      ErrorCode::Malformed,
                      "too short for a directory of 2147483647 entries (34359738352 bytes "
                      "needed, 0 present)"},
        MalformedCase{"CountOneMoreThanTheDirectory",
                      [] { return Truncated(TwoEntries().Build(), 52 + 31); }, ErrorCode::Malformed,
                      "directory of 2 entries"},
        MalformedCase{"SizeOutOfRange",
                      [] {
                          PackageBuilder b = TwoEntries();
                          // The smallest value with the sign bit set, and so the first that a
                          // signed 32-bit size cannot hold.
                          b.At(1).size = 0x80000000;
                          return b.Build();
                      },
                      ErrorCode::Malformed, "entry 2: its size is out of range"},
        MalformedCase{"NameOffsetOutOfRange",
                      [] {
                          PackageBuilder b = TwoEntries();
                          b.At(0).nameOffset = 0xFFFFFFFF;
                          return b.Build();
                      },
                      ErrorCode::Malformed, "entry 1: its name offset is out of range"},
        MalformedCase{"NamePastTheEnd",
                      [] {
                          PackageBuilder b = TwoEntries();
                          b.At(1).nameOffset = 100000;
                          return b.Build();
                      },
                      ErrorCode::Malformed, "entry 2: its name lies outside the file"},
        MalformedCase{"NameLengthRunsPastTheEnd",
                      [] {
                          PackageBuilder b = PackageBuilder().Add("a", {}).Unaligned();
                          // The name still begins inside the file, but a declared length of 40
                          // reaches beyond its end. Start and end therefore need separate checks,
                          // each with its own message.
                          b.At(0).nameLength = 40;
                          return b.Build();
                      },
                      ErrorCode::Malformed, "entry 1: its name runs past the end of the file"},
        MalformedCase{"NameRecordWithoutItsLastByte",
                      [] {
                          PackageBuilder b = PackageBuilder().Unaligned();
                          b.AddPacked("abc", {}, 0);
                          // Header, one record, then the length byte and "abc": the cut removes
                          // just the byte after the name. That byte belongs to the name record, so
                          // the name counts as running past the end.
                          return Truncated(b.Build(), 52 + 16 + 4);
                      },
                      ErrorCode::Malformed, "entry 1: its name runs past the end"},
        MalformedCase{"DataOffsetPastTheEnd",
                      [] {
                          PackageBuilder b = TwoEntries();
                          // Adding the packed size to this offset would overflow a signed 32-bit
                          // sum. The packed size of 0x7FFFFFFF in the next case does the same from
                          // the other side.
                          b.At(1).dataOffset = 0x7FFFFFFF;
                          return b.Build();
                      },
                      ErrorCode::Malformed, "entry 2: its data lies outside the file"},
        MalformedCase{"PackedSizePastTheEnd",
                      [] {
                          PackageBuilder b = TwoEntries();
                          b.At(1).packedSize = 0x7FFFFFFF;
                          return b.Build();
                      },
                      ErrorCode::Malformed, "entry 2: its data lies outside the file"},
        MalformedCase{"DataCutShort",
                      [] {
                          // Built unaligned so that the last byte belongs to the stream; behind an
                          // aligned stream the cut might take only padding.
                          ByteBuffer bytes = TwoEntries().Unaligned().Build();
                          return Truncated(bytes, bytes.size() - 1);
                      },
                      ErrorCode::Malformed, "entry 2: its data lies outside the file"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(LoadPackage, HugeDeclaredSizesForSmallStreamsLoadWhatTheStreamHolds) {
    PackageBuilder builder = TwoEntries();
    // Together the two declared sizes come close to 4 GiB, while the budget below is 1 MiB. A
    // deflate stream grows by a factor of roughly a thousand at most, so streams this short cannot
    // come near their declared sizes.
    builder.At(0).size = 0x7FFFFFFF;
    builder.At(1).size = 0x7FFFFFFE;
    SkinPackage package;
    // Each capacity is capped by what its few bytes of stream can produce.
    ASSERT_TRUE(Load(builder.Build(), package, 1 << 20).ok());
    EXPECT_EQ(package.entries[0].data, kIni);
    // The declared size is kept as stored, even though the data is much shorter, and is not
    // corrected to what was unpacked.
    EXPECT_EQ(package.entries[0].size, 0x7FFFFFFF);
    EXPECT_EQ(package.entries[1].data, kPicture);
}

TEST(LoadPackage, RefusesAPackageThatNeedsMoreThanTheBudget) {
    ByteBuffer big(1 << 20);
    // The values repeat every 251 bytes, so the content packs well and most of the need comes from
    // the two unpacked mebibytes.
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>(i * 7 % 251);
    SkinPackage package;
    const Status status =
        Load(PackageBuilder().Add("a", big).Add("b", big).Build(), package, 1 << 20);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.code(), ErrorCode::OutOfMemory);
    EXPECT_NE(status.message().find("loading needs 3 MiB of memory, more than the 1 MiB allowed"),
              std::string::npos)
        << status.message();
    // The amount named in the refusal has to be enough: the same bytes load once the budget is 3
    // MiB.
    EXPECT_TRUE(Load(PackageBuilder().Add("a", big).Add("b", big).Build(), package, 3 << 20).ok());
}

TEST(DefaultMemoryBudget, IsAtLeastOneGibibyte) {
    EXPECT_GE(DefaultMemoryBudget(), std::uint64_t{1} << 30);
}

struct DamageCase {
    const char* label;
    ByteBuffer packed;
    // The size written in the directory, chosen freely and not taken from the stream.
    std::uint32_t size;
    // The zlib result that unpacking is expected to leave in the entry's damage code.
    int code;
};

void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.label; }

class DamagedStream : public testing::TestWithParam<DamageCase> {};

// The broken entry stands between two good ones, so the test sees that the entry after it still
// loads. Its data stays empty, even if part of the stream could be unpacked, while the stream
// itself is kept byte for byte so that saving reproduces the file exactly.
TEST_P(DamagedStream, LoadsAsDamagedAndSavesBackUnchanged) {
    const ByteBuffer bytes = PackageBuilder()
                                 .Add("first.ini", kIni)
                                 .AddPacked("broken.b15", GetParam().packed, GetParam().size)
                                 .Add("last.ini", kIni)
                                 .Build();
    SkinPackage package;
    ASSERT_TRUE(Load(bytes, package).ok());
    ASSERT_EQ(package.entries.size(), 3u);
    const SkinEntry& broken = package.entries[1];
    EXPECT_EQ(broken.damageCode, GetParam().code);
    EXPECT_TRUE(broken.data.empty());
    EXPECT_EQ(broken.packedData, GetParam().packed);
    EXPECT_EQ(package.entries[2].data, kIni);  // loading went on
    // Damaged entries are listed by index from 0, unlike the numbers in messages, which start at
    // 1.
    EXPECT_EQ(DamagedEntries(package), (std::vector<std::int32_t>{1}));

    Result<ByteBuffer> saved = SerializePackage(package);
    ASSERT_TRUE(saved.ok());
    EXPECT_EQ(saved.value(), bytes);
}

// The two zlib codes tell the faults apart. A picture of 300 bytes with a declared size of 100
// does not fit its output buffer and gives Z_BUF_ERROR; a stream cut to 6 bytes runs out of input
// and gives Z_DATA_ERROR.
INSTANTIATE_TEST_SUITE_P(
    Streams, DamagedStream,
    testing::Values(DamageCase{"NotZlib", Bytes("garbage, not a stream"), 10, Z_DATA_ERROR},
                    DamageCase{"LongerThanSizePlusOne", test::PackLikeInsertion(kPicture), 100,
                               Z_BUF_ERROR},
                    DamageCase{"TruncatedStream", Truncated(test::PackLikeInsertion(kPicture), 6),
                               300, Z_DATA_ERROR}),
    [](const auto& info) { return std::string(info.param.label); });

// Runs over the same broken streams, but reads only the directory. Names and sizes are filled in
// either way, while the data and the packed stream stay empty.
TEST_P(DamagedStream, ListsWithTheSameDamageFromTheDirectoryAlone) {
    const ByteBuffer bytes = PackageBuilder()
                                 .Add("first.ini", kIni)
                                 .AddPacked("broken.b15", GetParam().packed, GetParam().size)
                                 .Build();
    for (const bool findDamage : {false, true}) {
        SkinPackage package;
        PackageLayout layout;
        ASSERT_TRUE(
            LoadPackageDirectoryFromBytes(bytes, "test.skn", package, findDamage, &layout).ok());
        ASSERT_EQ(package.entries.size(), 2u);
        const SkinEntry& broken = package.entries[1];
        EXPECT_EQ(broken.name, "broken.b15");
        EXPECT_EQ(broken.size, static_cast<std::int32_t>(GetParam().size));
        ASSERT_EQ(layout.directory.size(), 2u);
        EXPECT_EQ(layout.directory[1].packedSize,
                  static_cast<std::int32_t>(GetParam().packed.size()));
        // Without the search for damage a code of 0 means only that nobody looked, not that the
        // stream is whole. With it, the code must equal the one a full load gives.
        EXPECT_EQ(broken.damageCode, findDamage ? GetParam().code : 0);
        EXPECT_EQ(package.entries[0].damageCode, 0);
        for (const SkinEntry& entry : package.entries) {
            EXPECT_TRUE(entry.data.empty() && entry.packedData.empty());
        }
    }
}

// A zlib stream starts with a two-byte header, so a shorter one cannot be unpacked. Its bytes are
// taken as the content itself, and neither entry counts as damaged.
TEST(LoadPackage, StreamsUnderTwoBytesAreCopied) {
    SkinPackage package;
    ASSERT_TRUE(
        Load(PackageBuilder().AddPacked("one", {0x41}, 1).AddPacked("none", {}, 0).Build(), package)
            .ok());
    EXPECT_EQ(package.entries[0].data, ByteBuffer{0x41});
    EXPECT_TRUE(package.entries[1].data.empty());
    EXPECT_TRUE(DamagedEntries(package).empty());
}

TEST(LoadPackage, FromAFile) {
    test::TempDir dir;
    const std::string path = dir.File("skin.skn");
    ASSERT_TRUE(test::WriteFile(path, TwoEntries().Build()));
    SkinPackage package;
    ASSERT_TRUE(LoadPackage(path, package).ok());
    EXPECT_EQ(package.entries[1].data, kPicture);
}

TEST(LoadPackage, FileProblemsNameTheFile) {
    test::TempDir dir;
    SkinPackage package;
    Status status = LoadPackage(dir.File("missing.skn"), package);
    EXPECT_EQ(status.code(), ErrorCode::OpenFailed);
    EXPECT_NE(status.message().find("missing.skn: cannot open it: No such file"), std::string::npos)
        << status.message();

    // Passes the temporary directory itself. Its refusal has a code of its own, so a caller can
    // tell it from a file that cannot be opened.
    status = LoadPackage(dir.path(), package);
    EXPECT_EQ(status.code(), ErrorCode::NotAFile);
    EXPECT_NE(status.message().find(dir.path() + ": it is not a file"), std::string::npos);

    const std::string pipe = dir.File("pipe.skn");
    // Mode 0600 lets the owner open the pipe, so the refusal comes from its kind and not from
    // missing permission.
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    status = LoadPackage(pipe, package);  // refused at once, not waiting for a writer
    EXPECT_EQ(status.code(), ErrorCode::NotAFile);

    const std::string path = dir.File("short.skn");
    // The byte 42 announces an ID of 40 characters, but only one follows.
    ASSERT_TRUE(test::WriteFile(path, {42, 'S'}));
    status = LoadPackage(path, package);
    EXPECT_EQ(status.code(), ErrorCode::Malformed);
    EXPECT_EQ(status.message(),
              path + ": not a skin package: the file is too short for its header");
}

// A text cut after a lead byte is odd but harmless: refusing the whole package for it would
// leave the package unreadable. The bytes are kept and the character view ends in U+FFFD.
TEST(LoadPackage, KeepsATextWhoseLastByteIsALeadByte) {
    // Both texts end in a lone lead byte: 0xB0 in the ID, and 0xC1 after the complete pair 82 A0
    // in the name.
    const std::string id = "skin\xB0";
    const std::string name = "a\x82\xA0\xC1";
    const auto bytes = PackageBuilder().Id(id).Add(name, Bytes("x")).Build();
    SkinPackage package;
    const Status status = LoadPackageFromBytes(bytes, "odd.skn", package, DefaultMemoryBudget());
    ASSERT_TRUE(status.ok()) << status.message();
    EXPECT_EQ(package.id, id);
    ASSERT_EQ(package.entries.size(), 1u);
    EXPECT_EQ(package.entries[0].name, name);
    EXPECT_TRUE(ToCharacterView(package.entries[0].name).ends_with("\xEF\xBF\xBD"));
    EXPECT_TRUE(ToCharacterView(package.id).ends_with("\xEF\xBF\xBD"));
    const Result<ByteBuffer> saved = SerializePackage(package);
    ASSERT_TRUE(saved.ok());
    // The U+FFFD exists only in the view. Saving writes the stored bytes, so the file comes back
    // unchanged.
    EXPECT_EQ(saved.value(), bytes);
}

// Entries of many sizes in a row, some past what the reader reads ahead for small ones, an
// empty one and a damaged one among them, bytes that pack poorly so that the streams keep
// their sizes. `seed` changes the bytes but not the sizes.
ByteBuffer ManyEntries(unsigned seed) {
    std::mt19937 random(seed);
    PackageBuilder builder;
    for (std::size_t i = 0; i < 700; ++i) {
        // Entry 0 is empty and entries 50, 150 and so on up to 650 have 40000 bytes. The others
        // vary below 5000: entry 1 has 997 bytes, and entry 6 has 5982 % 5000 = 982.
        const std::size_t size = i == 0 ? 0 : i % 100 == 50 ? 40000 : (i * 997) % 5000;
        ByteBuffer content(size);
        // Drawn for the damaged entry as well, so the contents depend on the seed alone. The
        // standard fixes the output of mt19937, which makes a failure repeatable.
        for (std::uint8_t& b : content) b = static_cast<std::uint8_t>(random());
        const std::string name = "e" + std::to_string(i) + ".bin";
        if (i == 321) {
            // Goes in as the room available and comes back from compress as the real length.
            // Halving that length cuts into the stream itself; half of the bound would not be tied
            // to where the stream ends.
            uLongf packedSize = compressBound(static_cast<uLong>(size));
            ByteBuffer packed(packedSize);
            compress(packed.data(), &packedSize, content.data(), static_cast<uLong>(size));
            packed.resize(packedSize / 2);  // cut short: a damaged stream
            builder.AddPacked(name, packed, static_cast<std::uint32_t>(size));
        } else {
            builder.Add(name, content);
        }
    }
    return builder.Build();
}

struct EntryRead {
    std::int32_t code = 0;
    ByteBuffer data;
    ByteBuffer packed;
};

// Copies the spans inside the callback, so the result does not depend on how long the reader keeps
// its buffers. The packed bytes are stored only for a damaged entry, matching what ExpectAsLoaded
// compares. Worker threads call this too, so it writes only to its own local result.
EntryRead ReadEntry(const EntryReader& reader, std::size_t i) {
    EntryRead read;
    const Status s = reader.Unpack(i, [&](std::int32_t code, std::span<const std::uint8_t> data,
                                          std::span<const std::uint8_t> packed) {
        read.code = code;
        read.data.assign(data.begin(), data.end());
        if (code != 0) read.packed.assign(packed.begin(), packed.end());
        return Status{};
    });
    EXPECT_TRUE(s.ok()) << s.message();
    return read;
}

void ExpectAsLoaded(const EntryRead& read, const SkinEntry& loaded, std::size_t i) {
    EXPECT_EQ(read.code, loaded.damageCode) << "entry " << i;
    EXPECT_EQ(read.data, loaded.data) << "entry " << i;
    // For an undamaged entry ReadEntry leaves the packed bytes empty, so comparing them with the
    // loaded stream would fail.
    if (loaded.damaged()) {
        EXPECT_EQ(read.packed, loaded.packedData) << "entry " << i;
    }
}

// Shares its name with a struct in the file reading tests; both stand in unnamed namespaces, so
// they remain separate types.
struct ReadCase {
    const char* name;
    std::size_t threads;
};

class ReadFromFile : public testing::TestWithParam<ReadCase> {};

TEST_P(ReadFromFile, GivesWhatLoadingGives) {
    test::TempDir dir;
    const std::string path = dir.File("many.skn");
    ASSERT_TRUE(test::WriteFile(path, ManyEntries(1)));
    SkinPackage whole;
    ASSERT_TRUE(LoadPackage(path, whole).ok());
    // Makes sure that the run really includes a damaged entry; without one, the comparison of
    // packed bytes would never be reached.
    ASSERT_TRUE(whole.entries[321].damaged());
    SkinPackage listed;
    Result<std::unique_ptr<EntryReader>> reader = EntryReader::Open(path, listed);
    ASSERT_TRUE(reader.ok()) << reader.status().message();
    // Sized before the threads start. Each index then writes its own slot and the vector never
    // grows, so no lock is needed around the results.
    std::vector<EntryRead> reads(listed.entries.size());
    SetWorkerCount(GetParam().threads);
    ParallelFor(reads.size(), [&](std::size_t i) { reads[i] = ReadEntry(*reader.value(), i); });
    // The worker count outlives this test, so it is set back before the next assertion, which
    // could return early and leave it changed for later tests.
    SetWorkerCount(0);
    ASSERT_EQ(reads.size(), whole.entries.size());
    for (std::size_t i = 0; i < reads.size(); ++i) ExpectAsLoaded(reads[i], whole.entries[i], i);
}

INSTANTIATE_TEST_SUITE_P(Threads, ReadFromFile,
                         testing::Values(ReadCase{"One", 1}, ReadCase{"Four", 4}),
                         [](const auto& info) { return std::string(info.param.name); });

// Two files of the same layout read in turns on one thread, and a reader made again where
// another was: each entry comes from its own file.
TEST(ReadFromFile, TellsReadersApart) {
    test::TempDir dir;
    std::vector<SkinPackage> wholes(2);
    std::vector<std::unique_ptr<EntryReader>> readers;
    for (unsigned k = 0; k < 2; ++k) {
        // Seeds 7 and 8 give the two files equal content sizes but different bytes, so an entry
        // taken from the wrong file shows up as wrong data.
        const std::string path = dir.File("p" + std::to_string(k) + ".skn");
        ASSERT_TRUE(test::WriteFile(path, ManyEntries(k + 7)));
        ASSERT_TRUE(LoadPackage(path, wholes[k]).ok());
        // Goes out of scope at the end of each round while the reader lives on, so the reader must
        // not rely on the package that Open filled.
        SkinPackage listed;
        Result<std::unique_ptr<EntryReader>> reader = EntryReader::Open(path, listed);
        ASSERT_TRUE(reader.ok()) << reader.status().message();
        readers.push_back(std::move(reader).value());
    }
    // Alternates between the readers at the same index, so anything remembered from one reader is
    // at once wrong for the other.
    for (std::size_t i = 0; i < wholes[0].entries.size(); ++i) {
        for (unsigned k = 0; k < 2; ++k)
            ExpectAsLoaded(ReadEntry(*readers[k], i), wholes[k].entries[i], i);
    }
    // Frees the reader of p0.skn before opening another, which may then get the same address. The
    // new one reads p1.skn, so buffers remembered by address alone would deliver entries of the
    // wrong file.
    readers[0].reset();
    SkinPackage listed;
    Result<std::unique_ptr<EntryReader>> again = EntryReader::Open(dir.File("p1.skn"), listed);
    ASSERT_TRUE(again.ok());
    for (std::size_t i = 0; i < 5; ++i)
        ExpectAsLoaded(ReadEntry(*again.value(), i), wholes[1].entries[i], i);
}

}  // namespace
}  // namespace skn
