/*
 * Checks how entries get into, change within and leave a skin package held in memory. Files or raw
 * bytes are packed and added or swapped in, then read back from the entry, from a saved package or
 * from an extracted file. Most tests build their own package, act on it once, and compare names,
 * data, sizes and packed bytes with expected values. Refusal tests check the error code as well as
 * that the package or the output folder did not change. The parameterised suites take their inputs
 * from tables whose labels also become test names.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "core/CodePage.h"
#include "core/Compression.h"
#include "core/Package.h"
#include "core/PackageIo.h"
#include "tests/support/PackageBuilder.h"

namespace fs = std::filesystem;

namespace {

using skn::ByteBuffer;
using skn::ErrorCode;
using skn::SkinPackage;
using skn::test::Bytes;
using skn::test::Listing;
using skn::test::ReadFileText;
using skn::test::WriteFile;

// An entry as loading or insertion would leave it; the packed bytes play no part here.
skn::SkinEntry MakeEntry(const std::string& name, const std::string& data) {
    skn::SkinEntry entry;
    entry.name = name;
    // No zero bytes are added here, so "abc" gives size 3, where InsertFile would give 5. Expected
    // values in the tests below depend on which of the two ways made the entry.
    entry.data = Bytes(data);
    entry.size = static_cast<std::int32_t>(entry.data.size());
    // This is plain text and not a zlib stream. A test that saves and loads such an entry has to
    // pack its data again first.
    entry.packedData = Bytes("packed:" + data);
    return entry;
}

// Entries keep the order of the list, so a pair's position is its index in the package. Equal
// names are kept as separate entries.
SkinPackage MakePackage(const std::vector<std::pair<std::string, std::string>>& entries) {
    SkinPackage package;
    skn::ResetPackage(package);
    for (const auto& [name, data] : entries) package.entries.push_back(MakeEntry(name, data));
    return package;
}

// Comparing this list with an expected one checks the count, the order and the spelling of the
// names in one step.
std::vector<std::string> Names(const SkinPackage& package) {
    std::vector<std::string> names;
    for (const auto& entry : package.entries) names.push_back(entry.name);
    return names;
}

// Compares name, data, packed bytes and size by position; damageCode is not compared.
void ExpectSamePackage(const SkinPackage& actual, const SkinPackage& expected) {
    // A failed ASSERT returns from this helper only, not from the test that called it. It has to
    // come first because the loop indexes both packages by the expected count.
    ASSERT_EQ(actual.entries.size(), expected.entries.size());
    for (std::size_t i = 0; i < expected.entries.size(); ++i) {
        EXPECT_EQ(actual.entries[i].name, expected.entries[i].name) << "entry " << i;
        EXPECT_EQ(actual.entries[i].data, expected.entries[i].data) << "entry " << i;
        EXPECT_EQ(actual.entries[i].packedData, expected.entries[i].packedData) << "entry " << i;
        EXPECT_EQ(actual.entries[i].size, expected.entries[i].size) << "entry " << i;
    }
}

// --- Insertion ---

TEST(InsertFile, ThreeByteFileBecomesFiveByteEntryWithFlagOne) {
    skn::test::TempDir dir;
    WriteFile(dir.File("a.txt"), "abc");
    SkinPackage package;
    skn::ResetPackage(package);

    ASSERT_TRUE(skn::InsertFile(dir.File("a.txt"), package).ok());

    ASSERT_EQ(package.entries.size(), 1u);
    const auto& entry = package.entries[0];
    EXPECT_EQ(entry.name, "a.txt");
    // Three bytes of content plus the two zero bytes that insertion appends.
    EXPECT_EQ(entry.size, 5);
    EXPECT_EQ(entry.data, (ByteBuffer{'a', 'b', 'c', 0, 0}));
    ASSERT_GE(entry.packedData.size(), 2u);
    // 0x78 0x01 is a zlib header: deflate with a 32 KB window, and the level bits for fastest
    // compression. The two bytes are pinned so that a change of compression level shows up here.
    EXPECT_EQ(entry.packedData[0], 0x78);
    EXPECT_EQ(entry.packedData[1], 0x01);
    // The record that saving writes for it.
    const skn::Result<skn::PackageLayout> layout = skn::SavedLayout(package);
    ASSERT_TRUE(layout.ok());
    ASSERT_EQ(layout.value().directory.size(), 1u);
    const auto& record = layout.value().directory[0];
    EXPECT_EQ(record.size, 5);
    EXPECT_EQ(record.packedSize, static_cast<std::int32_t>(entry.packedData.size()));

    // UnpackBuffer replaces the buffer's contents with the unpacked bytes, so it gets a copy and
    // the entry stays intact for the comparison.
    ByteBuffer unpacked = entry.packedData;
    ASSERT_EQ(skn::UnpackBuffer(unpacked, entry.size), 0);
    EXPECT_EQ(unpacked, entry.data);
}

TEST(InsertFile, EmptyFileBecomesTwoZeroBytesInAValidStream) {
    skn::test::TempDir dir;
    WriteFile(dir.File("empty.ini"), "");
    SkinPackage package;
    skn::ResetPackage(package);

    ASSERT_TRUE(skn::InsertFile(dir.File("empty.ini"), package).ok());

    const auto& entry = package.entries.at(0);
    EXPECT_EQ(entry.size, 2);
    EXPECT_EQ(entry.data, (ByteBuffer{0, 0}));
    ASSERT_GE(entry.packedData.size(), 2u);
    EXPECT_EQ(entry.packedData[0], 0x78);
    EXPECT_EQ(entry.packedData[1], 0x01);
    // A zlib header read as a big-endian number must be divisible by 31. Here 0x78 * 256 + 0x01 =
    // 30721 = 31 * 991.
    EXPECT_EQ((entry.packedData[0] * 256 + entry.packedData[1]) % 31, 0);
    ByteBuffer unpacked = entry.packedData;
    ASSERT_EQ(skn::UnpackBuffer(unpacked, entry.size), 0);
    EXPECT_EQ(unpacked, (ByteBuffer{0, 0}));
}

TEST(InsertFile, NamesTheEntryAfterTheLastSlashOnly) {
    skn::test::TempDir dir;
    fs::create_directory(fs::path(dir.path()) / "x");
    WriteFile(fs::path(dir.path()) / "x" / "skin.ini", "[skin]");
    // On POSIX a backslash is an ordinary character in a file name, so this is one file called
    // a\b.txt and not a file b.txt in a folder a.
    WriteFile(fs::path(dir.path()) / "a\\b.txt", "1");
    SkinPackage package;
    skn::ResetPackage(package);

    ASSERT_TRUE(skn::InsertFile((fs::path(dir.path()) / "x" / "skin.ini").string(), package).ok());
    ASSERT_TRUE(skn::InsertFile(dir.File("a\\b.txt"), package).ok());

    EXPECT_EQ(Names(package), (std::vector<std::string>{"skin.ini", "a\\b.txt"}));
}

TEST(InsertFile, PathWithoutSeparatorNamesTheEntryAfterTheWholePath) {
    skn::test::TempDir dir;
    WriteFile(dir.File("theme.txt"), "hello");
    const fs::path before = fs::current_path();
    // A bare name is resolved against the current folder, so the process has to move into the
    // temporary folder for this one call.
    fs::current_path(dir.path());
    SkinPackage package;
    skn::ResetPackage(package);

    const skn::Status status = skn::InsertFile("theme.txt", package);
    // Restored before the assertions, because a failed ASSERT leaves the test at once and later
    // tests in the process would then run from the temporary folder.
    fs::current_path(before);

    ASSERT_TRUE(status.ok()) << status.message();
    EXPECT_EQ(Names(package), (std::vector<std::string>{"theme.txt"}));
}

TEST(InsertFile, StoresTheDiskNameInThePackageCodePage) {
    skn::test::TempDir dir;
    WriteFile(dir.File("你好.txt"), "hi");
    SkinPackage package;
    skn::ResetPackage(package);

    ASSERT_TRUE(skn::InsertFile(dir.File("你好.txt"), package).ok());

    // In GBK the two characters are C4 E3 and BA C3, four bytes in place of the six that UTF-8
    // uses on disk. The ASCII extension is the same in both.
    EXPECT_EQ(package.entries.at(0).name, "\xC4\xE3\xBA\xC3.txt");
}

TEST(InsertFile, SameFileTwiceGivesTwoEntriesAndExtractTakesTheFirst) {
    skn::test::TempDir dir;
    WriteFile(dir.File("a.txt"), "first");
    SkinPackage package;
    skn::ResetPackage(package);
    ASSERT_TRUE(skn::InsertFile(dir.File("a.txt"), package).ok());
    // The same path gets new content of another length, so the extracted file shows which entry
    // was used: 7 bytes for the first, 16 for the second.
    WriteFile(dir.File("a.txt"), "second, longer");
    ASSERT_TRUE(skn::InsertFile(dir.File("a.txt"), package).ok());
    ASSERT_EQ(Names(package), (std::vector<std::string>{"a.txt", "a.txt"}));

    fs::create_directory(fs::path(dir.path()) / "out");
    const auto result = skn::ExtractEntry(dir.File("out/a.txt"), "a.txt", package);

    EXPECT_NE(result.code(), ErrorCode::NotFound);
    EXPECT_TRUE(result.ok()) << result.message();
    // The explicit length 7 keeps the two zero bytes; without it the string would end at the first
    // zero and hold only 5 characters.
    EXPECT_EQ(ReadFileText(fs::path(dir.path()) / "out" / "a.txt"), std::string("first\0\0", 7));
}

// The label selects the input in MakeRefusedInput and also becomes the end of the test name. It
// must therefore match a branch there, be unique, and hold only letters, digits and underscores.
struct InsertRefusal {
    const char* label;
    ErrorCode code;
};

class InsertFileRefuses : public ::testing::TestWithParam<InsertRefusal> {};

// Makes, inside dir, the thing that the case's label describes and returns its path.
std::string MakeRefusedInput(const std::string& label, const skn::test::TempDir& dir) {
    // Nothing is created, so opening the path fails.
    if (label == "Missing") return dir.File("missing.txt");
    if (label == "Folder") {
        fs::create_directory(fs::path(dir.path()) / "folder");
        return dir.File("folder");
    }
    if (label == "TrailingSlash") {
        fs::create_directory(fs::path(dir.path()) / "folder");
        // The folder exists, and the slash leaves no name after the last separator. The case
        // expects NotAFile, as for the folder without a slash.
        return dir.File("folder/");
    }
    if (label == "Device") return "/dev/null";
    if (label == "Fifo") {
        const std::string path = dir.File("fifo");
        // ASSERT macros need a function returning void, so a failed setup ends the process here.
        // The FIFO has no writer, and a plain blocking open for reading would wait on it forever.
        if (::mkfifo(path.c_str(), 0600) != 0) std::abort();
        return path;
    }
    if (label == "TooLargeForTheFormat") {
        // Sparse: one byte more than an entry can hold once the two zero bytes are added.
        const std::string path = dir.File("huge.bin");
        // resize_file needs an existing file, hence the empty one first. The size becomes
        // 2147483646; with two zero bytes that makes 2147483648, one above the largest 32-bit
        // signed value.
        WriteFile(path, "");
        fs::resize_file(path, 2147483647ull - 1);
        return path;
    }
    if (label == "UnencodableName") {
        // The four bytes are UTF-8 for an emoji, which GBK has no code for. The name is valid on
        // disk but cannot be stored in the package.
        const std::string path = dir.File("smile\xF0\x9F\x98\x80.txt");
        WriteFile(path, "x");
        return path;
    }
    if (label == "InvalidUtf8Name") {
        // The byte 0xFF never occurs in valid UTF-8, so the name fails while being decoded, before
        // the target code page matters.
        const std::string path = dir.File("bad\xFF.txt");
        WriteFile(path, "x");
        return path;
    }
    // The file is not created, yet the case expects FormatLimit and not the OpenFailed of a
    // missing file. The name's length therefore has to be checked before the file is opened.
    if (label == "NameOver255Bytes") return dir.File(std::string(256, 'n'));
    // Its size says 0 bytes, but it holds more.
    if (label == "SizeBelowItsContent") return "/proc/self/status";
    // A label without a branch gives an empty path, which the test's first assertion turns into a
    // failure.
    return {};
}

TEST_P(InsertFileRefuses, AndLeavesThePackageAsItWas) {
    skn::test::TempDir dir;
    const std::string path = MakeRefusedInput(GetParam().label, dir);
    ASSERT_FALSE(path.empty());
    // One entry is there beforehand, so the comparison at the end would notice a lost or altered
    // entry as well as an added one.
    SkinPackage package = MakePackage({{"kept.txt", "kept"}});
    const SkinPackage before = package;

    const skn::Status status = skn::InsertFile(path, package);

    EXPECT_FALSE(status.ok());
    EXPECT_EQ(status.code(), GetParam().code) << status.message();
    // The message has to contain the path exactly as it was passed in, so that a user can tell
    // which file was refused.
    EXPECT_NE(status.message().find(path), std::string::npos) << status.message();
    ExpectSamePackage(package, before);
}

// The generator at the end replaces the default numbering, so a failing case shows as its label,
// for example Cases/InsertFileRefuses.AndLeavesThePackageAsItWas/Missing.
INSTANTIATE_TEST_SUITE_P(
    Cases, InsertFileRefuses,
    ::testing::Values(InsertRefusal{"Missing", ErrorCode::OpenFailed},
                      InsertRefusal{"Folder", ErrorCode::NotAFile},
                      InsertRefusal{"TrailingSlash", ErrorCode::NotAFile},
                      InsertRefusal{"Device", ErrorCode::NotAFile},
                      InsertRefusal{"Fifo", ErrorCode::NotAFile},
                      InsertRefusal{"TooLargeForTheFormat", ErrorCode::FormatLimit},
                      InsertRefusal{"UnencodableName", ErrorCode::Encoding},
                      InsertRefusal{"InvalidUtf8Name", ErrorCode::Encoding},
                      InsertRefusal{"NameOver255Bytes", ErrorCode::FormatLimit},
                      InsertRefusal{"SizeBelowItsContent", ErrorCode::ReadFailed}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(InsertFile, RefusesAFileItCannotRead) {
    if (::geteuid() == 0) GTEST_SKIP() << "root reads files whatever their permissions";
    skn::test::TempDir dir;
    WriteFile(dir.File("secret.txt"), "x");
    // Permissions are dropped only after the write, which needs them. The path still names a
    // regular file, so the failure comes from opening it.
    fs::permissions(fs::path(dir.path()) / "secret.txt", fs::perms::none);
    SkinPackage package;
    skn::ResetPackage(package);

    const skn::Status status = skn::InsertFile(dir.File("secret.txt"), package);

    EXPECT_EQ(status.code(), ErrorCode::OpenFailed);
    EXPECT_TRUE(package.entries.empty());
}

// --- Packing and replacing in place ---

TEST(PackEntry, PacksAsInsertionDoes) {
    skn::test::TempDir dir;
    const std::string content = "[Skin]\r\nname=packed\r\n";
    WriteFile(dir.File("skin.ini"), content);
    SkinPackage package;
    skn::ResetPackage(package);
    ASSERT_TRUE(skn::InsertFile(dir.File("skin.ini"), package).ok());

    // The same content goes in once through a file and once as bytes. Equal results mean that
    // PackEntry also appends the two zero bytes and uses the same compression level.
    const skn::Result<skn::SkinEntry> packed = skn::PackEntry("skin.ini", Bytes(content));

    ASSERT_TRUE(packed.ok()) << packed.status().message();
    const skn::SkinEntry& inserted = package.entries[0];
    EXPECT_EQ(packed.value().name, inserted.name);
    EXPECT_EQ(packed.value().data, inserted.data);
    EXPECT_EQ(packed.value().size, inserted.size);
    EXPECT_EQ(packed.value().packedData, inserted.packedData);
    EXPECT_EQ(packed.value().packedData[1], 0x01);
    // PackLikeInsertion gets the data with its two zero bytes already in place, not the bare
    // content; otherwise the streams would differ.
    EXPECT_EQ(packed.value().packedData, skn::test::PackLikeInsertion(inserted.data));
}

TEST(PackEntry, RefusesANameOver255Bytes) {
    // Both sides of the limit: a name of 255 bytes is accepted and one of 256 is refused.
    EXPECT_TRUE(skn::PackEntry(std::string(255, 'n'), Bytes("x")).ok());
    const skn::Result<skn::SkinEntry> packed = skn::PackEntry(std::string(256, 'n'), Bytes("x"));
    EXPECT_EQ(packed.status().code(), ErrorCode::FormatLimit);
    // The call was given a name and bytes but no path, and the status names no subject.
    EXPECT_TRUE(packed.status().subject().empty());
}

TEST(ReplaceEntryData, KeepsTheNameAndThePlaceAndTakesTheNewSizes) {
    SkinPackage package = MakePackage({{"a.txt", "a"}, {"logo.b15", "old"}, {"c.txt", "c"}});
    package.entries[1].damageCode = -3;
    // Copied after the damage code is set, so the snapshot holds the package exactly as the call
    // receives it.
    const SkinPackage before = package;

    ASSERT_TRUE(skn::ReplaceEntryData(1, Bytes("new picture"), package).ok());

    EXPECT_EQ(Names(package), Names(before));
    ASSERT_EQ(package.entries.size(), 3u);
    const skn::SkinEntry& entry = package.entries[1];
    // "new picture" has 11 bytes and the two zero bytes make 13. Replacement appends them just as
    // insertion does.
    EXPECT_EQ(entry.data, Bytes(std::string("new picture\0\0", 13)));
    EXPECT_EQ(entry.size, 13);
    EXPECT_EQ(entry.packedData, skn::test::PackLikeInsertion(entry.data));
    // The code -3 set at the start marked the old data as damaged. New data clears that mark, or
    // the entry could still not be extracted.
    EXPECT_FALSE(entry.damaged());
    // The neighbours on both sides are compared to show that only the chosen index was touched.
    // The explicit std::size_t gives the loop an unsigned index type.
    for (const std::size_t other : {std::size_t{0}, std::size_t{2}}) {
        EXPECT_EQ(package.entries[other].data, before.entries[other].data);
        EXPECT_EQ(package.entries[other].size, before.entries[other].size);
    }
}

TEST(ReplaceEntryData, ThenSaveAndLoadGivesTheNewData) {
    skn::test::TempDir dir;
    SkinPackage package = MakePackage({{"a.txt", "a"}, {"b.txt", "b"}});
    // MakeEntry's packed text could not be unpacked after loading, so both entries get real
    // streams before the save.
    for (skn::SkinEntry& entry : package.entries) {
        entry.packedData = skn::test::PackLikeInsertion(entry.data);
    }
    ASSERT_TRUE(skn::ReplaceEntryData(0, Bytes("replaced"), package).ok());
    ASSERT_TRUE(skn::SavePackage(dir.File("p.skn"), package).ok());

    SkinPackage loaded;
    ASSERT_TRUE(skn::LoadPackage(dir.File("p.skn"), loaded).ok());
    EXPECT_EQ(Names(loaded), (std::vector<std::string>{"a.txt", "b.txt"}));
    // Eight bytes plus two zero bytes come back for the replaced entry, while the other still has
    // its single byte. Loading neither adds nor trims the zero bytes.
    EXPECT_EQ(loaded.entries[0].data, Bytes(std::string("replaced\0\0", 10)));
    EXPECT_EQ(loaded.entries[1].data, Bytes("b"));
}

TEST(AppendEntry, AddsAPackedEntryAsInsertionWould) {
    SkinPackage package = MakePackage({{"a.txt", "a"}});
    skn::Result<skn::SkinEntry> packed = skn::PackEntry("logo.b15", Bytes("picture"));
    ASSERT_TRUE(packed.ok());

    // The packed entry is moved out of the result, so packed must not be read after this line. The
    // checks below look at the package instead.
    ASSERT_TRUE(skn::AppendEntry(std::move(packed).value(), package).ok());

    ASSERT_EQ(package.entries.size(), 2u);
    EXPECT_EQ(package.entries[1].size, 9);
    EXPECT_EQ(package.entries[1].name, "logo.b15");
    EXPECT_EQ(package.entries[1].data, Bytes(std::string("picture\0\0", 9)));
}

TEST(ReplaceEntryData, RefusesAnIndexOutsideThePackage) {
    SkinPackage package = MakePackage({{"a.txt", "a"}});
    const SkinPackage before = package;
    // With one entry the only valid index is 0, so 1 is the first index past the end.
    EXPECT_EQ(skn::ReplaceEntryData(1, Bytes("x"), package).code(), ErrorCode::NotFound);
    ExpectSamePackage(package, before);
}

// --- Extraction ---

class ExtractEntryTest : public ::testing::Test {
  protected:
    // Members are constructed before this body runs, so dir already exists. Extraction goes into a
    // folder of its own: listing it shows just what was written there, and listing its parent
    // shows what landed beside it.
    ExtractEntryTest() { fs::create_directory(out()); }
    fs::path out() const { return fs::path(dir.path()) / "out"; }
    // Joins by plain text on purpose: the / operator of fs::path drops the left side when the
    // right side is absolute, so a name such as /etc/x would leave the output folder. The name is
    // converted from the package's code page to the form used on disk.
    std::string Target(const std::string& name) const {
        return out().string() + "/" + skn::ToCharacterView(name);
    }
    skn::test::TempDir dir;
};

TEST_F(ExtractEntryTest, WritesTheInsertedBytesAndTheirTwoZeroBytes) {
    WriteFile(dir.File("logo.b15"), "12345678");
    SkinPackage package;
    skn::ResetPackage(package);
    ASSERT_TRUE(skn::InsertFile(dir.File("logo.b15"), package).ok());

    const auto result = skn::ExtractEntry(Target("logo.b15"), "logo.b15", package);

    EXPECT_NE(result.code(), ErrorCode::NotFound);
    EXPECT_TRUE(result.ok()) << result.message();
    EXPECT_EQ(ReadFileText(out() / "logo.b15"), std::string("12345678\0\0", 10));
    // A single name in the listing also shows that no temporary file was left behind.
    EXPECT_EQ(Listing(out()), (std::vector<std::string>{"logo.b15"}));
}

TEST_F(ExtractEntryTest, NameDifferingInCaseIsNotFoundAndWritesNothing) {
    const SkinPackage package = MakePackage({{"Skin.ini", "x"}});

    // The path and the requested name agree with each other, so only the lookup can fail: names
    // are compared with case, and Skin.ini is not skin.ini.
    const auto result = skn::ExtractEntry(Target("skin.ini"), "skin.ini", package);

    EXPECT_EQ(result.code(), ErrorCode::NotFound);
    EXPECT_EQ(result.code(), ErrorCode::NotFound);
    EXPECT_TRUE(Listing(out()).empty());
}

TEST_F(ExtractEntryTest, ReplacesALongerFileWhole) {
    // The old file is far longer than the new data. If it were overwritten without being cut or
    // replaced, 995 bytes of z would follow the five new ones.
    WriteFile(out() / "a.txt", std::string(1000, 'z'));
    const SkinPackage package = MakePackage({{"a.txt", "short"}});

    const auto result = skn::ExtractEntry(Target("a.txt"), "a.txt", package);

    ASSERT_TRUE(result.ok()) << result.message();
    EXPECT_EQ(ReadFileText(out() / "a.txt"), "short");
    EXPECT_EQ(Listing(out()), (std::vector<std::string>{"a.txt"}));
}

TEST_F(ExtractEntryTest, WritesADoubleByteNameAsItsCharacterView) {
    // 0x95 0x5C is one GBK character whose trail byte is a backslash.
    const std::string name = "\x95\x5C\xC4\xE3.txt";
    const SkinPackage package = MakePackage({{name, "data"}});

    const auto result = skn::ExtractEntry(Target(name), name, package);

    ASSERT_TRUE(result.ok()) << result.message();
    // A check that went byte by byte would take 0x5C for a separator and refuse the name. The
    // expected file name is the converted one, not the raw package bytes.
    EXPECT_EQ(Listing(out()), (std::vector<std::string>{skn::ToCharacterView(name)}));
}

TEST_F(ExtractEntryTest, RefusesADamagedEntry) {
    SkinPackage package = MakePackage({{"broken.ini", ""}});
    package.entries[0].damageCode = -3;

    const auto result = skn::ExtractEntry(Target("broken.ini"), "broken.ini", package);

    // The entry is found, so the refusal comes from its damage code. No file is written, not even
    // an empty one.
    EXPECT_NE(result.code(), ErrorCode::NotFound);
    EXPECT_EQ(result.code(), ErrorCode::Damaged);
    EXPECT_NE(result.message().find("broken.ini"), std::string::npos);
    EXPECT_TRUE(Listing(out()).empty());
}

TEST_F(ExtractEntryTest, ReportsAMissingFolder) {
    const SkinPackage package = MakePackage({{"a.txt", "x"}});
    const std::string target = (fs::path(dir.path()) / "nowhere" / "a.txt").string();

    const auto result = skn::ExtractEntry(target, "a.txt", package);

    // NotFound is kept for a name that is not in the package; a folder that does not exist on disk
    // is reported as a failed open.
    EXPECT_NE(result.code(), ErrorCode::NotFound);
    EXPECT_EQ(result.code(), ErrorCode::OpenFailed);
    EXPECT_NE(result.message().find(target), std::string::npos);
}

TEST_F(ExtractEntryTest, ReportsATargetThatIsAFolderAndLeavesNoTemporaryFile) {
    fs::create_directory(out() / "a.txt");
    const SkinPackage package = MakePackage({{"a.txt", "x"}});

    const auto result = skn::ExtractEntry(Target("a.txt"), "a.txt", package);

    EXPECT_EQ(result.code(), ErrorCode::NotAFile);
    // The one name listed is the folder made above, so nothing else remained beside it.
    EXPECT_EQ(Listing(out()), (std::vector<std::string>{"a.txt"}));
    EXPECT_TRUE(fs::is_directory(out() / "a.txt"));
}

TEST_F(ExtractEntryTest, ReportsAFolderItCannotWriteTo) {
    if (::geteuid() == 0) GTEST_SKIP() << "root writes whatever the permissions";
    // Read and execute still allow listing and entering the folder, but without write permission
    // no file can be created in it.
    fs::permissions(out(), fs::perms::owner_read | fs::perms::owner_exec);
    const SkinPackage package = MakePackage({{"a.txt", "x"}});

    const auto result = skn::ExtractEntry(Target("a.txt"), "a.txt", package);

    // Given back before the checks, so that the folder does not stay unwritable whatever they
    // find.
    fs::permissions(out(), fs::perms::owner_all);
    EXPECT_EQ(result.code(), ErrorCode::OpenFailed);
    EXPECT_TRUE(Listing(out()).empty());
}

TEST_F(ExtractEntryTest, ReplacesASymbolicLinkInsteadOfWritingThroughIt) {
    WriteFile(fs::path(dir.path()) / "outside.txt", "untouched");
    fs::create_symlink(fs::path(dir.path()) / "outside.txt", out() / "a.txt");
    const SkinPackage package = MakePackage({{"a.txt", "inside"}});

    const auto result = skn::ExtractEntry(Target("a.txt"), "a.txt", package);

    ASSERT_TRUE(result.ok()) << result.message();
    EXPECT_EQ(ReadFileText(fs::path(dir.path()) / "outside.txt"), "untouched");
    // is_symlink looks at the link itself and not at its target, so this shows that a regular file
    // took the link's place while the file it pointed to kept its text.
    EXPECT_FALSE(fs::is_symlink(out() / "a.txt"));
    EXPECT_EQ(ReadFileText(out() / "a.txt"), "inside");
}

TEST_F(ExtractEntryTest, RefusesAPathThatDoesNotEndInTheName) {
    const SkinPackage package = MakePackage({{"a.txt", "x"}});

    // The last part of the path has to be the file name that belongs to the entry. The entry a.txt
    // exists, yet b.txt is refused and nothing is written.
    const auto result = skn::ExtractEntry((out() / "b.txt").string(), "a.txt", package);

    EXPECT_EQ(result.code(), ErrorCode::NameRefused);
    EXPECT_TRUE(Listing(out()).empty());
}

// Shared by the refused and the accepted names. The name holds raw package bytes in the code page,
// not UTF-8.
struct NameCase {
    const char* label;
    std::string name;
};

// The folder setup comes from ExtractEntryTest, which is already a test class, so only the
// parameter interface is added. TestWithParam would bring in a second ::testing::Test base.
class HostileName : public ExtractEntryTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(HostileName, IsRefusedAndNothingIsWrittenAnywhere) {
    const std::string& name = GetParam().name;
    const SkinPackage package = MakePackage({{name, "payload"}});

    // The name is checked on its own and again through extraction, and both must give the same
    // code. The entry really exists under that name, so a failed lookup cannot be what stops it.
    const skn::Status check = skn::CheckExtractName(name);
    const auto result = skn::ExtractEntry(Target(name), name, package);

    EXPECT_EQ(check.code(), ErrorCode::NameRefused);
    EXPECT_FALSE(check.message().empty());
    EXPECT_NE(result.code(), ErrorCode::NotFound);
    EXPECT_EQ(result.code(), ErrorCode::NameRefused);
    EXPECT_TRUE(Listing(out()).empty());
    // The parent folder must still hold nothing but out; a name such as ../x would otherwise show
    // up here.
    EXPECT_EQ(Listing(dir.path()), (std::vector<std::string>{"out"}));
}

// Besides separators, colons and control characters, the table covers Windows device names. They
// count in either case, with one or more extensions and with a blank before the dot: "con .txt" is
// refused because the part before the first dot is con once the blank is dropped.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostileName,
    ::testing::Values(NameCase{"Empty", ""}, NameCase{"Dot", "."}, NameCase{"DotDot", ".."},
                      NameCase{"ParentThenName", "../x"}, NameCase{"Absolute", "/etc/x"},
                      NameCase{"Slash", "a/b"}, NameCase{"Backslash", "a\\b"},
                      NameCase{"ParentBackslash", "..\\x"}, NameCase{"DriveColon", "c:x"},
                      NameCase{"StreamColon", "a.txt:stream"},
                      NameCase{"ControlCharacter", "a\x01.txt"}, NameCase{"Newline", "a\nb"},
                      NameCase{"Delete", "a\x7F"}, NameCase{"Con", "con"},
                      NameCase{"NulWithExtension", "nul.txt"}, NameCase{"UpperPrn", "PRN"},
                      NameCase{"AuxTwoExtensions", "Aux.tar.gz"}, NameCase{"Com1", "COM1"},
                      NameCase{"Lpt9WithExtension", "lpt9.log"},
                      NameCase{"DeviceWithBlank", "con .txt"},
                      NameCase{"LongestDevice", "ConOut$.txt"}),
    [](const auto& info) { return std::string(info.param.label); });

// Pairs a name in package bytes with the UTF-8 file name that extraction must use for it.
struct SubstituteCase {
    const char* label;
    std::string name;
    std::string fileName;
};

class SubstituteName : public ExtractEntryTest,
                       public ::testing::WithParamInterface<SubstituteCase> {};

// A byte without a mapping would show as U+FFFD, which no file name should hold and which
// would make distinct names collide; it is written as %XX instead.
TEST_P(SubstituteName, UnmappedBytesAreWrittenAsHex) {
    const SubstituteCase& c = GetParam();
    const SkinPackage package = MakePackage({{c.name, "payload"}});

    EXPECT_EQ(skn::ExtractFileName(c.name), c.fileName);
    EXPECT_TRUE(skn::CheckExtractName(c.name).ok());
    // Target is not used here because its character view would show the unmapped bytes as U+FFFD.
    // The path has to end in the name that ExtractFileName returns.
    const skn::Status result = skn::ExtractEntry((out() / c.fileName).string(), c.name, package);

    ASSERT_TRUE(result.ok()) << result.message();
    EXPECT_EQ(Listing(out()), (std::vector<std::string>{c.fileName}));
    EXPECT_EQ(ReadFileText(out() / c.fileName), "payload");
}

// An unmapped pair is written out byte by byte, so 81 20 becomes %81%20 and the blank is escaped
// as part of the pair. A lead byte at the end of the name becomes %81 alone, and the mapped pair
// C4 E3 stays a character.
INSTANTIATE_TEST_SUITE_P(
    Cases, SubstituteName,
    ::testing::Values(SubstituteCase{"UnmappedDoubleByte", "a\x81\x20.txt", "a%81%20.txt"},
                      SubstituteCase{"TrailingLeadByte", "a\x81", "a%81"},
                      SubstituteCase{"MappedStaysACharacter", "\xC4\xE3\x81\x20",
                                     "\xE4\xBD\xA0%81%20"},
                      SubstituteCase{"RepeatedCharacters", "\xC4\xE3\x81\x20\xC4\xE3\x81\x20",
                                     "\xE4\xBD\xA0%81%20\xE4\xBD\xA0%81%20"}),
    [](const auto& info) { return std::string(info.param.label); });

// Only the name check runs here, so no output folder is needed.
class AcceptedName : public ::testing::TestWithParam<NameCase> {};

TEST_P(AcceptedName, PassesTheCheck) {
    const skn::Status check = skn::CheckExtractName(GetParam().name);
    EXPECT_TRUE(check.ok()) << check.message();
}

// Near misses of the refused names, which keep the rule from growing too wide. COM0 and COM10 lie
// just outside the device numbers, console.txt only starts like a device, and three dots are an
// ordinary name.
INSTANTIATE_TEST_SUITE_P(
    Cases, AcceptedName,
    ::testing::Values(NameCase{"Plain", "skin.ini"}, NameCase{"DotFile", ".hidden"},
                      NameCase{"ThreeDots", "..."}, NameCase{"Blank", "a b.txt"},
                      NameCase{"StartsLikeDevice", "console.txt"}, NameCase{"Com0", "COM0"},
                      NameCase{"Com10", "COM10"}, NameCase{"NulSuffix", "nul_x.txt"},
                      NameCase{"DoubleByte", "\xC4\xE3\xBA\xC3.b15"},
                      NameCase{"TrailByteBackslash", "\x95\x5C.tgf"},
                      NameCase{"LongerThanAnyDevice", "CONOUT$$.txt"}),
    [](const auto& info) { return std::string(info.param.label); });

// --- Removal ---

TEST(RemoveEntry, MiddleOfThreeLeavesFirstAndThirdWithTheirRecords) {
    // The three data strings differ in length, so a size or packed buffer left at the wrong index
    // would be noticed: after removal, index 1 must have size 3 and not 2.
    SkinPackage package = MakePackage({{"a", "1"}, {"b", "22"}, {"c", "333"}});

    skn::RemoveEntry(1, package);

    EXPECT_EQ(Names(package), (std::vector<std::string>{"a", "c"}));
    ASSERT_EQ(package.entries.size(), 2u);
    EXPECT_EQ(package.entries[0].size, 1);
    EXPECT_EQ(package.entries[1].size, 3);
    EXPECT_EQ(package.entries[1].packedData, Bytes("packed:333"));
}

TEST(RemoveEntry, OnlyEntryThenInsertMakesEntryZeroAgain) {
    skn::test::TempDir dir;
    WriteFile(dir.File("new.txt"), "n");
    SkinPackage package = MakePackage({{"old", "o"}});

    skn::RemoveEntry(0, package);
    EXPECT_TRUE(package.entries.empty());

    // InsertFile works on a package emptied by removal without another ResetPackage.
    ASSERT_TRUE(skn::InsertFile(dir.File("new.txt"), package).ok());
    EXPECT_EQ(Names(package), (std::vector<std::string>{"new.txt"}));
}

// The indexes are signed, so a table row can hold -1 as well as values past the end.
struct RemovalSet {
    const char* label;
    std::vector<std::int32_t> indexes;
};

class RemoveEntries : public ::testing::TestWithParam<RemovalSet> {};

TEST_P(RemoveEntries, MatchesRemovingOneAtATimeFromTheTop) {
    // Two entries are both called "a" but hold different data, so removing by name instead of by
    // index would give another result.
    const SkinPackage original =
        MakePackage({{"a", "1"}, {"b", "2"}, {"a", "3"}, {"d", "4"}, {"e", "5"}});
    SkinPackage oneByOne = original;
    // The set sorts the indexes and drops repeats, so {2, 2, 2} removes one entry and not three.
    const std::set<std::int32_t> unique(GetParam().indexes.begin(), GetParam().indexes.end());
    // Going from the highest index down keeps the lower ones valid. For {1, 3} this removes d and
    // then b; going upwards, b would go first and index 3 would then mean e.
    for (auto it = unique.rbegin(); it != unique.rend(); ++it) {
        // RemoveEntry gets only indexes that exist. For {-1, 1, 5, 99} that leaves just 1, and
        // RemoveEntries has to skip the others by itself.
        if (*it >= 0 && *it < static_cast<std::int32_t>(oneByOne.entries.size()))
            skn::RemoveEntry(*it, oneByOne);
    }
    SkinPackage atOnce = original;

    skn::RemoveEntries(GetParam().indexes, atOnce);

    ExpectSamePackage(atOnce, oneByOne);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RemoveEntries,
    ::testing::Values(RemovalSet{"None", {}}, RemovalSet{"First", {0}}, RemovalSet{"Last", {4}},
                      RemovalSet{"TwoAscending", {1, 3}}, RemovalSet{"TwoDescending", {3, 1}},
                      RemovalSet{"Adjacent", {2, 3}}, RemovalSet{"Scattered", {4, 0, 2}},
                      RemovalSet{"Duplicates", {2, 2, 2}}, RemovalSet{"All", {0, 1, 2, 3, 4}},
                      RemovalSet{"OutOfRangeIgnored", {-1, 1, 5, 99}}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
