/*
 * Tests the round trip between the bytes of a text entry and the UTF-8 text shown in an editor.
 * Opening works out the encoding and the usual line break, turns the breaks into "\n" and sets
 * aside the bytes from the first zero on. Encoding compares the edited text with what was opened,
 * so that untouched lines go back byte for byte and changed lines are written in the entry's own
 * encoding. Further cases cover characters that cannot be stored, and the choice of which entries
 * count as text at all. The tables hold raw bytes on the entry side and UTF-8 on the editor side.
 */
#include "document/TextEdit.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "core/Status.h"

namespace skn {
namespace {

// A std::string carries its length, so zero bytes inside the data survive the conversion in both
// directions.
ByteBuffer Bytes(const std::string& s) { return ByteBuffer(s.begin(), s.end()); }

std::string Text(const ByteBuffer& b) { return std::string(b.begin(), b.end()); }

// The size is taken from the data, so the two agree. The damage code keeps its default, and the
// test for damaged entries sets it afterwards.
SkinEntry Entry(const std::string& name, const std::string& data) {
    SkinEntry entry;
    entry.name = name;
    entry.data = Bytes(data);
    entry.size = static_cast<std::int32_t>(entry.data.size());
    return entry;
}

// "ni hao" in GBK and in UTF-8.
const std::string kGbkNiHao = "\xC4\xE3\xBA\xC3";
const std::string kUtf8NiHao = "\xE4\xBD\xA0\xE5\xA5\xBD";
// Built from a count, because a std::string made from the literal "\0\0" would stop at the first
// zero and be empty.
const std::string kZeros = std::string(2, '\0');

struct OpenCase {
    std::string name;
    std::string data;
    // The text with its breaks turned into "\n", ending before the first zero byte.
    std::string shown;
    TextEncoding encoding;
    // The break that occurs most often. A tie of CR LF with LF, or a text without breaks, gives
    // CrLf.
    LineBreak lineBreak;
    // The bytes from the first zero to the end, which are added again on saving.
    std::string tail;

