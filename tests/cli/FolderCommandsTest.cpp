/*
 * Tests turning a skin package into a folder and back, and comparing two packages, mostly by
 * running the command line tool and in places by calling the library functions under it. The usual
 * path is a package built in memory, unpacked to a folder with a manifest, perhaps edited there,
 * packed again, then loaded and compared entry by entry or byte by byte. Table rows supply the
 * inputs and expected output for most groups, and one test body runs them. State lives in the
 * files of a test's own temporary folder, so the order of commands matters: a later pack reads the
 * manifest that an earlier unpack or pack wrote.
 */
#include <gtest/gtest.h>

#include <zlib.h>
#include <QImage>
#include <QString>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "cli/FolderCommands.h"
#include "cli/PackageDiff.h"
#include "core/Package.h"
#include "core/PackageIo.h"
#include "document/Document.h"
#include "document/FolderManifest.h"
#include "document/PackageFolder.h"
#include "imaging/QtImageFileCodec.h"
#include "tests/cli/RunTool.h"
#include "tests/support/PackageBuilder.h"
#include "tests/support/PictureBytes.h"
#include "tests/support/QtImages.h"

namespace skn {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::PackageBuilder;
using test::RunSkntool;
using test::TempDir;

// Appends n zero bytes, two unless told otherwise, as insertion leaves them after an entry's data.
// Unpacking keeps them out of a text file and packing puts them back: the entry "a=1" with two
// zeros is 5 bytes, while its file holds 3. The buffer is taken by value, so the caller's bytes
// stay as they were.
ByteBuffer Zeros(ByteBuffer bytes, std::size_t n = 2) {
    bytes.resize(bytes.size() + n, 0);
    return bytes;
}

// A picture three pixels wide and one high: two runs of one grey pixel with different first
// arguments, then one transparent pixel. It carries no zeros at its end, so callers wrap it in
// Zeros when they want an entry as insertion leaves it.
ByteBuffer Tgf3() {
    return test::Tgf(3, 1)
        .Run(0, {test::Grey(31)})
        .Run(16, {test::Grey(15)})
        .Transparent(1)
        .bytes();
}

// ASSERT_TRUE needs a function that returns void, and on failure it leaves only this function: the
// caller runs on with the failure recorded. The format is given as "PNG", so it does not depend on
// the path's extension.
void WritePng(const std::string& path, const Image& image) {
    ASSERT_TRUE(test::ToQt(image).save(QString::fromStdString(path), "PNG"));
}

// Reports a failed load with EXPECT, since ASSERT cannot be used in a function that returns a
// value. After a failure the caller still gets a package, so callers that index its entries check
// the count first or rely on what the test has already established.
SkinPackage Load(const std::string& path) {
    SkinPackage package;
    const Status status = LoadPackage(path, package);
    EXPECT_TRUE(status.ok()) << status.message();
    return package;
}

// Same ID, names, size fields, damage and data (or stream, for damaged entries) in order.
void ExpectSameEntries(const SkinPackage& a, const SkinPackage& b) {
    EXPECT_EQ(a.id, b.id);
    // The counts must match before the loop, which indexes both lists by the same i; ASSERT leaves
    // this function when they do not.
    ASSERT_EQ(a.entries.size(), b.entries.size());
    for (std::size_t i = 0; i < a.entries.size(); ++i) {
        SCOPED_TRACE("entry " + std::to_string(i));
        EXPECT_EQ(a.entries[i].name, b.entries[i].name);
        EXPECT_EQ(a.entries[i].size, b.entries[i].size);
        EXPECT_EQ(a.entries[i].damaged(), b.entries[i].damaged());
        EXPECT_EQ(a.entries[i].data, b.entries[i].data);
        // Streams are compared for damaged entries alone. Those have no unpacked data to judge by,
        // so their packed bytes must survive exactly. An intact entry may be compressed anew and
        // still be the same entry, with equal data under another stream.
        if (a.entries[i].damaged()) {
            EXPECT_EQ(a.entries[i].packedData, b.entries[i].packedData);
        }
    }
    // Asks the code behind the diff command as well, so that the field by field check above and
    // the tool's own idea of equal packages cannot drift apart unnoticed.
    EXPECT_TRUE(cli::DiffPackages(a, b).empty());
}

// One package to send through unpack and pack. The row holds the builder and the test calls Build,
// so the bytes are made when the test runs. The name becomes part of the test's name, where gtest
// accepts letters, digits and underscores.
struct RoundTripCase {
    std::string name;
    PackageBuilder package;
};

class RoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

// Unpacks the row's package, packs the untouched folder into a new file and compares the two
// packages as loaded. Nothing was edited, so the summary must count every entry as kept, damaged
// ones included: a package of four entries gives "4 kept, 0 changed, 0 added, 0 removed".
TEST_P(RoundTrip, PackGivesBackEveryEntry) {
    TempDir dir;
    const std::string source = dir.File("in.skn");
    ASSERT_TRUE(test::WriteFile(source, GetParam().package.Build()));
    const test::Outcome unpacked = RunSkntool({"unpack", source, dir.File("folder")});
    ASSERT_EQ(unpacked.code, 0) << unpacked.err;
    const test::Outcome packed = RunSkntool({"pack", dir.File("folder"), dir.File("out.skn")});
    ASSERT_EQ(packed.code, 0) << packed.err;
    const SkinPackage original = Load(source);
    EXPECT_EQ(packed.out, dir.File("out.skn") + ": " + std::to_string(original.entries.size()) +
                              " kept, 0 changed, 0 added, 0 removed\n");
    ExpectSameEntries(original, Load(dir.File("out.skn")));
}

// The rows vary what a folder of files cannot hold directly. Entries end in two zeros, three, or
// none, or are empty. Names hold a slash, a tab or unmapped bytes, are empty or "..", repeat or
// differ only in case, or equal the manifest's own name. A stream does not unpack, an ID holds a
// tab, and a package has no entries. In each case the manifest and the files together must give
// the entries back in their order.
INSTANTIATE_TEST_SUITE_P(
    Packages, RoundTrip,
    ::testing::Values(
        RoundTripCase{"Texts", PackageBuilder()
                                   .Add("skin.ini", Zeros(Bytes("[main]\r\nwidth=3\r\n")))
                                   .Add("readme.txt", Bytes("no zeros"))
                                   .Add("three.txt", Zeros(Bytes("x"), 3))
                                   .Add("empty.dat", {})},
        RoundTripCase{"BothPictureKinds",
                      PackageBuilder()
                          // Header bytes 4 to 7 that a PNG cannot hold, and insertion's zeros.
                          .Add("back.B15", Zeros(test::B15(2, 1, {test::Grey(31), 0x001F})))
                          // Bit 15 set: only the kept data gives these bytes back.
                          .Add("odd.B15", test::B15(1, 1, {0x801F}))
                          .Add("play.TGF", Zeros(Tgf3()))
                          .Add("bare.TGF", Tgf3())
                          // Not a picture after all: kept as its bytes.
                          .Add("broken.B15", Bytes("xyz"))},
        RoundTripCase{"OddNames",
                      PackageBuilder()
                          .Add("a/b.txt", Bytes("slash"))
                          .Add("CON.ini", Zeros(Bytes("device")))
                          .Add("..", Bytes("dots"))
                          .Add("tab\there", Bytes("tab"))
                          .Add("\x82\xa0.ini", Zeros(Bytes("double byte")))
                          .Add("\xff\xfe", Bytes("unmapped"))
                          .Add("dup.txt", Bytes("first"))
                          .Add("DUP.txt", Bytes("second"))
                          .Add("dup.txt", Bytes("third"))
                          .Add(kManifestFileName, Bytes("not the manifest"))
                          .Add("", Bytes("no name"))},
        RoundTripCase{"DamagedEntry",
                      PackageBuilder()
                          .Add("good.ini", Zeros(Bytes("a=1")))
                          .AddPacked("bad.B15", {0x78, 0x01, 0xFF, 0xEE, 0x00}, 40)},
        RoundTripCase{"CustomId",
                      PackageBuilder().Id("My skin \x82\xa0\t1").Add("a.txt", Zeros(Bytes("a")))},
        RoundTripCase{"NoEntries", PackageBuilder()}),
    [](const auto& info) { return info.param.name; });

// A stricter round trip than the one above: the package comes from the tool's own create, import
// and set-id, and the result must match in every byte, so the compressed streams and the layout
// count too and not just the entries' data.
TEST(Pack, GivesBackAPackageThatSkntoolWroteByteForByte) {
    TempDir dir;
    const std::string skn = dir.File("made.skn");
    ASSERT_TRUE(test::WriteFile(dir.File("skin.ini"), "[main]\r\nx=1\r\n"));
    // This file ends in a zero of its own, which must not be lost or mixed up with zeros that
    // insertion adds.
    ASSERT_TRUE(test::WriteFile(dir.File("notes.bin"), ByteBuffer{0, 1, 2, 0}));
    // The channel values are 8 x 1 + 3, 8 x 2 + 3 and 8 x 3 + 3, each right on a level of a
    // five-bit channel, as the rows of Edits reckon them.
    Image opaque(2, 2, {11, 19, 27, 255});
    Image seeThrough(2, 1, {248, 0, 0, 255});
    // One pixel is fully transparent, so the two pictures cover both kinds: elsewhere in these
    // tests an opaque PNG becomes a B15 and one with transparency a TGF.
    seeThrough.SetPixel(1, 0, {0, 0, 0, 0});
    WritePng(dir.File("back.png"), opaque);
    WritePng(dir.File("glass.png"), seeThrough);
    ASSERT_EQ(RunSkntool({"create", skn, dir.File("skin.ini"), dir.File("notes.bin")}).code, 0);
    ASSERT_EQ(RunSkntool({"import", skn, dir.File("back.png"), dir.File("glass.png")}).code, 0);
    // A changed ID must travel through the folder as well, or the byte comparison at the end
    // fails.
    ASSERT_EQ(RunSkntool({"set-id", skn, "Another skin"}).code, 0);

    ASSERT_EQ(RunSkntool({"unpack", skn, dir.File("folder")}).code, 0);
    const test::Outcome packed = RunSkntool({"pack", dir.File("folder"), dir.File("again.skn")});
    ASSERT_EQ(packed.code, 0) << packed.err;
    EXPECT_EQ(test::ReadFile(dir.File("again.skn")), test::ReadFile(skn));
}

// A zlib stream of the bytes at level 9, whose header (78 DA) tells a stream that was kept
// from one packed again as insertion packs (78 01).
ByteBuffer PackedAtLevelNine(const ByteBuffer& data) {
    // compress2 reads length as the room in the buffer and writes back the bytes used.
    // compressBound gives the most that compression can need for this input, so the buffer cannot
    // come out too small.
    uLongf length = compressBound(static_cast<uLong>(data.size()));
    ByteBuffer packed(length);
    EXPECT_EQ(compress2(packed.data(), &length, data.data(), static_cast<uLong>(data.size()), 9),
              Z_OK);
    // Cuts off the room that compression did not use. Left in place, those bytes would become part
    // of the entry's stream.
    packed.resize(length);
    return packed;
}

// One way to pack onto an existing package: what stands at the target and whether the folder was
// edited. The flags in kept follow the order of the entries, which is skin.ini, back.B15, raw.bin.
struct LendCase {
    std::string name;
    bool ontoTheSource;  // else onto a package of the same names and other data
    bool editText;       // skin.ini changed in the folder
    // Whether each entry's stream is the source's, else insertion's.
    std::vector<bool> kept;
};

class Lending : public ::testing::TestWithParam<LendCase> {};

// Builds a source whose streams start with 78 DA, which insertion would not write, unpacks it, and
// packs with --force onto a target. An entry whose data the replaced package holds unchanged must
// keep that package's stream; another entry must have the stream that insertion makes. The header
// makes the two cases distinguishable even though both unpack to the same data.
TEST_P(Lending, PackKeepsTheStreamsOfTheEntriesThatTheReplacedPackageHoldsUnchanged) {
    TempDir dir;
    const ByteBuffer ini = Zeros(Bytes("[main]\r\nwidth=3\r\nwidth=3\r\nwidth=3\r\n"));
    const ByteBuffer picture = Zeros(test::B15(3, 1, {0x001F, 0x001F, 0x03E0}));
    const ByteBuffer raw = ByteBuffer(40, 7);
    const std::string source = dir.File("in.skn");
    ASSERT_TRUE(test::WriteFile(
        source, PackageBuilder()
                    .AddPacked("skin.ini", PackedAtLevelNine(ini), ini.size())
                    .AddPacked("back.B15", PackedAtLevelNine(picture), picture.size())
                    .AddPacked("raw.bin", PackedAtLevelNine(raw), raw.size())
                    .Build()));
    const std::string folder = dir.File("folder");
    ASSERT_EQ(RunSkntool({"unpack", source, folder}).code, 0);
    if (GetParam().editText) {
        ASSERT_TRUE(test::WriteFile(folder + "/skin.ini", "changed"));
    }
    const std::string target = dir.File("target.skn");
    if (GetParam().ontoTheSource) {
        // The target is a copy because pack replaces it, while the source is still needed for the
        // comparisons below.
        fs::copy_file(source, target);
    } else {
        // Same names, other data: a matching name alone must not be enough to lend a stream.
        ASSERT_TRUE(test::WriteFile(target, PackageBuilder()
                                                .Add("skin.ini", Bytes("other"))
                                                .Add("back.B15", Bytes("other"))
                                                .Add("raw.bin", Bytes("other"))
                                                .Build()));
    }
    const test::Outcome packed = RunSkntool({"pack", "--force", folder, target});
    ASSERT_EQ(packed.code, 0) << packed.err;

    const SkinPackage original = Load(source);
    const SkinPackage out = Load(target);
    ASSERT_EQ(out.entries.size(), GetParam().kept.size());
    for (std::size_t i = 0; i < out.entries.size(); ++i) {
        SCOPED_TRACE(out.entries[i].name);
        // Packs the output's own data as insertion would, to have the stream expected of an entry
        // that was not lent one. For the edited skin.ini this is the changed text, not the
        // source's.
        const Result<SkinEntry> inserted = PackEntryData(out.entries[i].name, out.entries[i].data);
        ASSERT_TRUE(inserted.ok());
        // After an edit of skin.ini the flags are false, true, true: the text is compressed anew,
        // while the picture and the raw entry keep their level nine streams.
        EXPECT_EQ(out.entries[i].packedData, GetParam().kept[i] ? original.entries[i].packedData
                                                                : inserted.value().packedData);
    }
    // An edited text makes the entries differ, so equality with the original is checked only for
    // the rows without an edit.
    if (!GetParam().editText) {
        ExpectSameEntries(original, out);
        // Onto its own package, even streams that skntool would pack otherwise come back.
        EXPECT_EQ(test::ReadFile(target) == test::ReadFile(source), GetParam().ontoTheSource);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Folder, Lending,
    ::testing::Values(LendCase{"OntoItsPackage", true, false, {true, true, true}},
                      LendCase{"OntoItsPackageAfterAnEdit", true, true, {false, true, true}},
                      LendCase{"OntoAnotherPackage", false, false, {false, false, false}}),
    [](const auto& info) { return info.param.name; });

// One change to an unpacked folder and what pack must make of it: the counts it prints, the names
// in order, and a check on the entries' data. The edit gets the folder's path and works on plain
// files, as a user would.
struct EditCase {
    std::string name;
    // Changes the unpacked folder.
    std::function<void(const std::string& folder)> edit;
    std::string summary;  // after "PACKAGE: "
    // The names of the packed entries, in order, and checks on the package.
    std::vector<std::string> names;
    std::function<void(const SkinPackage&)> check;
};

class Edits : public ::testing::TestWithParam<EditCase> {};

// A package of a text, a picture and another entry at `source`, unpacked into `folder`, and
// the row's edit made there.
void UnpackAndEdit(const std::string& source, const std::string& folder, const EditCase& row) {
    ASSERT_TRUE(test::WriteFile(source, PackageBuilder()
                                            .Add("skin.ini", Zeros(Bytes("a=1")))
                                            .Add("back.B15", Zeros(test::B15(1, 1, {0x001F})))
                                            .Add("raw.bin", ByteBuffer{1, 0, 0})
                                            .Build()));
    ASSERT_EQ(RunSkntool({"unpack", source, folder}).code, 0);
    row.edit(folder);
}

// Packs the edited folder to a name not yet taken, so no earlier package can lend its streams,
// then compares the printed summary, the names in package order and the row's own check. The
// checks index entries directly, which works because the name list tells where each entry should
// stand.
TEST_P(Edits, PackFollowsTheFolder) {
    TempDir dir;
    const std::string source = dir.File("in.skn");
    const std::string folder = dir.File("folder");
    ASSERT_NO_FATAL_FAILURE(UnpackAndEdit(source, folder, GetParam()));
    const test::Outcome packed = RunSkntool({"pack", folder, dir.File("out.skn")});
    ASSERT_EQ(packed.code, 0) << packed.err;
    EXPECT_EQ(packed.out, dir.File("out.skn") + ": " + GetParam().summary + "\n");
    const SkinPackage out = Load(dir.File("out.skn"));
    std::vector<std::string> names;
    for (const SkinEntry& entry : out.entries) names.push_back(entry.name);
    EXPECT_EQ(names, GetParam().names);
    GetParam().check(out);
}

INSTANTIATE_TEST_SUITE_P(
    Folder, Edits,
    ::testing::Values(
        EditCase{
            "ChangedTextKeepsItsZeros",
            [](const std::string& f) { test::WriteFile(f + "/skin.ini", "a=2\r\nb=3"); },
            "2 kept, 1 changed, 0 added, 0 removed",
            {"skin.ini", "back.B15", "raw.bin"},
            [](const SkinPackage& p) { EXPECT_EQ(p.entries[0].data, Zeros(Bytes("a=2\r\nb=3"))); }},
        EditCase{"ChangedPictureTakesTheNearestLevels",
                 [](const std::string& f) {
                     // Two pixels replace the one of the original, so the size may change with an
                     // edit. Red 250 is nearest to 8 x 31 + 3 = 251, level 31, and green 0 to 3,
                     // level 0. Red sits in the low five bits and blue starts at bit 10, so 31 + 1
                     // x 1024 makes 0x041F.
                     WritePng(f + "/back.B15.png", Image(2, 1, {250, 0, 10, 255}));
                 },
                 "2 kept, 1 changed, 0 added, 0 removed",
                 {"skin.ini", "back.B15", "raw.bin"},
                 [](const SkinPackage& p) {
                     // Red 31, blue 1 (8 x 1 + 3 = 11 is nearest to 10), then the zeros.
                     EXPECT_EQ(p.entries[1].data, Zeros(test::B15(2, 1, {0x041F, 0x041F})));
                 }},
        EditCase{"RemovedFileDropsItsEntry",
                 [](const std::string& f) { fs::remove(f + "/raw.bin"); },
                 "2 kept, 0 changed, 0 added, 1 removed",
                 {"skin.ini", "back.B15"},
                 [](const SkinPackage&) {}},
        EditCase{"AddedFilesComeLastInNameOrder",
                 [](const std::string& f) {
                     // The three files are made out of name order and must come after the listed
                     // entries as a.B15, b.txt, c.TGF. An added text gets insertion's two zeros.
                     test::WriteFile(f + "/b.txt", "new");
                     // The name changes to a.B15 since the picture is opaque. Its twelve bytes are
                     // width 1 and height 1 in two bytes each, low byte first, four zero header
                     // bytes, the white pixel 0x7FFF as FF 7F, and two zeros at the end.
                     WritePng(f + "/a.png", Image(1, 1, {255, 255, 255, 255}));
                     // Opaque as well, yet it becomes c.TGF: a kind named before ".png" wins over
                     // the choice by transparency.
                     WritePng(f + "/c.TGF.png", Image(1, 1, {255, 255, 255, 255}));
                     // Names that start with a dot or end in a tilde, and subfolders, are passed
                     // over. Were one of them taken, the summary would say more than 3 added.
                     test::WriteFile(f + "/.hidden", "ignored");
                     test::WriteFile(f + "/backup~", "ignored");
                     fs::create_directory(f + "/sub");
                 },
                 "3 kept, 0 changed, 3 added, 0 removed",
                 {"skin.ini", "back.B15", "raw.bin", "a.B15", "b.txt", "c.TGF"},
                 [](const SkinPackage& p) {
                     // White, opaque: a B15 with a zero header, as import encodes it.
                     EXPECT_EQ(p.entries[3].data,
                               (ByteBuffer{1, 0, 1, 0, 0, 0, 0, 0, 0xFF, 0x7F, 0, 0}));
                     EXPECT_EQ(p.entries[4].data, Zeros(Bytes("new")));
                 }}),
    [](const auto& info) { return info.param.name; });

// Packing the folder while the package is written gives the very bytes of packing it whole
// and saving that, with or without a replaced package to lend streams; a file that fails
// leaves the earlier package as it was and nothing beside it.
TEST_P(Edits, PackWrittenAsItIsBuiltGivesTheBytesOfTheWholePackage) {
    TempDir dir;
    const std::string source = dir.File("in.skn");
    const std::string folder = dir.File("folder");
    ASSERT_NO_FATAL_FAILURE(UnpackAndEdit(source, folder, GetParam()));
    const QtImageFileCodec codec;
    // The first pass names no package to replace, the second lends the source's streams. Both
    // passes write the same out.skn, so the second one also replaces a file that already stands
    // there.
    for (const std::string& replaced : {std::string(), source}) {
        SCOPED_TRACE(replaced.empty() ? "new package" : "lent streams");
        // The reference result: the whole package is held in memory and then serialized, to
        // compare with the file that PackFolderTo writes as it goes.
        const Result<PackedFolder> whole = PackFolder(folder, codec, replaced);
        ASSERT_TRUE(whole.ok()) << whole.status().message();
        const Result<ByteBuffer> bytes = SerializePackage(whole.value().package);
        ASSERT_TRUE(bytes.ok());
        const std::string out = dir.File("out.skn");
        const Result<PackedFolder> streamed = PackFolderTo(folder, codec, out, replaced);
        ASSERT_TRUE(streamed.ok()) << streamed.status().message();
        EXPECT_EQ(test::ReadFile(out), bytes.value());
        EXPECT_EQ(streamed.value().addedFiles, whole.value().addedFiles);
        EXPECT_EQ(streamed.value().changedFiles, whole.value().changedFiles);
        EXPECT_EQ(streamed.value().removedFiles, whole.value().removedFiles);
        EXPECT_EQ(streamed.value().summary.kept, whole.value().summary.kept);
        EXPECT_EQ(streamed.value().manifest.has_value(), whole.value().manifest.has_value());
        // A manifest is there in both results or in neither, as just checked. The two are compared
        // by their written text, which covers whatever a manifest file holds.
        if (whole.value().manifest) {
            EXPECT_EQ(WriteManifest(*streamed.value().manifest),
                      WriteManifest(*whole.value().manifest));
        }
        ASSERT_EQ(streamed.value().package.entries.size(), whole.value().package.entries.size());
        // Names are enough here, because the entries' contents were already compared through the
        // file's bytes.
        for (std::size_t i = 0; i < whole.value().package.entries.size(); ++i) {
            EXPECT_EQ(streamed.value().package.entries[i].name,
                      whole.value().package.entries[i].name);
        }
    }
    // A listed file that cannot be read: skin.ini is a folder now.
    fs::remove(folder + "/skin.ini");
    // Every row of the table leaves skin.ini in the folder and in the manifest, so a directory of
    // that name makes the read fail in each of them.
    fs::create_directory(folder + "/skin.ini");
    const std::string out = dir.File("out.skn");
    const ByteBuffer before = test::ReadFile(out);
    // Taken before the failing call, so that a temporary file left beside the package would show
    // up as an extra name afterwards.
    const auto listing = test::Listing(dir.path());
    const Result<PackedFolder> failed = PackFolderTo(folder, codec, out, source);
    EXPECT_FALSE(failed.ok());
    // The message has to name the file at fault, or a user could not tell which of many files
    // stopped the build.
    EXPECT_NE(failed.status().message().find("skin.ini"), std::string::npos)
        << failed.status().message();
    EXPECT_EQ(test::ReadFile(out), before);
    EXPECT_EQ(test::Listing(dir.path()), listing);
}

// The text with each mark replaced by its path.
std::string Filled(std::string text,
                   const std::vector<std::pair<std::string, std::string>>& marks) {
    // Marks are plain text, found anywhere and with regard to case: "IN" would also be replaced
    // inside a longer word in capitals. A new row must therefore use those letters in capitals
    // only where a path belongs. With NEW standing for "/t/new", "NEW/skin.ini" becomes
    // "/t/new/skin.ini".
    for (const auto& [mark, path] : marks) {
        // On after each path put in: a temporary folder's random name may hold a mark.
        for (std::size_t at = 0; (at = text.find(mark, at)) != std::string::npos;
             at += path.size()) {
            text.replace(at, mark.size(), path);
        }
    }
    return text;
}

// One command line with its exit code and its exact standard output. The marks stand for paths
// because the temporary folder is not known until the test runs.
struct TalkCase {
    std::string name;
    // IN the package, FOLDER its unpacked folder, NEW a folder not there yet, OUT a package
    // not there yet.
    std::vector<std::string> args;
    int code;
    std::string out;
};

class Talk : public ::testing::TestWithParam<TalkCase> {};

// The package and its unpacked folder are prepared first, so a row can start from either. The
// marks are filled in both the arguments and the expected text, which must match to the last
// character.
TEST_P(Talk, QuietDropsTheSummaryAndVerboseNamesEachFile) {
    TempDir dir;
    const std::vector<std::pair<std::string, std::string>> marks = {{"IN", dir.File("in.skn")},
                                                                    {"FOLDER", dir.File("folder")},
                                                                    {"NEW", dir.File("new")},
                                                                    {"OUT", dir.File("out.skn")}};
    ASSERT_TRUE(
        test::WriteFile(dir.File("in.skn"), PackageBuilder()
                                                .Add("skin.ini", Zeros(Bytes("a=1")))
                                                .Add("back.B15", Zeros(test::B15(1, 1, {0x001F})))
                                                .Build()));
    // Prepares FOLDER quietly. The folder is then not empty, which is what makes the row that
    // unpacks into it fail.
    ASSERT_EQ(RunSkntool({"unpack", "-q", dir.File("in.skn"), dir.File("folder")}).code, 0);
    std::vector<std::string> args;
    for (const std::string& arg : GetParam().args) args.push_back(Filled(arg, marks));
    const test::Outcome outcome = RunSkntool(args);
    EXPECT_EQ(outcome.code, GetParam().code);
    EXPECT_EQ(outcome.out, Filled(GetParam().out, marks));
    // Failures are reported whatever -q says; success says nothing on standard error.
    EXPECT_EQ(outcome.err.empty(), GetParam().code == 0) << outcome.err;
}

// The two options are independent: with -qv the file names are still listed and just the summary
// goes. Given "NEW/" with a slash at its end, the listed paths must still have one slash, not two.
// Unpack lists the files it wrote, the manifest last, while pack lists entry names, so
// back.B15.png there is back.B15 here.
INSTANTIATE_TEST_SUITE_P(
    Options, Talk,
    ::testing::Values(
        TalkCase{"UnpackPlain", {"unpack", "IN", "NEW"}, 0, "unpacked 2 entries into NEW\n"},
        TalkCase{"UnpackVerbose",
                 {"unpack", "-v", "IN", "NEW"},
                 0,
                 "NEW/skin.ini\nNEW/back.B15.png\nNEW/skntool.manifest\n"
                 "unpacked 2 entries into NEW\n"},
        TalkCase{"UnpackQuiet", {"unpack", "--quiet", "IN", "NEW"}, 0, ""},
        TalkCase{"UnpackQuietVerbose",
                 {"unpack", "-qv", "IN", "NEW/"},
                 0,
                 "NEW/skin.ini\nNEW/back.B15.png\nNEW/skntool.manifest\n"},
        TalkCase{"UnpackQuietFailure", {"unpack", "-q", "IN", "FOLDER"}, 1, ""},
        TalkCase{"PackVerbose",
                 {"pack", "--verbose", "FOLDER", "OUT"},
                 0,
                 "skin.ini\nback.B15\nOUT: 2 kept, 0 changed, 0 added, 0 removed\n"},
        TalkCase{"PackQuiet", {"pack", "-q", "FOLDER", "OUT"}, 0, ""},
        TalkCase{"PackQuietVerbose", {"pack", "-qv", "FOLDER", "OUT"}, 0, "skin.ini\nback.B15\n"},
        TalkCase{"PackQuietFailure", {"pack", "-q", "NEW", "OUT"}, 1, ""}),
    [](const auto& info) { return info.param.name; });

// "[主题]\r\n名称=千鸟\r\n" in the package code page and in UTF-8.
const std::string kGbkIni = "[\xd6\xf7\xcc\xe2]\r\n\xc3\xfb\xb3\xc6=\xc7\xa7\xc4\xf1\r\n";
// The same text takes 19 bytes in the code page, at two bytes a Chinese character, and 25 here at
// three. The length alone tells which form a file is in.
const std::string kUtf8Ini =
    "[\xe4\xb8\xbb\xe9\xa2\x98]\r\n\xe5\x90\x8d\xe7\xa7\xb0=\xe5\x8d\x83\xe9\xb8\x9f\r\n";

// One text on its way out to the folder and back. A row that fills refusal expects packing to
// fail, and its packed text is then not looked at; a row that leaves refusal empty expects
// success.
struct TextCase {
    std::string name;
    std::string stored;        // skin.ini's text in the package
    std::string file;          // what unpack writes for it
    std::string edited;        // what an editor then writes ("" leaves the file untouched)
    std::string packed;        // the text the entry then holds (when it packs)
    std::string refusal;       // else what the message holds
    bool oldManifest = false;  // a manifest written before texts were converted
};

// gtest finds this function through the type's namespace and uses it to print the parameter.
// Without it, a failure would show the row as raw bytes of the struct.
void PrintTo(const TextCase& row, std::ostream* out) { *out << row.name; }

class Texts : public ::testing::TestWithParam<TextCase> {};

// A text that the code page holds goes out in UTF-8 and comes back in the code page, untouched
// byte for byte; one that does not decode goes out and comes back as its bytes; a character
// that the code page cannot hold is refused by name, and the package is not written.
TEST_P(Texts, GoOutInUtf8AndComeBackInTheCodePage) {
    const TextCase& row = GetParam();
    TempDir dir;
    const std::string source = dir.File("in.skn");
    ASSERT_TRUE(test::WriteFile(source, PackageBuilder()
                                            .Add("skin.ini", Zeros(Bytes(row.stored)))
                                            // Not a text (a control character): as its bytes.
                                            .Add("raw.bin", ByteBuffer{1, 0xd6, 0xf7})
                                            .Build()));
    const std::string folder = dir.File("folder");
    ASSERT_EQ(RunSkntool({"unpack", source, folder}).code, 0);
    EXPECT_EQ(test::ReadFileText(folder + "/skin.ini"), row.file);
    EXPECT_EQ(test::ReadFile(folder + "/raw.bin"), (ByteBuffer{1, 0xd6, 0xf7}));
    // Turns the fresh folder into one that an earlier unpack would have written: the manifest
    // loses its encoding field, the check describes the stored bytes, and the file holds those
    // bytes. All three must agree, or the text would not count as an untouched file in the code
    // page.
    if (row.oldManifest) {
        // As unpack wrote it before: the text's bytes, no encoding field.
        std::string manifest = test::ReadFileText(folder + "/" + kManifestFileName);
        const std::size_t field = manifest.find("\tencoding=utf8");
        ASSERT_NE(field, std::string::npos);
        manifest.erase(field, std::string("\tencoding=utf8").size());
        // Taken over the text without insertion's zeros, since the file does not hold them. For
        // the 19-byte text the field becomes "check=19:" and the hash.
        const FileCheck bytes = CheckOf(Bytes(row.stored));
        // Room for sixteen hex digits and the closing zero; the format pads with zeros, so the
        // hash has the same width whatever its value.
        char hash[17];
        std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(bytes.hash));
        // The search starts at the entry's name, so that it finds the check of skin.ini and not
        // that of an entry listed before it. The field runs up to the next tab.
        const std::size_t check = manifest.find("check=", manifest.find("skin.ini"));
        const std::size_t end = manifest.find('\t', check);
        manifest.replace(check, end - check, "check=" + std::to_string(bytes.length) + ":" + hash);
        ASSERT_TRUE(test::WriteFile(folder + "/" + kManifestFileName, manifest));
        ASSERT_TRUE(test::WriteFile(folder + "/skin.ini", row.stored));
    }
    // An empty edit means that the file stays as unpack, or the step above, left it.
    if (!row.edited.empty()) {
        ASSERT_TRUE(test::WriteFile(folder + "/skin.ini", row.edited));
    }
    const test::Outcome packed = RunSkntool({"pack", folder, dir.File("out.skn")});
    if (!row.refusal.empty()) {
        EXPECT_EQ(packed.code, 1);
        EXPECT_NE(packed.err.find(row.refusal), std::string::npos) << packed.err;
        // The refusal must come without a package being left at the target's name.
        EXPECT_FALSE(fs::exists(dir.File("out.skn")));
        return;
    }
    ASSERT_EQ(packed.code, 0) << packed.err;
    const SkinPackage out = Load(dir.File("out.skn"));
    ASSERT_EQ(out.entries.size(), 2u);
    // The file held no zeros, before or after the edit, yet the entry ends in two: pack adds them
    // back from what it knows of the original entry.
    EXPECT_EQ(out.entries[0].data, Zeros(Bytes(row.packed)));
    EXPECT_EQ(out.entries[1].data, (ByteBuffer{1, 0xd6, 0xf7}));
    // For an untouched text the two conversions must cancel out exactly, so the whole package
    // equals the source and not just this entry.
    if (row.edited.empty()) {
        EXPECT_EQ(test::ReadFile(dir.File("out.skn")), test::ReadFile(source));
    }
}

// In the edited row E4 B8 87 in UTF-8 comes back as CD F2 in the code page. The refused row has
// its character in the second line, and the message must give the file, the line and the code
// point. The undecodable row is edited to "b=" with the same two bytes, which must pass through as
// they are.
INSTANTIATE_TEST_SUITE_P(
    Folder, Texts,
    ::testing::Values(
        TextCase{"UntouchedIsByteForByte", kGbkIni, kUtf8Ini, "", kGbkIni, ""},
        TextCase{"EditedInUtf8", kGbkIni, kUtf8Ini,
                 "[\xe4\xb8\xbb\xe9\xa2\x98]\r\n\xe5\x90\x8d=\xe4\xb8\x87\r\n",
                 "[\xd6\xf7\xcc\xe2]\r\n\xc3\xfb=\xcd\xf2\r\n", ""},
        // An ASCII text can take Chinese in UTF-8 later.
        TextCase{"AsciiTakesChinese", "a=1\r\n", "a=1\r\n", "a=\xe4\xb8\x87\r\n", "a=\xcd\xf2\r\n",
                 ""},
        TextCase{"CharacterOutsideTheCodePage", kGbkIni, kUtf8Ini, "a=1\r\nb=\xf0\x9f\x98\x80\r\n",
                 "",
                 "skin.ini: line 2: the character \"\xf0\x9f\x98\x80\" (U+1F600) cannot be stored"},
        // A double-byte code without a mapping: as its bytes, both ways.
        TextCase{"UndecodableAsItsBytes", "a=\xff\xfe\r\n", "a=\xff\xfe\r\n", "b=\xff\xfe\r\n",
                 "b=\xff\xfe\r\n", ""},
        // A folder unpacked before: the file holds the bytes and packs as they are.
        TextCase{"OldManifestTakesBytes", kGbkIni, kUtf8Ini, "b=\xc7\xa7\r\n", "b=\xc7\xa7\r\n", "",
                 true}),
    [](const auto& info) { return info.param.name; });

// --git writes a .gitattributes beside the manifest, which packing passes over; an entry that
// would take its file is refused before anything is written.
TEST(Unpack, WritesGitAttributesOnlyWhenAsked) {
    TempDir dir;
    ASSERT_TRUE(test::WriteNamedPackage(dir.File("a.skn"), {"one.txt"}));
    ASSERT_EQ(RunSkntool({"unpack", dir.File("a.skn"), dir.File("plain")}).code, 0);
    // Without the option no such file may appear, and this folder then serves for the case of a
    // user's own file below.
    EXPECT_FALSE(fs::exists(dir.File("plain/.gitattributes")));
    ASSERT_EQ(RunSkntool({"unpack", "--git", dir.File("a.skn"), dir.File("git")}).code, 0);
    EXPECT_EQ(test::ReadFileText(dir.File("git/.gitattributes")), cli::GitAttributesText());
    const test::Outcome packed = RunSkntool({"pack", dir.File("git"), dir.File("b.skn")});
    // The extra file must not count as added, or each pack of such a folder would put it into the
    // package.
    EXPECT_EQ(packed.out, dir.File("b.skn") + ": 1 kept, 0 changed, 0 added, 0 removed\n");
    // The user's own .gitattributes stays, said so.
    ASSERT_TRUE(test::WriteFile(dir.File("plain/.gitattributes"), "*.ini diff=mine\n"));
    // --force lets unpack write into a folder that is not empty, but it does not extend to a
    // .gitattributes that is already there: unpack succeeds, keeps it and says so on standard
    // error.
    const test::Outcome again =
        RunSkntool({"unpack", "--force", "--git", dir.File("a.skn"), dir.File("plain")});
    EXPECT_EQ(again.code, 0) << again.err;
    EXPECT_NE(again.err.find(".gitattributes: kept"), std::string::npos) << again.err;
    EXPECT_EQ(test::ReadFileText(dir.File("plain/.gitattributes")), "*.ini diff=mine\n");

    // The entry's name differs from .gitattributes in case alone. It is still a clash, since on a
    // file system that ignores case both would be one file.
    ASSERT_TRUE(test::WriteNamedPackage(dir.File("c.skn"), {"x.txt", ".GitAttributes"}));
    const test::Outcome refused =
        RunSkntool({"unpack", "--git", dir.File("c.skn"), dir.File("clash")});
    EXPECT_EQ(refused.code, 1);
    EXPECT_NE(refused.err.find("--git"), std::string::npos) << refused.err;
    // The folder itself must be missing, which shows that the clash was found before unpack
    // created anything.
    EXPECT_FALSE(fs::exists(dir.File("clash")));
}

// One command with its options, and the files left in the output folder. The test adds the package
// and the folder to the arguments.
struct ExcludeCase {
    std::string name;
    std::vector<std::string> args;   // before the package and the folder
    std::vector<std::string> files;  // what the folder then holds
};

void PrintTo(const ExcludeCase& row, std::ostream* out) { *out << row.name; }

class Exclude : public ::testing::TestWithParam<ExcludeCase> {};

// --exclude passes entries over in every command that writes them out.
TEST_P(Exclude, LeavesTheEntriesOut) {
    const ExcludeCase& row = GetParam();
    TempDir dir;
    ASSERT_TRUE(
        test::WriteFile(dir.File("in.skn"), PackageBuilder()
                                                .Add("skin.ini", Zeros(Bytes("a=1")))
                                                .Add("back.B15", Zeros(test::B15(1, 1, {0x001F})))
                                                .Add("play.TGF", Zeros(Tgf3()))
                                                .Build()));
    std::vector<std::string> args = row.args;
    // The commands take their output folder differently: unpack gets it as the last argument and
    // makes it itself, while extract and export get it through -C, and the test makes it
    // beforehand.
    const bool unpack = args.front() == "unpack";
    if (!unpack) fs::create_directory(dir.File("out"));
    if (!unpack) args.insert(args.end(), {"-C", dir.File("out")});
    args.push_back(dir.File("in.skn"));
    if (unpack) args.push_back(dir.File("out"));
    const test::Outcome got = RunSkntool(args);
    ASSERT_EQ(got.code, 0) << got.err;
    EXPECT_EQ(test::Listing(dir.File("out")), row.files);
}

// Export writes pictures, so with play.TGF left out just back.B15.png remains and skin.ini does
// not appear. Unpack takes the option twice and still writes its manifest.
INSTANTIATE_TEST_SUITE_P(
    Commands, Exclude,
    ::testing::Values(
        ExcludeCase{"Extract", {"extract", "--exclude", "*.B15"}, {"play.TGF", "skin.ini"}},
        ExcludeCase{"Export", {"export", "--exclude", "play.TGF"}, {"back.B15.png"}},
        ExcludeCase{"Unpack",
                    {"unpack", "--exclude", "*.ini", "--exclude", "back.B15"},
                    {"play.TGF.png", kManifestFileName}}),
    [](const auto& info) { return info.param.name; });

// pack writes the files it added into the manifest: the next build keeps them where they are,
// byte for byte, and a file added later comes after them whatever its name.
TEST(Pack, RecordsTheFilesItAddedSoThatTheyKeepTheirPlace) {
    TempDir dir;
    ASSERT_TRUE(test::WriteFile(dir.File("in.skn"),
                                PackageBuilder().Add("skin.ini", Zeros(Bytes("a=1"))).Build()));
    const std::string folder = dir.File("folder");
    ASSERT_EQ(RunSkntool({"unpack", dir.File("in.skn"), folder}).code, 0);
    // In name order the new files are m.txt, p.png, raw.bin. The picture has an alpha of 128, so
    // it goes in as p.TGF.
    ASSERT_TRUE(test::WriteFile(folder + "/m.txt", "added"));
    ASSERT_TRUE(test::WriteFile(folder + "/raw.bin", ByteBuffer{1, 0, 0}));
    WritePng(folder + "/p.png", Image(2, 1, {10, 200, 30, 128}));
    const test::Outcome first = RunSkntool({"pack", folder, dir.File("one.skn")});
    ASSERT_EQ(first.code, 0) << first.err;
    EXPECT_EQ(first.out, dir.File("one.skn") + ": 1 kept, 0 changed, 3 added, 0 removed\n");
    const Result<FolderManifest> manifest =
        ReadManifest(test::ReadFileText(folder + "/" + kManifestFileName));
    ASSERT_TRUE(manifest.ok()) << manifest.status().message();
    // One entry from unpacking and three added by the first pack, which has rewritten the manifest
    // in the folder. The last is raw.bin, as name order puts it.
    ASSERT_EQ(manifest.value().entries.size(), 4u);
    EXPECT_EQ(manifest.value().entries[3].file, "raw.bin");

    // The same folder packed again finds its three new files in the manifest, so 1 kept and 3
    // added become 4 kept.
    const test::Outcome second = RunSkntool({"pack", folder, dir.File("two.skn")});
    EXPECT_EQ(second.out, dir.File("two.skn") + ": 4 kept, 0 changed, 0 added, 0 removed\n");
    ExpectSameEntries(Load(dir.File("one.skn")), Load(dir.File("two.skn")));

    // This name sorts before the others. Were the additions sorted again as a whole, it would
    // stand right after skin.ini; it must come last.
    ASSERT_TRUE(test::WriteFile(folder + "/a.txt", "later"));
    const test::Outcome third = RunSkntool({"pack", folder, dir.File("three.skn")});
    EXPECT_EQ(third.out, dir.File("three.skn") + ": 4 kept, 0 changed, 1 added, 0 removed\n");
    std::vector<std::string> names;
    // The loaded package is a temporary, and the loop keeps it alive: binding a reference to a
    // member of a temporary extends the life of the whole object.
    for (const SkinEntry& entry : Load(dir.File("three.skn")).entries) names.push_back(entry.name);
    EXPECT_EQ(names, (std::vector<std::string>{"skin.ini", "m.txt", "p.TGF", "raw.bin", "a.txt"}));
}

// A file of the user's stands in the folder. The plain unpack must refuse and leave the listing as
// it was; with --force the package's files and the manifest are written beside that file, which
// stays.
TEST(Unpack, RefusesAFolderThatIsNotEmptyUnlessForced) {
    TempDir dir;
    ASSERT_TRUE(test::WriteNamedPackage(dir.File("a.skn"), {"one.txt"}));
    fs::create_directory(dir.File("folder"));
    ASSERT_TRUE(test::WriteFile(dir.File("folder/keep.txt"), "mine"));
    const test::Outcome refused = RunSkntool({"unpack", dir.File("a.skn"), dir.File("folder")});
    EXPECT_EQ(refused.code, 1);
    EXPECT_NE(refused.err.find("not empty"), std::string::npos) << refused.err;
    EXPECT_EQ(test::Listing(dir.File("folder")), std::vector<std::string>{"keep.txt"});
    EXPECT_EQ(RunSkntool({"unpack", "--force", dir.File("a.skn"), dir.File("folder")}).code, 0);
    EXPECT_EQ(test::Listing(dir.File("folder")),
              (std::vector<std::string>{"keep.txt", "one.txt", kManifestFileName}));
}

// A read that fails partway, after other entries' files were written under temporary names,
// leaves the folder as it was: a folder made for the unpack goes again, and no file stays.
struct FailedReadCase {
    std::string name;
    std::size_t failing;  // the entry whose read fails
    bool folderThere;     // unpack --force into a folder an earlier unpack wrote
};

class FailedRead : public ::testing::TestWithParam<FailedReadCase> {};

TEST_P(FailedRead, LeavesTheFolderAsItWas) {
    TempDir dir;
    // Two levels that do not exist yet, so the test can see that both are removed again after a
    // failure and not just the inner one.
    const std::string folder = dir.File("deep/folder");
    const ByteBuffer file = PackageBuilder()
                                .Add("a.txt", Bytes("one"))
                                .Add("b.B15", Zeros(test::B15(1, 1, {0x001F})))
                                .Add("c.bin", Bytes("three"))
                                .Build();
    ASSERT_TRUE(test::WriteFile(dir.File("in.skn"), file));
    std::vector<std::string> before;
    if (GetParam().folderThere) {
        ASSERT_EQ(RunSkntool({"unpack", dir.File("in.skn"), folder}).code, 0);
        // Taken after the first unpack, to compare with the names in the folder once the second
        // one has failed.
        before = test::Listing(folder);
    }
    SkinPackage package;
    Result<std::unique_ptr<EntryReader>> reader = EntryReader::FromBytes(file, "in.skn", package);
    ASSERT_TRUE(reader.ok()) << reader.status().message();
    const QtImageFileCodec codec;
    const Result<UnpackedFolder> unpacked = UnpackPackage(
        package, folder, codec, true, {}, [&](std::size_t i, const EntryReader::Use& use) {
            if (i == GetParam().failing) return Status{ErrorCode::ReadFailed, "in.skn", "gone"};
            return reader.value()->Unpack(i, use);
        });
    ASSERT_FALSE(unpacked.ok());
    EXPECT_EQ(unpacked.status().message(), "in.skn: gone");
    if (GetParam().folderThere) {
        EXPECT_EQ(test::Listing(folder), before);
    } else {
        // Not even the outer of the two new folders may stay.
        EXPECT_FALSE(fs::exists(dir.File("deep")));
    }
    // The top of the temporary folder is listed as well, so that a temporary file or folder left
    // beside the target would be noticed.
    const std::vector<std::string> left = GetParam().folderThere
                                              ? std::vector<std::string>{"deep", "in.skn"}
                                              : std::vector<std::string>{"in.skn"};
    EXPECT_EQ(test::Listing(dir.path()), left);
}

INSTANTIATE_TEST_SUITE_P(Reads, FailedRead,
                         ::testing::Values(FailedReadCase{"FirstIntoANewFolder", 0, false},
                                           FailedReadCase{"LastIntoANewFolder", 2, false},
                                           FailedReadCase{"MiddleIntoAnEarlierUnpack", 1, true}),
                         [](const auto& info) { return info.param.name; });

TEST(Pack, RefusesToReplaceAPackageUnlessForced) {
    TempDir dir;
    ASSERT_TRUE(test::WriteNamedPackage(dir.File("a.skn"), {"one.txt"}));
    ASSERT_EQ(RunSkntool({"unpack", dir.File("a.skn"), dir.File("folder")}).code, 0);
    // What stands at the name is not a package at all. Pack must neither touch it without --force
    // nor need to understand it in order to replace it.
    ASSERT_TRUE(test::WriteFile(dir.File("there.skn"), "keep me"));
    const test::Outcome refused = RunSkntool({"pack", dir.File("folder"), dir.File("there.skn")});
    EXPECT_EQ(refused.code, 1);
    EXPECT_EQ(test::ReadFileText(dir.File("there.skn")), "keep me");
    EXPECT_EQ(RunSkntool({"pack", "--force", dir.File("folder"), dir.File("there.skn")}).code, 0);
    EXPECT_EQ(Load(dir.File("there.skn")).entries.size(), 1U);
    // A package inside the folder would pack itself in.
    EXPECT_EQ(RunSkntool({"pack", dir.File("folder"), dir.File("folder/x.skn")}).code, 1);
    EXPECT_FALSE(fs::exists(dir.File("folder/x.skn")));
}

// What stands at a package's name before and after a save: where the bytes went, the mode of
// the file that holds them, and whether the name is still a link.
struct SaveTargetCase {
    const char* label;
    // Makes the target in the folder, returns the path to save to.
    std::function<std::string(const TempDir&)> make;
    bool saved;
    int mode = 0;  // the mode the file must have afterwards; 0: any
    bool link = false;
};

// What a save left behind, in a form that can be compared at once. The defaulted comparison covers
// every field, so a field added here is checked by the test without further code.
struct SaveOutcome {
    bool ok = false;
    bool link = false;
    fs::perms mode = fs::perms::none;
    ByteBuffer bytes;  // of the file the name leads to
    std::vector<std::string> listing;

