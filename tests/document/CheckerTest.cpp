/*
 * Runs the package checker over small packages and compares its findings, in order and in full,
 * with a written list. Helpers build entries as they would stand in memory, and each case is
 * checked twice: directly on that package, and after it was packed into file bytes and read back
 * entry by entry. A case therefore needs one expected list that holds for both ways. The cases are
 * grouped into references between entries, unused pictures, entry names and entry contents,
 * followed by two packages that must give no findings at all.
 */
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "core/PackageIo.h"
#include "document/Checker.h"
#include "tests/support/PackageBuilder.h"
#include "tests/support/PictureBytes.h"

namespace skn {

// Lets GoogleTest show a finding in readable form when two lists differ. It stands outside the
// unnamed namespace because it is looked up in the namespace of Finding. The entry index is
// printed as stored, counting from 0, while entry numbers inside messages count from 1.
void PrintTo(const Finding& f, std::ostream* os) {
    *os << "{" << SeverityName(f.severity) << " #" << f.entryIndex << " " << f.entryName;
    // The line and the suggestion are optional and are printed only when present, so a missing
    // value can be told from a wrong one.
    if (f.line) *os << ":" << *f.line;
    *os << " \"" << f.message << "\"";
    if (f.suggestion) *os << " -> " << *f.suggestion;
    *os << "}";
}

namespace {

using test::B15;
using test::Tgf;

// Entries as insertion makes them: the content and two zero bytes.
SkinEntry Inserted(std::string name, std::vector<std::uint8_t> content) {
    SkinEntry entry;
    entry.name = std::move(name);
    entry.data = std::move(content);
    // The two zero bytes are part of the content the checker sees. A picture given as {1} is
    // therefore reported as having 3 bytes, and one given as {} as having 2.
    entry.data.insert(entry.data.end(), {0, 0});
    // Taken after the zero bytes are added, so the stated size agrees with the data.
    entry.size = static_cast<std::int32_t>(entry.data.size());
    return entry;
}

SkinEntry Text(std::string name, const std::string& content) {
    // Copies by iterator and not as a C string, so zero bytes inside the text survive. Two cases
    // depend on that.
    return Inserted(std::move(name), std::vector<std::uint8_t>(content.begin(), content.end()));
}

// Has a packed stream and an error code but no unpacked data, as an entry whose stream could not
// be unpacked. The code -3 is zlib's Z_DATA_ERROR. The bytes must really fail with that code,
// because the entry-by-entry test unpacks them afresh and expects the same message.
SkinEntry DamagedEntry(std::string name) {
    SkinEntry entry;
    entry.name = std::move(name);
    entry.size = 10;
    entry.packedData = {0x78, 0x01, 0xFF, 0xFF, 0x00};
    entry.damageCode = -3;
    return entry;
}

// The smallest pictures that decode without a finding, one pixel each, for cases that are about
// names or references.
const std::vector<std::uint8_t> kB15 = B15(1, 1, {0x7FFF});
const std::vector<std::uint8_t> kTgf = Tgf(1, 1).Run(0, {0x7FFF}).bytes();

// Line and suggestion default to none. Since findings are compared whole, leaving them out asserts
// that the checker gives none.
Finding Error(std::int32_t index, std::string name, std::string message,
              std::optional<int> line = std::nullopt,
              std::optional<std::string> suggestion = std::nullopt) {
    return {Severity::Error,      index, std::move(name), line, std::move(message),
            std::move(suggestion)};
}

Finding Warning(std::int32_t index, std::string name, std::string message,
                std::optional<int> line = std::nullopt,
                std::optional<std::string> suggestion = std::nullopt) {
    return {Severity::Warning,    index, std::move(name), line, std::move(message),
            std::move(suggestion)};
}

const std::string kUnused = "not referenced by any text";

// Entries are listed in package order, and the position in the list is the index expected in the
// findings.
struct CheckCase {
    std::string name;
    std::vector<SkinEntry> entries;
    std::vector<Finding> expected;