    friend void PrintTo(const OpenCase& c, std::ostream* os) { *os << c.name; }
};

class Opening : public ::testing::TestWithParam<OpenCase> {};

// Every opened text, saved unchanged, gives its data back byte for byte.
TEST_P(Opening, ShowsTheTextAndGivesItBackUnchanged) {
    const OpenCase& c = GetParam();
    const EditableText text = OpenTextForEditing(Entry("t.ini", c.data));
    EXPECT_EQ(text.utf8, c.shown);
    EXPECT_EQ(text.encoding, c.encoding);
    EXPECT_EQ(text.lineBreak, c.lineBreak);
    EXPECT_EQ(Text(text.tail), c.tail);
    // The shown text is passed back as if the user had saved without typing. Bytes that display as
    // U+FFFD must come back here too, although U+FFFD has no code in the code page.
    const Result<ByteBuffer> saved = EncodeEditedText(text, text.utf8);
    ASSERT_TRUE(saved.ok()) << saved.status().message();
    EXPECT_EQ(Text(saved.value()), c.data);
}

// In "MixedMostlyLf" one CR LF stands against two LF, so new lines would get LF, yet the save
// still returns the single CR LF. In "LeadBeforeLf" the bytes C4 0A are read as one unmapped pair
// and shown as a single U+FFFD; no break is counted, so the default CrLf applies. Its literal is
// split because the hex escape would otherwise take the "b" as a further digit. Strings with inner
// zeros state their length, as in "HiddenAfterInnerZero": 11 bytes, 2 shown and 9 in the tail.
INSTANTIATE_TEST_SUITE_P(
    Texts, Opening,
    ::testing::Values(
        OpenCase{"Utf8CrLfInserted", "[Skin]\r\nName=" + kUtf8NiHao + "\r\n" + kZeros,
                 "[Skin]\nName=" + kUtf8NiHao + "\n", TextEncoding::Utf8, LineBreak::CrLf, kZeros},
        OpenCase{"Utf8LfNoZeros", "a=" + kUtf8NiHao + "\nb=1", "a=" + kUtf8NiHao + "\nb=1",
                 TextEncoding::Utf8, LineBreak::Lf, ""},
        OpenCase{"CodePageCrLfInserted", "[" + kGbkNiHao + "]\r\nx=1\r\n" + kZeros,
                 "[" + kUtf8NiHao + "]\nx=1\n", TextEncoding::CodePage, LineBreak::CrLf, kZeros},
        OpenCase{"CodePageLf", kGbkNiHao + "\n" + kGbkNiHao, kUtf8NiHao + "\n" + kUtf8NiHao,
                 TextEncoding::CodePage, LineBreak::Lf, ""},
        // Pure ASCII is stored in the code page, which the player reads.
        OpenCase{"AsciiLfInserted", "a=1\nb=2\n" + kZeros, "a=1\nb=2\n", TextEncoding::CodePage,
                 LineBreak::Lf, kZeros},
        OpenCase{"NoBreakDefaultsToCrLf", "x", "x", TextEncoding::CodePage, LineBreak::CrLf, ""},
        OpenCase{"Empty", "", "", TextEncoding::CodePage, LineBreak::CrLf, ""},
        OpenCase{"OnlyZeros", kZeros, "", TextEncoding::CodePage, LineBreak::CrLf, kZeros},
        OpenCase{"OneTrailingZero", std::string("ab\0", 3), "ab", TextEncoding::CodePage,
                 LineBreak::CrLf, std::string(1, '\0')},
        OpenCase{"FileEndingInZeroThenInserted", std::string("ab\0\0\0", 5), "ab",
                 TextEncoding::CodePage, LineBreak::CrLf, std::string(3, '\0')},
        // What follows an inner zero byte is not shown and comes back as it was.
        OpenCase{"HiddenAfterInnerZero", std::string("ab\0cd\r\nef\0\0", 11), "ab",
                 TextEncoding::CodePage, LineBreak::CrLf, std::string("\0cd\r\nef\0\0", 9)},
        OpenCase{"MixedMostlyLf", "a\r\nb\nc\nd", "a\nb\nc\nd", TextEncoding::CodePage,
                 LineBreak::Lf, ""},
        OpenCase{"MixedTieIsCrLf", "a\r\nb\nc", "a\nb\nc", TextEncoding::CodePage, LineBreak::CrLf,
                 ""},
        OpenCase{"LoneCr", "a\rb\rc\r\nd", "a\nb\nc\nd", TextEncoding::CodePage, LineBreak::Cr, ""},
        OpenCase{"BlankLines", "\r\n\r\n", "\n\n", TextEncoding::CodePage, LineBreak::CrLf, ""},
        OpenCase{"Utf8Bom", "\xEF\xBB\xBFk=v\r\n", "\xEF\xBB\xBFk=v\n", TextEncoding::Utf8,
                 LineBreak::CrLf, ""},
        // A byte after a lead byte is its trail, never a break; the pair has no mapping.
        OpenCase{"LeadBeforeLf", "a\xC4\nb",
                 "a\xEF\xBF\xBD"
                 "b",
                 TextEncoding::CodePage, LineBreak::CrLf, ""},
        OpenCase{"UnmappedPair", "x\xFF\xFF\r\ny", "x\xEF\xBF\xBD\ny", TextEncoding::CodePage,
                 LineBreak::CrLf, ""},
        OpenCase{"FinalLeadByte", "ab\xC4", "ab\xEF\xBF\xBD", TextEncoding::CodePage,
                 LineBreak::CrLf, ""}),
    [](const auto& info) { return info.param.name; });

struct EditCase {
    std::string name;
    std::string data;
    std::string edited;  // the editor's text
    std::string saved;   // the entry data expected