    friend bool operator==(const SaveOutcome&, const SaveOutcome&) = default;
};

// The calls with an error code do not throw when nothing stands at the path, as after a refused
// save into a missing folder. is_symlink looks at the name itself, while status and the read
// follow a link to the file behind it.
SaveOutcome Outcome(bool ok, const std::string& path, const TempDir& dir) {
    SaveOutcome outcome;
    outcome.ok = ok;
    std::error_code error;
    outcome.link = fs::is_symlink(path, error);
    outcome.mode = fs::status(path, error).permissions();
    outcome.bytes = test::ReadFile(path);
    outcome.listing = test::Listing(dir.path());
    return outcome;
}

class PackSaves : public ::testing::TestWithParam<SaveTargetCase> {};

// pack writes its package by the rules of the document's Save, whatever stands at the name.
TEST_P(PackSaves, AsTheDocumentSaves) {
    // The skin's own folder is apart from the two targets, so their listings hold what make and
    // the save put there and nothing else.
    TempDir source;
    ASSERT_TRUE(test::WriteNamedPackage(source.File("a.skn"), {"one.txt", "two.ini"}));
    ASSERT_EQ(RunSkntool({"unpack", source.File("a.skn"), source.File("folder")}).code, 0);

    TempDir packed;
    const std::string target = GetParam().make(packed);
    const test::Outcome run = RunSkntool({"pack", "--force", source.File("folder"), target});
    EXPECT_EQ(run.code == 0, GetParam().saved) << run.err;
    const SaveOutcome byPack = Outcome(run.code == 0, target, packed);

    TempDir saved;
    const std::string same = GetParam().make(saved);
    // The second save goes through Document, in a fresh folder with the same layout. It loads the
    // package that the folder was unpacked from, so both ways have the same content to write.
    Document document;
    document.OpenLoaded(Load(source.File("a.skn")));
    const Status status = document.SaveTo(same);
    const SaveOutcome bySave = Outcome(status.ok(), same, saved);

    // One comparison for the result, the link, the mode, the bytes and the names in the folder.
    // The checks after it hold the values against the row, since two saves that went wrong alike
    // would still be equal.
    EXPECT_EQ(byPack, bySave);
    EXPECT_EQ(byPack.link, GetParam().link);
    if (GetParam().mode != 0) {
        EXPECT_EQ(byPack.mode, fs::perms(GetParam().mode));
    }
    if (GetParam().saved) {
        // Write, then read: the entries come back as the folder holds them.
        const SkinPackage back = Load(target);
        ASSERT_EQ(back.entries.size(), 2u);
        EXPECT_EQ(back.entries[0].name, "one.txt");
        EXPECT_EQ(back.entries[1].data, Bytes("content of two.ini"));
        // Pack writes the very bytes of the package it came from, even when a file or a link stood
        // at the name.
        EXPECT_EQ(byPack.bytes, test::ReadFile(source.File("a.skn")));
    }
}

// The modes 0640 and 0604 differ from the 0644 that a new file gets under the common umask of 022,
// so a save that merely creates a new file would be noticed. A file with two names is refused: a
// new file put in place under one name would leave the other with the old content.
INSTANTIATE_TEST_SUITE_P(
    Targets, PackSaves,
    ::testing::Values(
        SaveTargetCase{"NewFile", [](const TempDir& d) { return d.File("p.skn"); }, true},
        SaveTargetCase{"KeepsTheMode",
                       [](const TempDir& d) {
                           test::WriteFile(d.File("p.skn"), "old");
                           fs::permissions(d.File("p.skn"), fs::perms(0640));
                           return d.File("p.skn");
                       },
                       true, 0640},
        SaveTargetCase{"ReplacesTheFileALinkNames",
                       [](const TempDir& d) {
                           test::WriteFile(d.File("real.skn"), "old");
                           fs::permissions(d.File("real.skn"), fs::perms(0604));
                           // The link's target is relative and is resolved from the folder that
                           // holds the link, so the link works in both temporary folders. After
                           // the save it must still be a link, with the new bytes and the old mode
                           // in real.skn.
                           fs::create_symlink("real.skn", d.File("p.skn"));
                           return d.File("p.skn");
                       },
                       true, 0604, true},
        SaveTargetCase{"RefusesAFileOfTwoNames",
                       [](const TempDir& d) {
                           test::WriteFile(d.File("p.skn"), "old");
                           fs::create_hard_link(d.File("p.skn"), d.File("other.skn"));
                           return d.File("p.skn");
                       },
                       false},
        SaveTargetCase{"LeavesNothingInAMissingFolder",
                       [](const TempDir& d) { return d.File("nowhere/p.skn"); }, false}),
    [](const auto& info) { return std::string(info.param.label); });

// A folder that no unpack has written cannot be packed. The error must name the manifest file, so
// that the user learns what is lacking, and no package may appear.
TEST(Pack, ReportsAFolderWithoutManifest) {
    TempDir dir;
    fs::create_directory(dir.File("plain"));
    const test::Outcome outcome = RunSkntool({"pack", dir.File("plain"), dir.File("x.skn")});
    EXPECT_EQ(outcome.code, 1);
    EXPECT_NE(outcome.err.find(kManifestFileName), std::string::npos) << outcome.err;
    EXPECT_FALSE(fs::exists(dir.File("x.skn")));
}

// Text that one thread writes through an ostream while another reads it.
class SharedText : public std::streambuf {
  public:
    // Returns a copy made under the lock, so the caller can search it while the writer goes on
    // appending.
    std::string Text() const {
        const std::lock_guard<std::mutex> lock(mutex_);
        return text_;
    }

