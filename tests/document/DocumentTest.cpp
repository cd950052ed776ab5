/*
 * Exercises Document against a real package file: editing, undo and redo, saving, reopening and
 * the refusal of bad names. The fixture writes a five-entry package into a temporary folder and
 * opens it, so a test starts unmodified, with an empty history, and refers to entries by row. The
 * undo tests take a Snapshot before and after a change and compare whole packages, so a side
 * effect on another entry fails them too. The parameterised suites run one body over a table of
 * cases, and the rows and names expected there depend on the fixture's entry order.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/CodePage.h"
#include "core/PackageIo.h"
#include "document/Document.h"
#include "tests/support/PackageBuilder.h"

namespace skn::test {
namespace {

// What a package holds, compared as a whole: the ID, and every entry's name, sizes and bytes.
struct Snapshot {
    std::string id;
    std::vector<std::string> names;
    std::vector<ByteBuffer> data;
    // Compared beside the unpacked bytes, so an undo that brought back equal content in a
    // different stream would still fail.
    std::vector<ByteBuffer> packed;
    std::vector<std::int32_t> sizes;

    // Copies everything, because the package passed in is the document's live one and changes with
    // the next edit.
    explicit Snapshot(const SkinPackage& package) : id(package.id) {
        for (std::size_t i = 0; i < package.entries.size(); ++i) {
            names.push_back(package.entries[i].name);
            data.push_back(package.entries[i].data);
            packed.push_back(package.entries[i].packedData);
            sizes.push_back(package.entries[i].size);
        }
    }
    // Compares member by member, vectors by length and order as well. A member added to the struct
    // joins the comparison by itself, but says nothing until the constructor fills it.
    friend bool operator==(const Snapshot&, const Snapshot&) = default;
};

// Entries packed as insertion packs them, each holding its own name.
std::vector<SkinEntry> Packed(const std::vector<std::string>& names) {
    std::vector<SkinEntry> entries;
    for (const std::string& name : names) {
        // For "f.txt" the content is "data of f.txt", so the bytes tell which entry ended up in a
        // row.
        entries.push_back(PackEntry(name, Bytes("data of " + name)).value());
    }
    return entries;
}

// The case tables count on this layout: a.ini is row 0, b.B15 1, c.txt 2, d.TGF 3 and e.txt 4, so
// the first appended entry gets row 5. Reordering or adding entries in SetUp shifts the expected
// rows throughout.
class DocumentTest : public ::testing::Test {
  protected:
    void SetUp() override {
        PackageBuilder builder;
        for (const char* name : {"a.ini", "b.B15", "c.txt", "d.TGF", "e.txt"}) {
            builder.Add(name, Bytes(std::string("content of ") + name));
        }
        path = dir.File("p.skn");
        // A fatal failure in SetUp keeps gtest from running the test body, so no test works on a
        // document that did not open.
        ASSERT_TRUE(WriteFile(path, builder.Build()));
        ASSERT_TRUE(document.Open(path).ok());
        // Lies beside the package, not in it, as the source for inserting and replacing from disk.
        ASSERT_TRUE(WriteFile(dir.File("loose.txt"), "loose"));
    }

    TempDir dir;
    std::string path;
    Document document;
};

struct ChangeCase {
    // Becomes the last part of the test's name, so gtest needs it unique within the suite and made
    // of letters, digits or underscores.
    const char* name;
    // Returns nothing because ASSERT_TRUE needs a void function. A fatal failure inside leaves
    // only this function, and the test body goes on after it.
    std::function<void(Document&, const TempDir&)> change;
    std::vector<std::int32_t> rows;  // what Undo reports as touched
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of the type.
// Without it a failing case would be printed as raw bytes.
void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.name; }

class UndoRedo : public DocumentTest, public ::testing::WithParamInterface<ChangeCase> {};

// Walks one change through the whole cycle: opened, changed, undone, redone. The contents, the
// modified flag and the two ends of the history are checked at each stop, so a change that records
// more than one step fails at CanUndo after the single Undo.
TEST_P(UndoRedo, UndoRestoresTheOpenedPackageAndRedoTheChange) {
    const Snapshot opened(document.package());
    GetParam().change(document, dir);
    const Snapshot changed(document.package());
    // Without this a change that did nothing would pass the comparisons further down, since both
    // snapshots would be equal.
    ASSERT_NE(changed, opened);
    ASSERT_TRUE(document.modified());
    ASSERT_TRUE(document.CanUndo());

    EXPECT_EQ(document.Undo(), GetParam().rows);
    EXPECT_EQ(Snapshot(document.package()), opened);
    EXPECT_FALSE(document.modified()) << "back at the state that was opened";
    EXPECT_FALSE(document.CanUndo());

    document.Redo();
    EXPECT_EQ(Snapshot(document.package()), changed);
    EXPECT_TRUE(document.modified());
    EXPECT_FALSE(document.CanRedo());
}

INSTANTIATE_TEST_SUITE_P(
    Changes, UndoRedo,
    ::testing::Values(
        ChangeCase{
            "Insert",
            [](Document& d, const TempDir& t) { ASSERT_TRUE(d.Insert(t.File("loose.txt")).ok()); },
            {5}},
        ChangeCase{"DeleteScattered",
                   [](Document& d, const TempDir&) {
                       // Given out of order on purpose: the rows come back ascending as 0, 1, 3,
                       // and each entry must return to its old place.
                       d.Delete({3, 0, 1});
                   },
                   {0, 1, 3}},
        ChangeCase{"DeleteAll",
                   [](Document& d, const TempDir&) {
                       d.Delete({0, 1, 2, 3, 4});
                   },
                   {0, 1, 2, 3, 4}},
        ChangeCase{"Rename",
                   [](Document& d, const TempDir&) { ASSERT_TRUE(d.Rename(2, "z.txt").ok()); },
                   {2}},
        ChangeCase{"Replace",
                   [](Document& d, const TempDir& t) {
                       ASSERT_TRUE(d.ReplaceWithFile(1, t.File("loose.txt")).ok());
                   },
                   {1}},
        ChangeCase{"SetEntryData",
                   [](Document& d, const TempDir&) {
                       ASSERT_TRUE(d.ReplaceWithEntryData(4, Bytes("edited\r\n")).ok());
                   },
                   {4}},
        ChangeCase{"InsertEntry",
                   [](Document& d, const TempDir&) {
                       ASSERT_TRUE(d.InsertFileBytes("new.B15", Bytes("picture")).ok());
                   },
                   {5}},
        ChangeCase{"ReplaceEntryFile",
                   [](Document& d, const TempDir&) {
                       ASSERT_TRUE(d.ReplaceWithFileBytes(3, Bytes("picture")).ok());
                   },
                   {3}},
        ChangeCase{"SetId", [](Document& d, const TempDir&) { d.SetId("another id"); }, {}},
        ChangeCase{"AppendEntries",
                   [](Document& d, const TempDir&) {
                       ASSERT_TRUE(d.AppendEntries(Packed({"f.txt", "g.txt"})).ok());
                   },
                   {5, 6}},
        ChangeCase{"AddEntriesReplacingSameName",
                   [](Document& d, const TempDir&) {
                       // C.TXT matches c.txt and is replaced in row 2, while f.txt matches nothing
                       // and is appended as row 5. One Undo has to reverse both.
                       ASSERT_TRUE(d.AddEntries(Packed({"C.TXT", "f.txt"}), true).ok());
                   },
                   {2, 5}},
        // Each change's rows, as they stood when it was reversed.
        ChangeCase{"Group",
                   [](Document& d, const TempDir& t) {
                       // The inner group joins the outer one, so the three changes make one step.
                       // Undo reverses the deletion first, which moves loose.txt from row 4 back
                       // to row 5 before its insertion is reversed; hence 5 in the expected rows,
                       // not 4.
                       const ChangeGroup group(d);
                       ASSERT_TRUE(d.Insert(t.File("loose.txt")).ok());
                       const ChangeGroup nested(d);
                       ASSERT_TRUE(d.Rename(1, "z.txt").ok());
                       d.Delete({0});
                   },
                   {0, 1, 5}}),
    [](const auto& info) { return std::string(info.param.name); });

// skntool add's rule: a name the player takes for one already there (earlier ones of the same
// list included) is replaced in place when asked, else appended beside it.
struct AddCase {
    const char* name;
    bool replace;
    std::vector<std::string> names;                  // names of the added entries
    // Runs parallel to names: the row of the matching entry, or nullopt where the name was new at
    // that moment.
    std::vector<std::optional<std::size_t>> sameAs;  // the rows reported
    std::vector<std::string> after;                  // the package's names afterwards
};

void PrintTo(const AddCase& c, std::ostream* os) { *os << c.name; }

class AddEntries : public DocumentTest, public ::testing::WithParamInterface<AddCase> {};

// Checks the report for each added entry and then the package's full list of names, which shows
// both where an entry landed and whether a replaced one kept its old spelling.
TEST_P(AddEntries, FindsTheSameNameAsThePlayerDoes) {
    const AddCase& c = GetParam();
    const Result<std::vector<Document::AddedEntry>> added =
        document.AddEntries(Packed(c.names), c.replace);
    ASSERT_TRUE(added.ok()) << added.status().message();
    ASSERT_EQ(added.value().size(), c.names.size());
    for (std::size_t i = 0; i < c.names.size(); ++i) {
        EXPECT_EQ(added.value()[i].sameName, c.sameAs[i]) << c.names[i];
        // A match alone is not a replacement: without the replace flag the row is still reported,
        // but the entry is appended.
        EXPECT_EQ(added.value()[i].replaced, c.replace && c.sameAs[i].has_value()) << c.names[i];
    }
    std::vector<std::string> names;
    for (const SkinEntry& entry : document.package().entries) names.push_back(entry.name);
    EXPECT_EQ(names, c.after);
    // Applies where the first added entry took over an existing row, as C.TXT does with row 2. The
    // row then holds the new bytes under the old name.
    if (c.replace && c.sameAs[0]) {
        // The stored data is the text plus two zero bytes. The explicit length 2 is needed because
        // a plain literal would end at its first zero.
        EXPECT_EQ(document.package().entries[*c.sameAs[0]].data,
                  Bytes(std::string("data of ") + c.names[0] + std::string("\0\0", 2)));
    }
}

// In the last case f.txt is appended as row 5 and F.txt then matches it there, so two added
// entries leave only one new name, spelled as the first one was.
INSTANTIATE_TEST_SUITE_P(
    Cases, AddEntries,
    ::testing::Values(AddCase{"NewNameIsAppended",
                              false,
                              {"f.txt"},
                              {std::nullopt},
                              {"a.ini", "b.B15", "c.txt", "d.TGF", "e.txt", "f.txt"}},
                      AddCase{"SameNameIgnoringCaseIsAppendedBeside",
                              false,
                              {"C.TXT"},
                              {2},
                              {"a.ini", "b.B15", "c.txt", "d.TGF", "e.txt", "C.TXT"}},
                      AddCase{"ReplaceKeepsTheNameAndThePlace",
                              true,
                              {"C.TXT"},
                              {2},
                              {"a.ini", "b.B15", "c.txt", "d.TGF", "e.txt"}},
                      AddCase{"AnEarlierOneOfTheListCounts",
                              true,
                              {"f.txt", "F.txt"},
                              {std::nullopt, 5},
                              {"a.ini", "b.B15", "c.txt", "d.TGF", "e.txt", "f.txt"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DocumentTest, ReadInsertedFilesRefusesEveryBadNameBeforeReadingAny) {
    const std::string badName = dir.File("tab\tname.txt");
    ASSERT_TRUE(WriteFile(badName, "x"));
    const std::string missing = dir.File("missing.txt");
    // Reused across the calls, so each call must size it to its own list and overwrite old
    // results: index 1 goes from a refused name to a failed open.
    std::vector<Status> each;

    const Result<std::vector<SkinEntry>> refused =
        ReadInsertedFiles({dir.File("loose.txt"), badName, missing}, each);

    EXPECT_EQ(refused.status().code(), ErrorCode::NameRefused);
    ASSERT_EQ(each.size(), 3u);
    EXPECT_TRUE(each[0].ok());
    EXPECT_EQ(each[1].message(), CheckInsertedName(badName).message());
    EXPECT_TRUE(each[2].ok()) << "not read while a name is refused";

    // With the bad name gone the files are read, and now the missing one is reported, at its own
    // index.
    const Result<std::vector<SkinEntry>> read =
        ReadInsertedFiles({dir.File("loose.txt"), missing}, each);
    EXPECT_EQ(read.status().code(), ErrorCode::OpenFailed);
    EXPECT_TRUE(each[0].ok());
    EXPECT_EQ(each[1].code(), ErrorCode::OpenFailed);

    const Result<std::vector<SkinEntry>> good = ReadInsertedFiles({dir.File("loose.txt")}, each);
    ASSERT_TRUE(good.ok());
    ASSERT_EQ(good.value().size(), 1u);
    EXPECT_EQ(good.value()[0].name, "loose.txt");
    // Five letters and two added zero bytes make the length of 7.
    EXPECT_EQ(good.value()[0].data, Bytes(std::string("loose\0\0", 7)));
}

TEST_F(DocumentTest, ReplaceKeepsNameAndPositionAndPacksAsInsertion) {
    ASSERT_TRUE(document.ReplaceWithFile(1, dir.File("loose.txt")).ok());
    const SkinEntry& entry = document.package().entries[1];
    EXPECT_EQ(entry.name, "b.B15");
    EXPECT_EQ(entry.data, Bytes(std::string("loose\0\0", 7)));
    EXPECT_EQ(entry.packedData, PackLikeInsertion(entry.data));
    // Counts the unpacked bytes, the two added zeros included, not the length of the stream.
    EXPECT_EQ(entry.size, 7);
    // A replacement that cannot read its file must leave the earlier content in place, which the
    // next line checks on a fresh lookup of the entry.
    EXPECT_FALSE(document.ReplaceWithFile(1, dir.File("missing")).ok());
    EXPECT_EQ(document.package().entries[1].data, Bytes(std::string("loose\0\0", 7)));
}

struct EntryDataCase {
    const char* name;
    std::string data;
};

class ReplaceWithEntryData : public DocumentTest,
                             public ::testing::WithParamInterface<EntryDataCase> {};

// An emptied text must still be a stream that the player can unpack, and come back from the
// file as it was set.
TEST_P(ReplaceWithEntryData, StoresTheBytesAsAStreamThatLoadsBack) {
    const ByteBuffer data = Bytes(GetParam().data);
    ASSERT_TRUE(document.ReplaceWithEntryData(2, data).ok());
    const SkinEntry& entry = document.package().entries[2];
    EXPECT_EQ(entry.name, "c.txt");
    // The bytes are stored exactly as given; unlike a replacement from a file, no two zero bytes
    // are added.
    EXPECT_EQ(entry.data, data);
    EXPECT_EQ(entry.size, static_cast<std::int32_t>(data.size()));
    // Has to be fatal, since the next two lines index the stream. The same two leading bytes are
    // expected for every size, so even an empty entry has a stream and not an empty buffer.
    ASSERT_GE(entry.packedData.size(), 2u);
    EXPECT_EQ(entry.packedData[0], 0x78);
    EXPECT_EQ(entry.packedData[1], 0x01);

    ASSERT_TRUE(document.SaveTo(path).ok());
    SkinPackage loaded;
    ASSERT_TRUE(LoadPackage(path, loaded).ok());
    ASSERT_EQ(loaded.entries.size(), 5u);
    EXPECT_FALSE(loaded.entries[2].damaged());
    EXPECT_EQ(loaded.entries[2].data, data);
    // The stream itself must survive the round trip, not just the content it unpacks to.
    EXPECT_EQ(loaded.entries[2].packedData, entry.packedData);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ReplaceWithEntryData,
                         ::testing::Values(EntryDataCase{"Empty", ""},
                                           EntryDataCase{"OneByte", "x"},
                                           EntryDataCase{"TwoBytes", "xy"},
                                           EntryDataCase{"Text", "[Skin]\r\nName=edited\r\n"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DocumentTest, AGroupIsOneStepAndTakesNoChangeOutsideIt) {
    ASSERT_TRUE(document.Rename(0, "first.txt").ok());
    {
        // The group ends with this block, when the guard is destroyed, so the rename after it
        // becomes a step of its own.
        const ChangeGroup group(document);
        ASSERT_TRUE(document.Rename(1, "second.txt").ok());
        ASSERT_TRUE(document.Rename(2, "third.txt").ok());
    }
    ASSERT_TRUE(document.Rename(3, "fourth.txt").ok());

    EXPECT_EQ(document.Undo(), (std::vector<std::int32_t>{3}));
    // Both renames of the group are reversed by one call, and their rows are reported together in
    // ascending order.
    EXPECT_EQ(document.Undo(), (std::vector<std::int32_t>{1, 2}));
    EXPECT_EQ(document.package().entries[0].name, "first.txt");
    EXPECT_EQ(document.Undo(), (std::vector<std::int32_t>{0}));
    EXPECT_FALSE(document.CanUndo());
    EXPECT_EQ(document.Redo(), (std::vector<std::int32_t>{0}));
    EXPECT_EQ(document.Redo(), (std::vector<std::int32_t>{1, 2}));
    EXPECT_EQ(document.package().entries[2].name, "third.txt");
}

// Modified means different from the saved state, not merely from the opened one. At the end the
// history is one step deep, just as it was at the save, but the step differs: the file lacks row 0
// and the document lacks row 1. Comparing depths alone would call it unmodified.
TEST_F(DocumentTest, UndoingPastASaveAndChangingAgainLeavesItModified) {
    document.Delete({0});
    ASSERT_TRUE(document.SaveTo(path).ok());
    EXPECT_FALSE(document.modified());
    document.Undo();
    EXPECT_TRUE(document.modified()) << "the file on disk no longer has the first entry";
    document.Redo();
    EXPECT_FALSE(document.modified());
    document.Undo();
    document.Delete({1});  // the saved state can no longer be reached
    EXPECT_TRUE(document.modified());
    EXPECT_FALSE(document.CanRedo());
}

TEST_F(DocumentTest, OpenNewAndCloseClearTheHistory) {
    for (const auto& reset :
         std::vector<std::function<void()>>{[&] { ASSERT_TRUE(document.Open(path).ok()); },
                                            [&] { document.New(); }, [&] { document.Close(); }}) {
        // The previous pass may have ended with New or Close, so the package is opened again
        // before rows are deleted.
        ASSERT_TRUE(document.Open(path).ok());
        document.Delete({0});
        document.Undo();
        document.Delete({1});
        reset();
        EXPECT_FALSE(document.CanUndo());
        EXPECT_FALSE(document.CanRedo());
        // Undo with nothing to reverse may be called and reports no rows.
        EXPECT_TRUE(document.Undo().empty());
    }
}

struct RenameCase {
    const char* name;
    // The name as the user would type it, in UTF-8; entries hold it in the code page's bytes.
    std::string utf8;
    ErrorCode code;
};

void PrintTo(const RenameCase& c, std::ostream* os) { *os << c.name; }

class RenameRefused : public DocumentTest, public ::testing::WithParamInterface<RenameCase> {};

// A refusal comes before any change is recorded: no step in the history, no modified flag, and a
// message to show.
TEST_P(RenameRefused, LeavesTheEntryAndTheHistoryAlone) {
    const Status status = document.Rename(0, GetParam().utf8);
    EXPECT_EQ(status.code(), GetParam().code);
    EXPECT_FALSE(status.message().empty());
    EXPECT_EQ(document.package().entries[0].name, "a.ini");
    EXPECT_FALSE(document.modified());
    EXPECT_FALSE(document.CanUndo());
}

// Insert File takes the entry's name from the file's, by the same rules and in the same words.
TEST_P(RenameRefused, InsertRefusesAFileOfThatNameInTheSameWords) {
    const std::string& name = GetParam().utf8;
    // Leaves out the names that a file system cannot hold as one path component, so the file can
    // be created for the remaining cases.
    if (name.empty() || name.find('/') != std::string::npos || name.size() > 255) {
        GTEST_SKIP() << "no file on disk has this name";
    }
    TempDir files;
    const std::string path = files.File(name);
    ASSERT_TRUE(WriteFile(path, "x"));
    const std::size_t count = document.package().entries.size();

    const Status inserted = document.Insert(path);

    const Status renamed = document.Rename(0, name);
    EXPECT_EQ(inserted.code(), renamed.code());
    // The two messages differ only in the path put in front, which tells the user which file was
    // refused.
    EXPECT_EQ(inserted.message(), path + ": " + renamed.message());
    EXPECT_EQ(document.package().entries.size(), count);
    EXPECT_FALSE(document.CanUndo());
}

// The code tells the kinds of refusal apart: NameRefused for an empty name, a separator or a
// control character, Encoding for a character that cannot be converted (here the euro sign), and
// FormatLimit for length. 256 bytes is the first length refused; 255 is accepted in the test
// below.
INSTANTIATE_TEST_SUITE_P(
    Names, RenameRefused,
    ::testing::Values(RenameCase{"Empty", "", ErrorCode::NameRefused},
                      RenameCase{"Slash", "a/b", ErrorCode::NameRefused},
                      RenameCase{"Backslash", "a\\b", ErrorCode::NameRefused},
                      RenameCase{"Tab", "a\tb", ErrorCode::NameRefused},
                      RenameCase{"Delete", "a\x7F", ErrorCode::NameRefused},
                      RenameCase{"NoCodePageCharacter", "\xE2\x82\xAC.txt", ErrorCode::Encoding},
                      RenameCase{"Over255Bytes", std::string(256, 'n'), ErrorCode::FormatLimit}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DocumentTest, RenameTakesDoubleByteNamesAndFindsClashesIgnoringCase) {
    ASSERT_TRUE(document.Rename(0, "\xE4\xBD\xA0.ini").ok());  // one GBK character
    // Three UTF-8 bytes become two GBK bytes, so the stored name differs from the one passed in.
    EXPECT_EQ(document.package().entries[0].name, "\xC4\xE3.ini");
    ASSERT_TRUE(document.Rename(0, std::string(255, 'n')).ok());
    // The first argument is the row being renamed, which is left out of the search. The result is
    // the clashing row, or -1 for none.
    EXPECT_EQ(document.FindNameClash(0, "C.TXT"), 2);
    EXPECT_EQ(document.FindNameClash(2, "c.txt"), -1) << "its own name is no clash";
    EXPECT_EQ(document.FindNameClash(0, "new.txt"), -1);
}

}  // namespace
}  // namespace skn::test