    friend void PrintTo(const EditCase& c, std::ostream* os) { *os << c.name; }
};

class Editing : public ::testing::TestWithParam<EditCase> {};

// Each edit writes the expected bytes, and those bytes open again as the edited text.
TEST_P(Editing, WritesTheTextInItsOwnEncodingAndBreaks) {
    const EditCase& c = GetParam();
    const EditableText text = OpenTextForEditing(Entry("t.ini", c.data));
    const Result<ByteBuffer> saved = EncodeEditedText(text, c.edited);
    ASSERT_TRUE(saved.ok()) << saved.status().message();
    EXPECT_EQ(Text(saved.value()), c.saved);

    // The saved bytes are opened with the earlier text at hand, so that encoding and line break
    // are carried over and not worked out afresh from data the edit may have changed.
    const EditableText again = OpenSavedText(text, saved.value());
    EXPECT_EQ(again.utf8, c.edited);
    EXPECT_EQ(again.encoding, text.encoding);
    EXPECT_EQ(again.lineBreak, text.lineBreak);
    // Saving once more without an edit must give the same bytes, or a text would drift with
    // repeated saves.
    const Result<ByteBuffer> resaved = EncodeEditedText(again, again.utf8);
    ASSERT_TRUE(resaved.ok());
    EXPECT_EQ(Text(resaved.value()), c.saved);
}

// "MixedBreaksKept" changes b to B: the line takes over b's LF while its neighbours keep CR LF. In
// "MixedNewLineGetsTheCommonBreak" the added line has no break to take over, so it gets LF, which
// leads two to one. "HiddenTailKept" grows from 13 to 14 bytes by the one typed letter, with the
// hidden part unchanged. "AllDeleted" leaves the tail alone, so the entry still holds its two
// zeros.
INSTANTIATE_TEST_SUITE_P(
    Edits, Editing,
    ::testing::Values(
        EditCase{"CrLfLineChanged", "a=1\r\nb=2\r\nc=3\r\n" + kZeros, "a=1\nb=20\nc=3\n",
                 "a=1\r\nb=20\r\nc=3\r\n" + kZeros},
        EditCase{"CrLfLineAdded", "a=1\r\nb=2\r\n" + kZeros, "a=1\nnew\nb=2\n",
                 "a=1\r\nnew\r\nb=2\r\n" + kZeros},
        EditCase{"LfLineAdded", "a=1\nb=2\n", "a=1\nb=2\nc=3\n", "a=1\nb=2\nc=3\n"},
        EditCase{"LfLinesRemoved", "a\nb\nc\nd", "a\nd", "a\nd"},
        EditCase{"FinalBreakRemoved", "a\r\nb\r\n" + kZeros, "a\nb", "a\r\nb" + kZeros},
        EditCase{"LineAddedAfterLastBreaklessLine", "a\r\nb", "a\nb\nc", "a\r\nb\r\nc"},
        EditCase{"AllDeleted", "a\r\nb\r\n" + kZeros, "", kZeros},
        EditCase{"TypedIntoEmpty", "", "a\nb", "a\r\nb"},
        EditCase{"TypedIntoZeros", kZeros, "x", "x" + kZeros},
        // ASCII gains double-byte characters in the code page; UTF-8 stays UTF-8.
        EditCase{"AsciiGainsCodePage", "k=v\r\n" + kZeros, "k=" + kUtf8NiHao + "\n",
                 "k=" + kGbkNiHao + "\r\n" + kZeros},
        EditCase{"Utf8StaysUtf8", "a=" + kUtf8NiHao + "\n", "a=" + kUtf8NiHao + kUtf8NiHao + "\n",
                 "a=" + kUtf8NiHao + kUtf8NiHao + "\n"},
        EditCase{"CodePageStaysCodePage", kGbkNiHao + "\r\n", "x" + kUtf8NiHao + "\n",
                 "x" + kGbkNiHao + "\r\n"},
        // Untouched lines keep their own breaks; a line that replaces one keeps its break.
        EditCase{"MixedBreaksKept", "a\r\nb\nc\r\nd\n", "a\nB\nc\nd\n", "a\r\nB\nc\r\nd\n"},
        EditCase{"MixedNewLineGetsTheCommonBreak", "a\r\nb\nc\nd", "a\nb\nnew\nc\nd",
                 "a\r\nb\nnew\nc\nd"},
        EditCase{"LoneCrKeptOnUntouchedLines", "a\rb\r\nc", "a\nb\nC", "a\rb\r\nC"},
        // Lines the user did not touch keep bytes that have no mapping.
        EditCase{"UnmappedLineKept", "x\xFF\xFF\r\ny=1\r\n", "x\xEF\xBF\xBD\ny=2\n",
                 "x\xFF\xFF\r\ny=2\r\n"},
        EditCase{"HiddenTailKept", std::string("a\r\nb\0hidden\0\0", 13), "a\nbb",
                 std::string("a\r\nbb\0hidden\0\0", 14)},
        EditCase{"RepeatedLinesMatchOnce", "x\nx\nx\n", "x\nx\n", "x\nx\n"}),
    [](const auto& info) { return info.param.name; });

struct RefusalCase {
    std::string name;
    std::string data;
    std::string edited;
    // The line in the edited text, counted from 1. It is empty when the text as a whole is not
    // valid UTF-8 and no line is named.
    std::string subject;
    std::string named;  // what the cause must hold

