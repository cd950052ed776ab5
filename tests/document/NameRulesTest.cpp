/*
 * Checks the exact message and error code with which a name or an ID is refused, for each place
 * that words it differently. One parameterized test uses the wording to choose the encoder, runs
 * it on a text that must fail, and compares the whole message. Where the message quotes the code
 * page, the expected text is completed at run time from the code page's own answer. A separate
 * test covers the check of a path about to be inserted.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "core/CodePage.h"
#include "document/NameRules.h"

namespace skn {
namespace {

// How each place words the refusal of a name or an ID. "CAUSE" in `message` stands for the
// code page's own words about the character.
struct WordsCase {
    const char* name;
    // Selects both the expected wording and the function that the test calls.
    RefusalWords words;
    std::string utf8;
    ErrorCode code;
    std::string message;
};

// GoogleTest finds this by its name and prints the case through it, instead of dumping the bytes
// of the struct.
void PrintTo(const WordsCase& c, std::ostream* os) { *os << c.name; }

class RefusalWording : public ::testing::TestWithParam<WordsCase> {};

TEST_P(RefusalWording, KeepsEachPlacesWords) {
    const WordsCase& c = GetParam();
    const bool id = c.words == RefusalWords::PropertiesId || c.words == RefusalWords::SetId;
    // Rename and the two ID wordings have encoders that return a finished status. The remaining
    // one, PictureImport, is put together in the lambda from the encoder and RefusalStatus. The
    // lambda names its return type because its two returns differ: one gives bytes, the other a
    // status.
    const Result<std::string> result = id ? EncodePackageId(c.utf8, c.words)
                                       : c.words == RefusalWords::Rename
                                           ? EncodeEntryName(c.utf8)
                                           : [&]() -> Result<std::string> {
        const EncodedText encoded = EncodePackageText(c.utf8, PackageText::EntryName);
        // The refusal is read only after a failed encoding. A text wrongly accepted comes out as a
        // success and fails the assertion below.
        if (encoded.ok()) return encoded.bytes;
        return RefusalStatus(*encoded.refusal, c.utf8, c.words);
    }();
    ASSERT_FALSE(result.ok());
    std::string expected = c.message;
    // Rows without the marker are compared as they stand. The 5 is the length of "CAUSE".
    if (const std::size_t at = expected.find("CAUSE"); at != std::string::npos) {
        expected.replace(at, 5, FromCharacterView(c.utf8).status().cause());
    }
    EXPECT_EQ(result.status().code(), c.code);
    EXPECT_EQ(result.status().message(), expected);
}

const std::string kEuro = "\xE2\x82\xAC.txt";

// The long inputs are one byte over their limits: 256 bytes against 255 for an entry name (252
// letters plus the 4 of ".B15" for the picture), and 254 against 253 for an ID. In RenameBackslash
// the quoted name shows its backslash doubled, while the rule after it shows a single one.
INSTANTIATE_TEST_SUITE_P(
    Places, RefusalWording,
    ::testing::Values(
        WordsCase{"RenameEmpty", RefusalWords::Rename, "", ErrorCode::NameRefused,
                  "an entry name cannot be empty"},
        WordsCase{"RenameBackslash", RefusalWords::Rename, "a\\b", ErrorCode::NameRefused,
                  "\"a\\\\b\": a name cannot hold \"\\\""},
        WordsCase{"RenameControl", RefusalWords::Rename, "a\tb", ErrorCode::NameRefused,
                  "\"a\\tb\": a name cannot hold a control character"},
        WordsCase{"RenameUnmapped", RefusalWords::Rename, kEuro, ErrorCode::Encoding,
                  "\"" + kEuro + "\": CAUSE"},
        WordsCase{"RenameTooLong", RefusalWords::Rename, std::string(256, 'n'),
                  ErrorCode::FormatLimit,
                  "\"" + std::string(256, 'n') +
                      "\": the name takes 256 bytes in a package, more than 255"},
        WordsCase{"PictureUnmapped", RefusalWords::PictureImport, "\xF0\x9F\x98\x80.B15",
                  ErrorCode::Encoding,
                  "the entry name \"\xF0\x9F\x98\x80.B15\" cannot be stored in a package"},
        WordsCase{"PictureTooLong", RefusalWords::PictureImport, std::string(252, 'a') + ".B15",
                  ErrorCode::FormatLimit,
                  "the entry name \"" + std::string(252, 'a') + ".B15\" is longer than 255 bytes"},
        WordsCase{"PropertiesUnmapped", RefusalWords::PropertiesId, kEuro, ErrorCode::Encoding,
                  "The Skin File ID cannot be stored in the package.\nCAUSE"},
        WordsCase{"PropertiesTooLong", RefusalWords::PropertiesId, std::string(254, 'x'),
                  ErrorCode::FormatLimit,
                  "The Skin File ID is too long: it takes 254 bytes, and a package can hold at "
                  "most 253."},
        WordsCase{"SetIdUnmapped", RefusalWords::SetId, kEuro, ErrorCode::Encoding,
                  "the ID cannot be stored: CAUSE"},
        WordsCase{"SetIdTooLong", RefusalWords::SetId, std::string(254, 'x'),
                  ErrorCode::FormatLimit, "the ID takes 254 bytes, more than 253"}),
    [](const auto& info) { return std::string(info.param.name); });

// Only the part after the last slash is checked. The path is put in front as it is, with a bare
// tab, while the quoted name shows the tab as "\t". For "/tmp/" that part is empty, which Rename
// would refuse but this check lets pass.
TEST(CheckInsertedName, PutsThePathBeforeRenamesWords) {
    const Status status = CheckInsertedName("/tmp/a\tb");
    EXPECT_EQ(status.code(), ErrorCode::NameRefused);
    EXPECT_EQ(status.message(), "/tmp/a\tb: \"a\\tb\": a name cannot hold a control character");
    EXPECT_TRUE(CheckInsertedName("/tmp/").ok()) << "a path naming no file is insertion's";
    EXPECT_TRUE(CheckInsertedName("/tmp/ok.txt").ok());
}

}  // namespace
}  // namespace skn
