/*
 * Checks the text form of a folder's manifest and the rules that turn entry names into file names.
 * One test builds a manifest that fills the optional fields, writes it, reads it back and writes
 * it again, expecting equal fields and equal text. A table of texts then checks refusals: the
 * reader must report Malformed, with a message that holds the given cause. The last tests compare
 * file names with the percent-escaped and numbered forms expected of them, and need no manifest.
 */
#include <gtest/gtest.h>

#include <string>

#include "document/FolderManifest.h"
#include "document/PackageFolder.h"

namespace skn {
namespace {

// Sets what the test gives each entry whatever its kind. The fields that belong to one kind stay
// at their defaults, so the caller adds only those that the kind may carry.
ManifestEntry Entry(FolderEntryKind kind, std::string file, std::string name) {
    ManifestEntry entry;
    entry.kind = kind;
    entry.file = std::move(file);
    entry.name = std::move(name);
    // The second number has its top bit set and uses sixteen different hex digits, so a signed,
    // shortened or reordered reading would not compare equal.
    entry.check = {12, 0xFEDCBA9876543210ULL};
    return entry;
}

TEST(FolderManifest, ReadsBackWhatItWrote) {
    FolderManifest manifest;
    // The ID mixes the column separator, the escape character itself, two bytes outside ASCII and
    // a control character. Each would break the line or read back differently if it were written
    // bare.
    manifest.id = std::string("Tab\there \\ \x82\xa0 \x01", 15);
    ManifestEntry text = Entry(FolderEntryKind::Text, "skin.ini", "skin.ini");
    text.zeros = 2;
    ManifestEntry converted = Entry(FolderEntryKind::Text, "zh.ini", "zh.ini");
    converted.utf8 = true;
    ManifestEntry b15 = Entry(FolderEntryKind::B15, "back.B15.png", "back.B15");
    b15.header = {0xA5, 0xA5, 0x5A, 0x5A};
    // Two zero bytes are not the same as no tail: the length has to survive too.
    b15.tail = {0, 0};
    ManifestEntry tgf = Entry(FolderEntryKind::Tgf, "glass.TGF.png", "glass.TGF");
    // This entry has data and therefore no tail; the DataBesideTail case below shows the two
    // refused together.
    tgf.data = ByteBuffer{1, 0, 1, 0, 0, 1, 0xFF, 0x7F};
    // The name's length of 5 is given because it ends in a zero byte; built from the literal
    // alone, the string would stop after the line break, at 4. The file name, by contrast, carries
    // its UTF-8 bytes bare.
    ManifestEntry odd =
        Entry(FolderEntryKind::Other, "a%2Fb \xe6\x97\xa5~2", std::string("a/b\n\0", 5));
    odd.size = 7;
    ManifestEntry damaged = Entry(FolderEntryKind::Damaged, "bad.bin", "bad.bin");
    damaged.size = 40;
    // A negative code checks that the sign is kept.
    damaged.damageCode = -3;
    manifest.entries = {text, converted, b15, tgf, odd, damaged};

    const std::string written = WriteManifest(manifest);
    // Only file names may hold bytes outside ASCII; no field breaks a line or a column.
    EXPECT_EQ(written.find('\r'), std::string::npos);
    const Result<FolderManifest> read = ReadManifest(written);
    ASSERT_TRUE(read.ok()) << read.status().message();
    EXPECT_EQ(read.value().id, manifest.id);
    // The count must match before the loop, which uses one index for both lists.
    ASSERT_EQ(read.value().entries.size(), manifest.entries.size());
    // Every field is compared for every entry, also those left at their defaults, so a value that
    // slips from one entry into the next shows up.
    for (std::size_t i = 0; i < manifest.entries.size(); ++i) {
        SCOPED_TRACE(i);
        const ManifestEntry& a = manifest.entries[i];
        const ManifestEntry& b = read.value().entries[i];
        EXPECT_EQ(a.kind, b.kind);
        EXPECT_EQ(a.file, b.file);
        EXPECT_EQ(a.name, b.name);
        EXPECT_EQ(a.check, b.check);
        EXPECT_EQ(a.zeros, b.zeros);
        EXPECT_EQ(a.utf8, b.utf8);
        EXPECT_EQ(a.header, b.header);
        EXPECT_EQ(a.tail, b.tail);
        EXPECT_EQ(a.data, b.data);
        EXPECT_EQ(a.size, b.size);
        EXPECT_EQ(a.damageCode, b.damageCode);
    }
    // Reading and writing again gives the same text. The "not written as skntool" cases below hold
    // the reader to the same rule from the other side.
    EXPECT_EQ(WriteManifest(read.value()), written);
}

// One refused text. The name becomes part of the test's name, so it has to be unique and made of
// letters and digits.
struct BadManifest {
    std::string name;
    std::string text;
    std::string cause;  // what the message holds
};

class Malformed : public ::testing::TestWithParam<BadManifest> {};

// The cause is looked for inside the message, so the rest of the wording may change without
// touching the table.
TEST_P(Malformed, IsRefusedNamingTheLine) {
    const Result<FolderManifest> read = ReadManifest(GetParam().text);
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.status().code(), ErrorCode::Malformed);
    EXPECT_NE(read.status().message().find(GetParam().cause), std::string::npos)
        << read.status().message();
}

const std::string kHead = "skntool folder 1\nid\tX\n";
// A check with all sixteen hash digits, so that a case using it is not refused for its check. The
// shorter "check=1:0" is refused by itself, as ShortHash shows.
const std::string kCheck = "check=1:00000000000000ff";

INSTANTIATE_TEST_SUITE_P(
    Texts, Malformed,
    ::testing::Values(
        BadManifest{"Empty", "", "line 1"},
        BadManifest{"OtherFormat", "skntool folder 2\nid\tX\n", "line 1"},
        BadManifest{"NoId", "skntool folder 1\n", "line 2"},
        BadManifest{"UnknownKind", kHead + "song\ta\ta\tcheck=1:0\n", "line 3"},
        BadManifest{"FileInAnotherFolder", kHead + "text\t../x\tx\tcheck=1:0\tzeros=2\n", "line 3"},
        BadManifest{"FileIsTheManifest",
                    kHead + std::string("other\t") + kManifestFileName + "\tx\tcheck=1:0\n",
                    "named twice"},
        BadManifest{"FileTwice",
                    kHead + "other\ta\ta\t" + kCheck + "\nother\tA\tb\t" + kCheck + "\n", "line 4"},
        BadManifest{"NoCheck", kHead + "other\ta\ta\tsize=3\n", "no check"},
        BadManifest{"BadEscape", kHead + "other\ta\t\\q\tcheck=1:0\n", "garbled"},
        BadManifest{"OddHex", kHead + "b15\ta\ta\tcheck=1:0\ttail=012\n", "tail"},
        BadManifest{"NegativeSize", kHead + "other\ta\ta\tcheck=1:0\tsize=-1\n", "size"},
        // What the writer would not write, though each field reads: refused rather than
        // read and then lost or changed on the next write.
        BadManifest{"CodeOnAPicture", kHead + "b15\ta\ta\t" + kCheck + "\tcode=-3\n",
                    "\"code\" does not belong to a b15 entry"},
        BadManifest{"ZerosOnOther", kHead + "other\ta\ta\t" + kCheck + "\tzeros=1\n",
                    "\"zeros\" does not belong"},
        BadManifest{"EncodingOnOther", kHead + "other\ta\ta\t" + kCheck + "\tencoding=utf8\n",
                    "\"encoding\" does not belong"},
        BadManifest{"OtherEncoding",
                    kHead + "text\ta\ta\t" + kCheck + "\tzeros=0\tencoding=latin1\n",
                    "\"encoding\" is garbled"},
        BadManifest{"TextWithoutZeros", kHead + "text\ta\ta\t" + kCheck + "\n",
                    "needs the field \"zeros\""},
        BadManifest{"DamagedWithoutCode", kHead + "damaged\ta\ta\t" + kCheck + "\tsize=3\n",
                    "needs the field \"code\""},
        BadManifest{"HeaderOnTgf", kHead + "tgf\ta\ta\t" + kCheck + "\theader=01020304\n",
                    "\"header\" does not belong"},
        BadManifest{"DataBesideTail", kHead + "tgf\ta\ta\t" + kCheck + "\ttail=00\tdata=00\n",
                    "\"data\" holds the whole picture"},
        BadManifest{"EmptyTail", kHead + "tgf\ta\ta\t" + kCheck + "\ttail=\n", "without saying"},
        BadManifest{"FieldTwice", kHead + "other\ta\ta\t" + kCheck + "\tsize=1\tsize=2\n",
                    "given twice"},
        BadManifest{"FieldsOutOfOrder", kHead + "other\ta\ta\tsize=1\t" + kCheck + "\n",
                    "not written as skntool"},
        BadManifest{"LeadingZero", kHead + "other\ta\ta\t" + kCheck + "\tsize=07\n",
                    "not written as skntool"},
        BadManifest{"CapitalHex", kHead + "b15\ta\ta\t" + kCheck + "\ttail=0A\n",
                    "not written as skntool"},
        BadManifest{"ShortHash", kHead + "other\ta\ta\tcheck=1:0\n", "not written as skntool"},
        BadManifest{"NeedlessEscape", kHead + "other\ta\t\\x41\t" + kCheck + "\n",
                    "not written as skntool"},
        BadManifest{"BareByteInName", kHead + "other\ta\t\xe6\t" + kCheck + "\n",
                    "not written as skntool"},
        BadManifest{"IdNeedlessEscape", "skntool folder 1\nid\t\\x41\n", "line 2"},
        BadManifest{"NoFinalLineBreak", kHead + "other\ta\ta\t" + kCheck, "line 3"}),
    [](const auto& info) { return info.param.name; });

struct FileNameCase {
    std::string name;
    std::string entryName;  // bytes
    std::string file;
};

class FileNames : public ::testing::TestWithParam<FileNameCase> {};

TEST_P(FileNames, AreSafeInAFolder) {
    EXPECT_EQ(SafeFileName(GetParam().entryName), GetParam().file);
}

// An escape is "%" and the byte in two capital hex digits, so "/" (0x2F) gives "%2F". For "..",
// and for the device name CON, escaping the first character is enough: "C" is 0x43, hence
// "%43ON.ini". An empty name becomes "%00", as a file needs some name. Bytes without a character
// are escaped one by one.
INSTANTIATE_TEST_SUITE_P(Names, FileNames,
                         ::testing::Values(FileNameCase{"Plain", "skin.ini", "skin.ini"},
                                           FileNameCase{"Slash", "a/b", "a%2Fb"},
                                           FileNameCase{"Backslash", "a\\b", "a%5Cb"},
                                           FileNameCase{"Control", "a\tb", "a%09b"},
                                           FileNameCase{"Dot", ".", "%2E"},
                                           FileNameCase{"DotDot", "..", "%2E."},
                                           FileNameCase{"Device", "CON.ini", "%43ON.ini"},
                                           FileNameCase{"Empty", "", "%00"},
                                           FileNameCase{"Unmapped", "\xff\xfe", "%FF%FE"}),
                         [](const auto& info) { return info.param.name; });

// The first of two clashing names stays as it is and the later one gets "~2". Where the flag is
// set, the number goes before the final ".png", which keeps the extension; otherwise it goes at
// the very end. The manifest's own name counts as taken from the start, so an entry of that name
// is numbered even without a rival.
TEST(FileNames, AreMadeUniqueIgnoringLetterCase) {
    EXPECT_EQ(UniqueFileNames({"a.txt", "A.TXT", "p.B15.png", "P.b15.png", kManifestFileName},
                              {false, false, true, true, false}),
              (std::vector<std::string>{"a.txt", "A.TXT~2", "p.B15.png", "P.b15~2.png",
                                        std::string(kManifestFileName) + "~2"}));
}

}  // namespace
}  // namespace skn