    friend void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }
};

class Refusing : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(Refusing, NamesTheLineAndTheCharacter) {
    const RefusalCase& c = GetParam();
    const EditableText text = OpenTextForEditing(Entry("t.ini", c.data));
    const Result<ByteBuffer> saved = EncodeEditedText(text, c.edited);
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.status().code(), ErrorCode::Encoding);
    EXPECT_EQ(saved.status().subject(), c.subject);
    EXPECT_NE(saved.status().cause().find(c.named), std::string::npos) << saved.status().message();
}

// "ChangedUnmappedLine" is the counterpart of "UnmappedLineKept" above: one typed letter makes the
// line changed, so its U+FFFD would have to be encoded and is refused. U+0000 is refused in both
// encodings, since a zero byte would end the shown text at the next opening and hide what follows
// it.
INSTANTIATE_TEST_SUITE_P(
    Refusals, Refusing,
    ::testing::Values(
        // The euro sign is a single byte above 0x80 in CP936, which reads back as a lead byte.
        RefusalCase{"EuroInCodePage", "a\r\nb\r\n", "a\nb \xE2\x82\xAC\n", "line 2",
                    "\"\xE2\x82\xAC\" (U+20AC)"},
        RefusalCase{"SharpSInAscii", "k=v", "k=\xC3\x9F", "line 1", "(U+00DF)"},
        RefusalCase{"EmojiInCodePage", kGbkNiHao, kUtf8NiHao + "\n\xF0\x9F\x98\x80", "line 2",
                    "(U+1F600)"},
        // An unmapped pair shows as U+FFFD, which cannot go back once its line is changed.
        RefusalCase{"ChangedUnmappedLine", "x\xFF\xFF", "x\xEF\xBF\xBDy", "line 1", "(U+FFFD)"},
        RefusalCase{"ZeroInCodePage", "a", std::string("a\0b", 3), "line 1", "U+0000"},
        RefusalCase{"ZeroInUtf8", kUtf8NiHao, kUtf8NiHao + "\n" + std::string(1, '\0'), "line 2",
                    "U+0000"},
        RefusalCase{"NotUtf8", "a", "a\xC3", "", "not valid UTF-8"}),
    [](const auto& info) { return info.param.name; });

// A plain TEST, so it takes no parameter and runs apart from the "Edits" cases although it shares
// their suite name.
TEST(Editing, AfterASaveNewCharactersKeepTheFirstEncoding) {
    // A UTF-8 text that loses its last non-ASCII character stays UTF-8 for the next save.
    const EditableText text = OpenTextForEditing(Entry("t.txt", kUtf8NiHao + "\r\n"));
    // The saved bytes are now pure ASCII. Opened afresh they would count as code page text, as
    // "AsciiLfInserted" shows.
    const Result<ByteBuffer> ascii = EncodeEditedText(text, "plain\n");
    ASSERT_TRUE(ascii.ok());
    const EditableText after = OpenSavedText(text, ascii.value());
    EXPECT_EQ(after.encoding, TextEncoding::Utf8);
    // The characters are written as UTF-8 again. The break typed as "\n" becomes CR LF, the break
    // of the first text, which was carried along with its encoding.
    const Result<ByteBuffer> again = EncodeEditedText(after, "plain\n" + kUtf8NiHao);
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(Text(again.value()), "plain\r\n" + kUtf8NiHao);
}