  protected:
    int_type overflow(int_type c) override {
        // An end-of-file value means there is no character to store. Returning it as it is would
        // signal a failure, so another value is returned for success.
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        const std::lock_guard<std::mutex> lock(mutex_);
        text_.push_back(traits_type::to_char_type(c));
        return c;
    }
    // Takes a whole run of characters under one lock, so a reader cannot see half of a single
    // write. Returning n tells the stream that everything was stored.
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        const std::lock_guard<std::mutex> lock(mutex_);
        text_.append(s, static_cast<std::size_t>(n));
        return n;
    }

  private:
    mutable std::mutex mutex_;
    std::string text_;
};

// Waits, within a bound, until the package at path holds `count` entries.
bool WaitForEntries(const std::string& path, std::size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        SkinPackage package;
        if (LoadPackage(path, package).ok() && package.entries.size() == count) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// Runs the watcher in a second thread and changes the folder from this one, waiting after each
// change for its effect: first 1 entry, then 2, then an error message, then 3. Waiting for the
// effect, and not for a fixed time, keeps two changes from falling into one build, which would
// alter the printed lines checked at the end.
TEST(PackWatch, BuildsAgainAfterSettledChangesAndKeepsTheLastGoodPackage) {
    TempDir dir;
    ASSERT_TRUE(test::WriteNamedPackage(dir.File("a.skn"), {"one.txt"}));
    const std::string folder = dir.File("folder");
    const std::string out = dir.File("out.skn");
    ASSERT_EQ(RunSkntool({"unpack", dir.File("a.skn"), folder}).code, 0);

    std::atomic<bool> stop{false};
    // A plain string stream is enough here, because it is read after the watcher has been joined.
    std::ostringstream printed;
    // Read while the watcher runs, to see when the bad build was reported.
    SharedText errorText;
    std::ostream errors(&errorText);
    cli::WatchOptions options;
    // Much shorter than a person would want, to keep the test quick, yet several polls long: 150
    // ms of quiet against a look every 20 ms.
    options.settle = std::chrono::milliseconds(150);
    options.poll = std::chrono::milliseconds(20);
    options.stop = &stop;
    const QtImageFileCodec codec;
    // Starts at a value that is not the expected 0, so a watcher that never returned a result
    // could not pass. It is read after join, which makes the other thread's write visible.
    int status = -1;
    std::thread watcher(
        [&] { status = cli::WatchFolder(folder, out, {}, codec, options, printed, errors); });

    EXPECT_TRUE(WaitForEntries(out, 1));
    ASSERT_TRUE(test::WriteFile(folder + "/two.txt", "two"));
    EXPECT_TRUE(WaitForEntries(out, 2));
    const ByteBuffer good = test::ReadFile(out);
    // A half-written PNG fails the build; the package stays as it was.
    ASSERT_TRUE(test::WriteFile(folder + "/half.png", ByteBuffer{0x89, 'P', 'N', 'G'}));
    // Waits until the bad build has been reported before the file is mended. Mending it sooner
    // could let the watcher see only the whole picture, and there would be no failure to check.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (errorText.Text().empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Replaces the stub by a real picture under the same name, which must be enough to start
    // another build and succeed.
    WritePng(folder + "/half.png", Image(1, 1, {0, 0, 0, 255}));
    EXPECT_TRUE(WaitForEntries(out, 3));
    stop = true;
    watcher.join();

    EXPECT_EQ(status, 0);
    EXPECT_NE(errorText.Text().find("half.png"), std::string::npos) << errorText.Text();
    EXPECT_NE(errorText.Text().find("(kept the last good package)"), std::string::npos);
    // Each build line has its time and the files behind its counts; an added file is kept
    // in the next build, as the manifest now lists it.
    EXPECT_EQ(test::WithoutTimes(printed.str()),
              out + ": 1 kept, 0 changed, 0 added, 0 removed\n" + out +
                  ": 1 kept, 0 changed, 1 added, 0 removed (added two.txt)\n" + out +
                  ": 2 kept, 0 changed, 1 added, 0 removed (added half.png)\n");
    EXPECT_NE(good, test::ReadFile(out));
    // Nothing but the package beside it: no temporary file outlives a build.
    EXPECT_EQ(test::Listing(dir.path()), (std::vector<std::string>{"a.skn", "folder", "out.skn"}));
}

// With stop set beforehand, WatchFolder makes one build and returns, so the test needs no second
// thread. The first call builds a good folder and must print nothing at all. The second gets a
// folder without a manifest: quiet does not silence its error, and the result is 0 all the same,
// since a failed build does not end the watch as a failure.
TEST(PackWatch, QuietPrintsNoBuildLineButStillReportsAFailedBuild) {
    TempDir dir;
    ASSERT_TRUE(test::WriteNamedPackage(dir.File("a.skn"), {"one.txt"}));
    ASSERT_EQ(RunSkntool({"unpack", dir.File("a.skn"), dir.File("folder")}).code, 0);
    fs::create_directory(dir.File("plain"));
    // Stopped before it starts: one build, then back.
    const std::atomic<bool> stop{true};
    cli::WatchOptions watch;
    watch.stop = &stop;
    const QtImageFileCodec codec;
    const cli::FolderOptions quiet{.quiet = true};
    std::ostringstream printed, errors;
    EXPECT_EQ(cli::WatchFolder(dir.File("folder"), dir.File("out.skn"), quiet, codec, watch,
                               printed, errors),
              0);
    EXPECT_EQ(printed.str(), "");
    EXPECT_EQ(errors.str(), "");
    EXPECT_EQ(Load(dir.File("out.skn")).entries.size(), 1U);
    EXPECT_EQ(cli::WatchFolder(dir.File("plain"), dir.File("other.skn"), quiet, codec, watch,
                               printed, errors),
              0);
    EXPECT_EQ(printed.str(), "");
    EXPECT_NE(errors.str().find("(kept the last good package)"), std::string::npos);
}

// A package to compare with the base, and the tool's output for both orders of the arguments. An
// empty forward text means that the two are equal.
struct DiffCase {
    std::string name;
    PackageBuilder second;
    std::string forward;   // diff first second, with FIRST and SECOND for the paths
    std::string backward;  // diff second first
};

class Diff : public ::testing::TestWithParam<DiffCase> {};

// The first package of each comparison. A function, not a constant, so that a row can go on from a
// fresh builder, as the one with another ID does.
PackageBuilder DiffBase() {
    return PackageBuilder()
        .Add("a.txt", Bytes("same"))
        .Add("pic.B15", test::B15(2, 1, {0, 0}))
        .Add("gone.txt", Bytes("x"));
}

// Runs the comparison both ways, since the two sides of a line must swap with the arguments. The
// exit code is 0 for equal packages and 1 for different ones, so a script can tell without reading
// the output.
TEST_P(Diff, ListsWhatDiffersBothWays) {
    TempDir dir;
    const std::string first = dir.File("first.skn");
    const std::string second = dir.File("second.skn");
    ASSERT_TRUE(test::WriteFile(first, DiffBase().Build()));
    ASSERT_TRUE(test::WriteFile(second, GetParam().second.Build()));
    const test::Outcome forward = RunSkntool({"diff", first, second});
    const test::Outcome backward = RunSkntool({"diff", second, first});
    const bool same = GetParam().forward.empty();
    EXPECT_EQ(forward.code, same ? 0 : 1) << forward.err;
    EXPECT_EQ(backward.code, same ? 0 : 1) << backward.err;
    EXPECT_EQ(forward.out, Filled(GetParam().forward, {{"FIRST", first}, {"SECOND", second}}));
    EXPECT_EQ(backward.out, Filled(GetParam().backward, {{"FIRST", first}, {"SECOND", second}}));
}

// Sizes are those of the unpacked data: "same" against "changed" gives 4 / 7, and the picture's 12
// bytes are an 8-byte header and two pixels of two bytes. A damaged entry has no such data, so the
// length of its stream stands there, 4, and not the 1 it claims. A tab in a name is printed as \t,
// which keeps one difference to a line.
INSTANTIATE_TEST_SUITE_P(
    Packages, Diff,
    ::testing::Values(DiffCase{"Same", DiffBase(), "", ""},
                      DiffCase{"Id", DiffBase().Id("Other"),
                               "id: \"Skin files package for Quillfire2 type.3\" / \"Other\"\n",
                               "id: \"Other\" / \"Skin files package for Quillfire2 type.3\"\n"},
                      DiffCase{"EntriesOnlyInOne",
                               PackageBuilder()
                                   .Add("a.txt", Bytes("same"))
                                   .Add("pic.B15", test::B15(2, 1, {0, 0}))
                                   .Add("new\ttab", Bytes("y")),
                               "only in FIRST: gone.txt\nonly in SECOND: new\\ttab\n",
                               "only in SECOND: new\\ttab\nonly in FIRST: gone.txt\n"},
                      DiffCase{"Data",
                               PackageBuilder()
                                   .Add("a.txt", Bytes("changed"))
                                   .Add("pic.B15", test::B15(2, 1, {0, 0x7FFF}))
                                   .Add("gone.txt", Bytes("x")),
                               "differs: a.txt: 4 / 7 bytes\n"
                               "differs: pic.B15: 12 / 12 bytes, 2 x 1 / 2 x 1, 1 pixel differs\n",
                               "differs: a.txt: 7 / 4 bytes\n"
                               "differs: pic.B15: 12 / 12 bytes, 2 x 1 / 2 x 1, 1 pixel differs\n"},
                      DiffCase{"Damaged",
                               PackageBuilder()
                                   .Add("a.txt", Bytes("same"))
                                   .Add("pic.B15", test::B15(2, 1, {0, 0}))
                                   .AddPacked("gone.txt", Bytes("\x78\x9c\xff\xff"), 1),
                               "differs: gone.txt: 1 / 4 (damaged) bytes\n",
                               "differs: gone.txt: 4 (damaged) / 1 bytes\n"},
                      DiffCase{"Order",
                               PackageBuilder()
                                   .Add("pic.B15", test::B15(2, 1, {0, 0}))
                                   .Add("a.txt", Bytes("same"))
                                   .Add("gone.txt", Bytes("x")),
                               "order: the entries that both hold stand in another order\n",
                               "order: the entries that both hold stand in another order\n"}),
    [](const auto& info) { return info.param.name; });

struct DiffFormCase {
    std::string name;
    std::string option;
    std::string out;  // FIRST and SECOND stand for the packages' paths
};

void PrintTo(const DiffFormCase& row, std::ostream* out) { *out << row.name; }

class DiffForms : public ::testing::TestWithParam<DiffFormCase> {};

// -u shows a text entry's changed lines in UTF-8 with their context, a picture's not; --json
// gives every difference as one document on one line.
TEST_P(DiffForms, ShowTheDifferences) {
    TempDir dir;
    const std::string first = dir.File("first.skn");
    const std::string second = dir.File("second.skn");
    // "[主题]\r\n名称=千鸟\r\na=1\r\nb=2\r\nc=3\r\nd=4\r\ne=5\r\n" in the code page, and a line
    // changed near each end.
    const std::string head = "[\xd6\xf7\xcc\xe2]\r\n\xc3\xfb\xb3\xc6=";
    const std::string middle = "\r\na=1\r\nb=2\r\nc=3\r\nd=4\r\ne=5\r\n";
    ASSERT_TRUE(test::WriteFile(
        first, PackageBuilder()
                   .Add("skin.ini", Zeros(Bytes(head + "\xc7\xa7\xc4\xf1" + middle)))
                   .Add("pic.B15", test::B15(2, 1, {0, 0}))
                   .Build()));
    // Besides the changed character, this text gains an eighth line of 8 bytes with an escape
    // character in it. That gives the sizes: 17 bytes up to the name's value, 27 for the middle
    // and 2 zeros make 46, and 8 more make 54.
    ASSERT_TRUE(test::WriteFile(second, PackageBuilder()
                                            .Add("skin.ini", Zeros(Bytes(head + "\xcd\xf2\xc4\xf1" +
                                                                         middle + "f=\x1b[0m\r\n")))
                                            .Add("pic.B15", test::B15(2, 1, {0, 0x7FFF}))
                                            .Build()));
    const test::Outcome got = RunSkntool({"diff", GetParam().option, first, second});
    EXPECT_EQ(got.code, 1) << got.err;
    EXPECT_EQ(got.out, Filled(GetParam().out, {{"FIRST", first}, {"SECOND", second}}));
}

INSTANTIATE_TEST_SUITE_P(
    Options, DiffForms,
    ::testing::Values(
        DiffFormCase{"Unified", "-u",
                     "differs: skin.ini: 46 / 54 bytes\n"
                     "--- FIRST:skin.ini\n"
                     "+++ SECOND:skin.ini\n"
                     "@@ -1,5 +1,5 @@\n"
                     " [\xe4\xb8\xbb\xe9\xa2\x98]\n"
                     "-\xe5\x90\x8d\xe7\xa7\xb0=\xe5\x8d\x83\xe9\xb8\x9f\n"
                     "+\xe5\x90\x8d\xe7\xa7\xb0=\xe4\xb8\x87\xe9\xb8\x9f\n"
                     " a=1\n b=2\n c=3\n"
                     // dtl ends a hunk after three lines of context and starts the next
                     // where they end: adjacent hunks, as patch takes them.
                     "@@ -6,2 +6,3 @@\n"
                     " d=4\n e=5\n"
                     "+f=\\x1b[0m\n"
                     "differs: pic.B15: 12 / 12 bytes, 2 x 1 / 2 x 1, 1 pixel differs\n"},
        DiffFormCase{"Json", "--json",
                     "{\"same\":false,\"differences\":["
                     "{\"kind\":\"data\",\"name\":\"skin.ini\",\"firstIndex\":1,\"secondIndex\":1,"
                     "\"firstSize\":46,\"secondSize\":54,\"firstDamaged\":false,"
                     "\"secondDamaged\":false},"
                     "{\"kind\":\"data\",\"name\":\"pic.B15\",\"firstIndex\":2,\"secondIndex\":2,"
                     "\"firstSize\":12,\"secondSize\":12,\"firstDamaged\":false,"
                     "\"secondDamaged\":false,\"firstWidth\":2,\"firstHeight\":1,"
                     "\"secondWidth\":2,\"secondHeight\":1,\"differingPixels\":1}]}\n"}),
    [](const auto& info) { return info.param.name; });

// A package that cannot be read gives 2, since 1 already means that the packages differ. The
// message must name the file that is missing.
TEST(Diff, ExitsTwoWhenAPackageCannotBeRead) {
    TempDir dir;
    ASSERT_TRUE(test::WriteNamedPackage(dir.File("a.skn"), {"one.txt"}));
    const test::Outcome outcome = RunSkntool({"diff", dir.File("a.skn"), dir.File("none.skn")});
    EXPECT_EQ(outcome.code, 2);
    EXPECT_NE(outcome.err.find("none.skn"), std::string::npos);
}

}  // namespace
}  // namespace skn