    // As a friend defined in the struct it is found through the argument's type, and failures then
    // show the case's name.
    friend void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }
};

class Check : public ::testing::TestWithParam<CheckCase> {};

TEST_P(Check, GivesExactlyTheseFindings) {
    SkinPackage package;
    ResetPackage(package);
    package.entries = GetParam().entries;
    // Compares complete lists, so an extra finding, a missing one or a changed order fails the
    // test.
    EXPECT_EQ(CheckPackage(package), GetParam().expected);
}

// The package written out and read back through a reader, its entries unpacked a few at a
// time as check reads them, gives the same findings in the same order.
TEST_P(Check, GivesTheSameFindingsReadEntryByEntry) {
    test::PackageBuilder builder;
    // Damaged entries go in with their broken stream untouched, because their data is empty and
    // packing it would produce a sound stream. The others have data only and are packed here.
    for (const SkinEntry& entry : GetParam().entries) {
        builder.AddPacked(entry.name,
                          entry.damaged() ? entry.packedData : test::PackLikeInsertion(entry.data),
                          static_cast<std::uint32_t>(entry.size));
    }
    SkinPackage package;
    // Fills package as well as returning the reader, and the check below needs both. The Result
    // owns the reader and so has to stay alive during the check.
    Result<std::unique_ptr<EntryReader>> reader =
        EntryReader::FromBytes(builder.Build(), "check.skn", package);
    ASSERT_TRUE(reader.ok()) << reader.status().message();
    std::vector<Finding> found;
    // Findings arrive one at a time through the callback, which moves each into the list. The
    // returned status speaks of reading only: faults found in the package are findings and leave
    // it ok.
    const Status read = CheckPackage(
        package, *reader.value(), [&](Finding&& finding) { found.push_back(std::move(finding)); });
    EXPECT_TRUE(read.ok()) << read.message();
    EXPECT_EQ(found, GetParam().expected);
}

// Suggestions go by edit distance without regard to case, up to 2. "bg2.b15" is 1 from "bg.b15"
// and "BG-2.B15" is 2, but "bg123.b15" is 3 and gets none. At equal distance the earlier entry
// wins. A suggested entry does not count as referenced and is still reported unused, whereas a
// match by case alone does count. Only values with a known extension are references, so in
// QuotesMustMatch the first line, ending in a stray quote, is ignored and the second is reported.
// Both spellings in the double-byte case, code page and UTF-8, name the same entry.
INSTANTIATE_TEST_SUITE_P(
    References, Check,
    ::testing::Values(
        CheckCase{"MissingSuggestsTheNearestName",
                  {Text("skin.ini", "[Skin]\r\nback=bg2.b15\r\n"), Inserted("bg.b15", kB15)},
                  {Error(0, "skin.ini", "no entry named \"bg2.b15\"", 2, "bg.b15"),
                   Warning(1, "bg.b15", kUnused)}},
        CheckCase{"NearnessIgnoresCase",
                  {Text("skin.ini", "back=BG-2.B15"), Inserted("bg.b15", kB15)},
                  {Error(0, "skin.ini", "no entry named \"BG-2.B15\"", 1, "bg.b15"),
                   Warning(1, "bg.b15", kUnused)}},
        CheckCase{"NearestOfEqualDistanceIsTheFirst",
                  {Text("skin.ini", "a=a.b15\nb=abc.b15\nc=ab.b15\n"), Inserted("a.b15", kB15),
                   Inserted("abc.b15", kB15)},
                  {Error(0, "skin.ini", "no entry named \"ab.b15\"", 3, "a.b15")}},
        CheckCase{"SmallerDistanceWinsOverEarlierEntry",
                  {Text("skin.ini", "a=ab.b15\nb=abcd.b15\nc=abce.b15"), Inserted("ab.b15", kB15),
                   Inserted("abcd.b15", kB15)},
                  {Error(0, "skin.ini", "no entry named \"abce.b15\"", 3, "abcd.b15")}},
        CheckCase{"NoSuggestionBeyondDistanceTwo",
                  {Text("skin.ini", "back=bg123.b15"), Inserted("bg.b15", kB15)},
                  {Error(0, "skin.ini", "no entry named \"bg123.b15\"", 1),
                   Warning(1, "bg.b15", kUnused)}},
        CheckCase{
            "CaseOnlyMatchIsAWarningAndCounts",
            {Text("skin.ini", "back=BG.B15"), Inserted("bg.b15", kB15)},
            {Warning(0, "skin.ini", "\"BG.B15\" matches an entry only when letter case is ignored",
                     1, "bg.b15")}},
        CheckCase{"TrimmedAndUnquoted",
                  {Text("skin.ini", "a = \t\"bg.b15\" \r\nb='logo.tgf'\r\n"),
                   Inserted("bg.b15", kB15), Inserted("logo.tgf", kTgf)},
                  {}},
        CheckCase{"QuotesMustMatch",
                  {Text("skin.ini", "a=\"bg.b15'\nb=\"bg.b15"), Inserted("bg.b15", kB15)},
                  {Error(0, "skin.ini", "no entry named \"\"bg.b15\"", 2, "bg.b15"),
                   Warning(1, "bg.b15", kUnused)}},
        CheckCase{"ValueFollowsTheFirstEquals",
                  {Text("skin.ini", "a=b=bg.b15"), Inserted("bg.b15", kB15)},
                  {Error(0, "skin.ini", "no entry named \"b=bg.b15\"", 1, "bg.b15"),
                   Warning(1, "bg.b15", kUnused)}},
        CheckCase{"EveryKnownExtensionInAnyCase",
                  {Text("list.txt",
                        "1=x.B15\n2=x.tgf\n3=x.Ini\n4=x.TXT\n5=x.bmp\n6=x.PnG\n"
                        "7=x.jpg\n8=x.b16\ntitle=My skin\nno equals x.b15\n=list.txt")},
                  {Error(0, "list.txt", "no entry named \"x.B15\"", 1),
                   Error(0, "list.txt", "no entry named \"x.tgf\"", 2),
                   Error(0, "list.txt", "no entry named \"x.Ini\"", 3),
                   Error(0, "list.txt", "no entry named \"x.TXT\"", 4),
                   Error(0, "list.txt", "no entry named \"x.bmp\"", 5),
                   Error(0, "list.txt", "no entry named \"x.PnG\"", 6)}},
        CheckCase{"LinesEndAtLfWithOrWithoutCr",
                  {Text("a.ini", "[s]\r\nx=1\ny=2\r\n\r\nz=gone.tgf")},
                  {Error(0, "a.ini", "no entry named \"gone.tgf\"", 5)}},
        CheckCase{"TextEndsAtItsFirstZeroByte",
                  {Text("a.ini", std::string("a=x.tgf\0b=y.tgf", 15))},
                  {Error(0, "a.ini", "no entry named \"x.tgf\"", 1)}},
        CheckCase{"DoubleByteTextIsReadAsCharacters",
                  {Text("a.ini", "a=\xC4\xE3.b15"), Text("b.ini", "b=\xE4\xBD\xA0.b15"),
                   Inserted("\xC4\xE3.b15", kB15)},
                  {}},
        CheckCase{"EveryTextCountsAndOnlyTextsAreRead",
                  {Text("a.txt", "a=bg.b15"), Text("b.ini", "b=logo.tgf"), Text("c.cfg", "c=x.b15"),
                   Inserted("bg.b15", kB15), Inserted("logo.tgf", kTgf)},
                  {}},
        CheckCase{"FindingsAreOrderedByEntryThenLine",
                  {Inserted("z.b15", kB15), Text("b.ini", "a=y.tgf\nb=z.b15\nc=x.tgf"),
                   Text("a.ini", "q=w.b15")},
                  {Error(1, "b.ini", "no entry named \"y.tgf\"", 1),
                   Error(1, "b.ini", "no entry named \"x.tgf\"", 3),
                   Error(2, "a.ini", "no entry named \"w.b15\"", 1, "z.b15")}}),
    [](const auto& info) { return info.param.name; });

// The text holds no "=", so nothing is referenced. B15, TGF, BMP and PNG names are then reported
// in any letter case, while the text itself and e.dat are not. The contents of c.bmp and d.PNG are
// no real pictures and yet give no decoding error, since only B15 and TGF are decoded. A damaged
// picture gets both findings, the damage first.
INSTANTIATE_TEST_SUITE_P(
    Unused, Check,
    ::testing::Values(CheckCase{"EveryPictureKindButNotTexts",
                                {Text("a.ini", "[Skin]"), Inserted("a.B15", kB15),
                                 Inserted("b.tgf", kTgf), Inserted("c.bmp", {1, 2}),
                                 Inserted("d.PNG", {3}), Inserted("e.dat", {4})},
                                {Warning(1, "a.B15", kUnused), Warning(2, "b.tgf", kUnused),
                                 Warning(3, "c.bmp", kUnused), Warning(4, "d.PNG", kUnused)}},
                      CheckCase{"DamagedPictureIsStillUnused",
                                {DamagedEntry("bad.tgf")},
                                {Error(0, "bad.tgf", "its stream is damaged (zlib error -3)"),
                                 Warning(0, "bad.tgf", kUnused)}}),
    [](const auto& info) { return info.param.name; });

// The finding carries the index of the later entry, while the message names the earlier one
// counting from 1, so index 1 goes with "entry 1". A name equal to one entry and differing in case
// from another gives only the error. In the ASCII case the names are two different double-byte
// characters whose second bytes happen to be "A" and "a"; folding byte by byte would take them for
// the same name. The split literal keeps the "a" of "a.txt" from being read as part of the hex
// escape.
INSTANTIATE_TEST_SUITE_P(
    Names, Check,
    ::testing::Values(
        CheckCase{
            "SharedNameIsAnErrorOnEachLaterEntry",
            {Text("a.txt", "1"), Text("a.txt", "2"), Text("a.txt", "3")},
            {Error(1, "a.txt", "same name as entry 1"), Error(2, "a.txt", "same name as entry 1")}},
        CheckCase{
            "CaseOnlyDifferenceIsAWarning",
            {Text("Skin.ini", "x"), Text("skin.INI", "y"), Text("SKIN.ini", "z")},
            {Warning(1, "skin.INI", "name differs only in letter case from entry 1 \"Skin.ini\""),
             Warning(2, "SKIN.ini", "name differs only in letter case from entry 1 \"Skin.ini\"")}},
        CheckCase{"SharedNameBeatsCaseDifference",
                  {Text("a.txt", "1"), Text("A.txt", "2"), Text("A.txt", "3")},
                  {Warning(1, "A.txt", "name differs only in letter case from entry 1 \"a.txt\""),
                   Error(2, "A.txt", "same name as entry 2")}},
        CheckCase{"CaseFoldsAsciiOnly", {Text("\x81\x41.txt", "1"), Text("\x81\x61.txt", "2")}, {}},
        CheckCase{"UnmappedCharacterInTheName",
                  {Text("\xFF\xFF"
                        "a.txt",
                        "")},
                  {Warning(0,
                           "\xEF\xBF\xBD"
                           "a.txt",
                           "name holds characters that the code page does not map (shown as "
                           "U+FFFD)")}}),
    [](const auto& info) { return info.param.name; });

// Rows count from 0. A TGF row wider than the picture is a warning while its pixels still land
// inside, as with runs of 2, 2 and 1 in a 1 x 3 picture, where rows 0 and 1 overflow. A run past
// the last pixel is an error instead: two pixels in a 1 x 1 picture go 1 too far. Text is judged
// only up to its first zero byte and only in text entries. The last case fixes the order within an
// entry: shared name, unmapped characters, then the picture. Its reference matches the name as
// shown, with U+FFFD, so neither picture is unused.
INSTANTIATE_TEST_SUITE_P(
    Contents, Check,
    ::testing::Values(
        CheckCase{"DamagedTextIsNotRead",
                  {DamagedEntry("skin.ini")},
                  {Error(0, "skin.ini", "its stream is damaged (zlib error -3)")}},
        CheckCase{"B15ThatDoesNotDecode",
                  {Text("a.ini", "p=short.b15"), Inserted("short.b15", B15(2, 2, {1}))},
                  {Error(1, "short.b15",
                         "the picture does not decode: a picture of 2 x 2 pixels needs 16 bytes "
                         "but has 12")}},
        CheckCase{"TgfThatDoesNotDecodeNamesRowAndByte",
                  {Text("a.ini", "p=bad.tgf"),
                   Inserted("bad.tgf", Tgf(1, 2).Run(0, {0x7FFF}).Run(40, {0}).bytes())},
                  {Error(1, "bad.tgf",
                         "the picture does not decode: row 1: run at byte 8 has code 40, "
                         "above 31")}},
        CheckCase{
            "PictureTooShortForItsHeader",
            {Text("a.ini", "p=x.b15\nq=y.tgf"), Inserted("x.b15", {}), Inserted("y.tgf", {1})},
            {Error(1, "x.b15",
                   "the picture does not decode: the picture has 2 bytes, fewer than the 4 "
                   "of its size header"),
             Error(2, "y.tgf",
                   "the picture does not decode: the picture has 3 bytes, fewer than the 4 "
                   "of its size header")}},
        CheckCase{
            "TgfRowOverflow",
            {Text("a.ini", "p=o.tgf"),
             Inserted("o.tgf", Tgf(2, 2).Run(0, {0x001F, 0x001F, 0x03E0}).Run(0, {0, 0}).bytes())},
            {Warning(1, "o.tgf", "row 0's runs cover 3 pixels, more than the width of 2")}},
        CheckCase{
            "TgfRowsOverflowCounted",
            {Text("a.ini", "p=o.tgf"),
             Inserted("o.tgf", Tgf(1, 3).Transparent(2).Transparent(2).Transparent(1).bytes())},
            {Warning(1, "o.tgf",
                     "row 0's runs cover 2 pixels, more than the width of 1 (2 rows overflow)")}},
        CheckCase{"EmptyPictures",
                  {Text("a.ini", "p=w.b15\nq=h.b15\nr=w.tgf\ns=h.tgf"),
                   Inserted("w.b15", B15(0, 5, {})), Inserted("h.b15", B15(7, 0, {})),
                   Inserted("w.tgf", Tgf(0, 1).bytes()), Inserted("h.tgf", Tgf(1, 0).bytes())},
                  {Warning(1, "w.b15", "the picture is 0 x 5 pixels, so it shows nothing"),
                   Warning(2, "h.b15", "the picture is 7 x 0 pixels, so it shows nothing"),
                   Warning(3, "w.tgf", "the picture is 0 x 1 pixels, so it shows nothing"),
                   Warning(4, "h.tgf", "the picture is 1 x 0 pixels, so it shows nothing")}},
        CheckCase{"EmptyB15TooWideIsBoth",
                  {Text("a.ini", "p=w.b15"), Inserted("w.b15", B15(40000, 0, {}))},
                  {Warning(1, "w.b15", "the picture is 40000 x 0 pixels, so it shows nothing"),
                   Error(1, "w.b15",
                         "the picture does not decode: the picture size 40000 x 0 exceeds 32767 "
                         "pixels")}},
        CheckCase{
            "TextInNeitherEncoding",
            {Text("bad.txt", "ok \x81\x20 no"), Text("gbk.txt", "\xC4\xE3\xBA\xC3"),
             Text("utf8.txt", "\xE4\xBD\xA0\xE5\xA5\xBD"),
             Text("lead.txt", "ends in a lead byte \x81")},
            {Warning(0, "bad.txt", "the text is neither valid UTF-8 nor valid in the code page"),
             Warning(3, "lead.txt", "the text is neither valid UTF-8 nor valid in the code page")}},
        CheckCase{"EncodingLooksOnlyAtWhatTheViewerShows",
                  {Text("a.txt", std::string("fine\0\x81\x20", 7)), Text("b.bin", "\x81\x20")},
                  {}},
        CheckCase{
            "RulesOfOneEntryInOrder",
            {Text("a.ini", "p=\xEF\xBF\xBD.tgf"), Inserted("\xFF\xFF.tgf", Tgf(0, 2).bytes()),
             Inserted("\xFF\xFF.tgf", Tgf(1, 1).Run(0, {0, 0}).bytes())},
            {Warning(1, "\xEF\xBF\xBD.tgf",
                     "name holds characters that the code page does not map (shown as "
                     "U+FFFD)"),
             Warning(1, "\xEF\xBF\xBD.tgf", "the picture is 0 x 2 pixels, so it shows nothing"),
             Error(2, "\xEF\xBF\xBD.tgf", "same name as entry 2"),
             Warning(2, "\xEF\xBF\xBD.tgf",
                     "name holds characters that the code page does not map (shown as "
                     "U+FFFD)"),
             Error(2, "\xEF\xBF\xBD.tgf",
                   "the picture does not decode: row 0: a run goes 1 pixels past the end of "
                   "the picture")}}),
    [](const auto& info) { return info.param.name; });

TEST(CheckPackage, SoundPackageLoadedFromAFileGivesNoFindings) {
    const std::vector<std::uint8_t> b15 = B15(2, 1, {0x001F, 0x03E0});
    // One transparent pixel and a run of one fill the width of 2 exactly, so the row does not
    // overflow.
    const std::vector<std::uint8_t> tgf = Tgf(2, 1).Transparent(1).Run(16, {0x3DEF}).bytes();
    // Uses the forms a correct skin may have: CRLF lines, spaces around "=", a quoted name, a
    // reference to another text, and "Name=Blue", which has no known extension and so is not a
    // reference. Both pictures are named, which keeps them from being reported as unused.
    const ByteBuffer file =
        test::PackageBuilder()
            .Add("skin.ini", test::Bytes("[Skin]\r\nName=Blue\r\nBack=back.b15\r\n"
                                         "Logo = \"logo.tgf\"\r\nHelp=readme.txt\r\n"))
            .Add("back.b15", b15)
            .Add("logo.tgf", tgf)
            .Add("readme.txt", test::Bytes("Blue skin"))
            .Build();
    SkinPackage package;
    // Goes through the real loader with a limit argument of 1 MiB, so the entries hold what
    // loading produces and not what the helpers above assemble.
    ASSERT_TRUE(LoadPackageFromBytes(file, "blue.skn", package, 1u << 20).ok());

    EXPECT_EQ(CheckPackage(package), std::vector<Finding>{});
}

TEST(CheckPackage, EmptyPackageGivesNoFindings) {
    SkinPackage package;
    // The package has no entries after this, and the checker must accept that without reporting
    // anything missing.
    ResetPackage(package);
    EXPECT_TRUE(CheckPackage(package).empty());
}

}  // namespace
}  // namespace skn