struct KindCase {
    std::string name;
    std::string entryName;
    std::string data;
    // Whether the entry counts as text.
    bool text;

    friend void PrintTo(const KindCase& c, std::ostream* os) { *os << c.name; }
};

class TextKind : public ::testing::TestWithParam<KindCase> {};

TEST_P(TextKind, IsDecidedByNameOrContent) {
    const KindCase& c = GetParam();
    EXPECT_EQ(IsTextEntry(Entry(c.entryName, c.data)), c.text);
}

// A name ending in .ini or .txt settles the matter in either letter case, even for control bytes
// or no data. A picture name settles it the other way. Otherwise the content decides: it must hold
// something besides trailing zeros, decode fully, and contain no control characters apart from
// tabs and line breaks. C2 85 is valid UTF-8 but decodes to the control character U+0085, so it
// fails.
INSTANTIATE_TEST_SUITE_P(
    Entries, TextKind,
    ::testing::Values(KindCase{"IniByName", "skin.ini", std::string("\x01\x02\0\x05", 4), true},
                      KindCase{"TxtByNameEmpty", "README.TXT", "", true},
                      KindCase{"AsciiContent", "skin.cfg", "a=1\r\n\tb=2\n" + kZeros, true},
                      KindCase{"Utf8Content", "notes", kUtf8NiHao + "\n", true},
                      KindCase{"CodePageContent", "notes", kGbkNiHao + "\r\n" + kZeros, true},
                      KindCase{"NoExtensionNoZeros", "LICENSE", "MIT", true},
                      KindCase{"Empty", "empty.dat", "", false},
                      KindCase{"OnlyZeros", "zeros.dat", kZeros, false},
                      KindCase{"InnerZero", "a.dat", std::string("ab\0cd", 5), false},
                      KindCase{"ControlCharacter", "a.dat", "ab\x1B[0m", false},
                      KindCase{"Delete", "a.dat", "ab\x7F", false},
                      KindCase{"C1ControlInUtf8", "a.dat", "ab\xC2\x85", false},
                      KindCase{"UnmappedPair", "a.dat", "ab\xFF\xFF", false},
                      KindCase{"LeadByteBeforeLf", "a.dat", "ab\xC4\ncd", false},
                      KindCase{"FinalLeadByte", "a.dat", "ab\xC4", false},
                      // A picture is never a text, whatever its bytes.
                      KindCase{"TextLikeB15", "logo.b15", "ABCD", false},
                      KindCase{"TextLikeTgf", "logo.TGF", "ABCD", false}),
    [](const auto& info) { return info.param.name; });

// The damage code outweighs the name, which alone would make this entry a text. Opening it still
// works and gives an empty text.
TEST(TextKind, DamagedEntryIsNotText) {
    SkinEntry entry = Entry("skin.ini", "");
    entry.damageCode = -3;
    EXPECT_FALSE(IsTextEntry(entry));
    EXPECT_EQ(OpenTextForEditing(entry).utf8, "");
}

// The content is a single control byte in both entries, so the content test fails and the name has
// to decide.
TEST(TextKind, NameIsReadInTheCodePage) {
    // "\xCD\xBC" is one double-byte character; the extension test sees ".ini" after it.
    EXPECT_TRUE(IsTextEntry(Entry("\xCD\xBC.ini", std::string("\x01", 1))));
    // Here the double-byte characters are the extension itself, which is neither .ini nor .txt.
    EXPECT_FALSE(IsTextEntry(Entry("x.\xCD\xBC\xC6\xAC", std::string("\x01", 1))));
}

}  // namespace
}  // namespace skn
