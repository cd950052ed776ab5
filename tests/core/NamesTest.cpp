/*
 * Checks how a UTF-8 text becomes the bytes a package stores, and what a refusal reports when it
 * cannot. A table of rows drives one parameterized test, which picks the encoder by the row's rule
 * and then compares either the bytes or the refusal's reason, code and details. Two plain tests
 * follow: one calls the length check at its limits, the other turns the encoder's refusals into
 * the Status worded for a file's name.
 */
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "core/Names.h"

namespace skn {
namespace {

using Reason = TextRefusal::Reason;

// Makes texts whose UTF-8 size differs from their stored size: 128 copies of a three-byte
// character are 384 bytes here but 256 once encoded at two bytes each.
std::string Repeat(const std::string& text, int times) {
    std::string result;
    for (int i = 0; i < times; ++i) result += text;
    return result;
}

// Which of the rule's entry points a row asks.
enum class Rule { NewName, StoredName, Id };

// Rows are filled by position and the last members have defaults, so a Separator row must still
// write 0 for `takes` to reach `separator`.
struct TextCase {
    const char* name;
    Rule rule;
    std::string utf8;
    std::optional<Reason> refused;  // nothing: stored as `bytes`
    std::string bytes;
    std::size_t takes = 0;  // TooLong: the bytes the text would take
    char separator = 0;     // Separator: the one named
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in place of the
// struct's raw bytes.
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class PackageTextRule : public ::testing::TestWithParam<TextCase> {};

TEST_P(PackageTextRule, StoresTheTextOrSaysWhyNot) {
    const TextCase& c = GetParam();
    const EncodedText encoded = c.rule == Rule::NewName ? EncodeNewEntryName(c.utf8)
                                : c.rule == Rule::Id
                                    ? EncodePackageText(c.utf8, PackageText::PackageId)
                                    : EncodePackageText(c.utf8, PackageText::EntryName);
    if (!c.refused) {
        // The streamed reason is evaluated only when the assertion fails, so an accepted text's
        // empty refusal is not dereferenced.
        ASSERT_TRUE(encoded.ok()) << static_cast<int>(encoded.refusal->reason);
        EXPECT_EQ(encoded.bytes, c.bytes);
        return;
    }
    // Must be fatal, because the next line dereferences the optional.
    ASSERT_FALSE(encoded.ok());
    const TextRefusal& refusal = *encoded.refusal;
    EXPECT_EQ(refusal.reason, *c.refused);
    EXPECT_TRUE(encoded.bytes.empty());
    // Goes by the reason that came back, not the expected one, so after a mismatch the details
    // checked still belong to the refusal at hand.
    switch (refusal.reason) {
        case Reason::Empty:
        case Reason::ControlCharacter:
            EXPECT_EQ(refusal.code(), ErrorCode::NameRefused);
            break;
        case Reason::Separator:
            EXPECT_EQ(refusal.code(), ErrorCode::NameRefused);
            EXPECT_EQ(refusal.separator, c.separator);
            break;
        case Reason::Unmapped:
            EXPECT_EQ(refusal.code(), ErrorCode::Encoding);
            // The conversion's own Status travels inside the refusal; StoredNameFault builds its
            // message from it.
            EXPECT_EQ(refusal.unmapped.code(), ErrorCode::Encoding);
            EXPECT_FALSE(refusal.unmapped.cause().empty());
            break;
        case Reason::TooLong:
            EXPECT_EQ(refusal.code(), ErrorCode::FormatLimit);
            EXPECT_EQ(refusal.bytes, c.takes);
            // New and stored names share the limit of 255. The TooLong rows lie one byte past
            // their limit: 256 for a name, 254 for an id.
            EXPECT_EQ(refusal.limit, c.rule == Rule::Id ? 253u : 255u);
            break;
    }
}

// Rows come in pairs around each limit. CharactersBeforeLength is 301 bytes long and still expects
// Separator, which fixes that characters are checked before length. Row names become test names,
// so they must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Texts, PackageTextRule,
    ::testing::Values(
        TextCase{"Ascii", Rule::NewName, "a.ini", std::nullopt, "a.ini"},
        TextCase{"DoubleByte", Rule::NewName, "\xE4\xBD\xA0.ini", std::nullopt, "\xC4\xE3.ini"},
        TextCase{"Name255Bytes", Rule::NewName, std::string(255, 'n'), std::nullopt,
                 std::string(255, 'n')},
        TextCase{"Name256Bytes", Rule::NewName, std::string(256, 'n'), Reason::TooLong, "", 256},
        TextCase{"NameCountsBytesNotCharacters", Rule::StoredName, Repeat("\xE5\x9B\xBE", 128),
                 Reason::TooLong, "", 256},
        TextCase{"Empty", Rule::NewName, "", Reason::Empty, ""},
        TextCase{"Slash", Rule::NewName, "a/b", Reason::Separator, "", 0, '/'},
        TextCase{"Backslash", Rule::NewName, "a\\b", Reason::Separator, "", 0, '\\'},
        TextCase{"Tab", Rule::NewName, "a\tb", Reason::ControlCharacter, ""},
        TextCase{"Delete", Rule::NewName, "a\x7F", Reason::ControlCharacter, ""},
        TextCase{"FirstFaultCounts", Rule::NewName, "a\t/b", Reason::ControlCharacter, ""},
        TextCase{"NoCodePageCharacter", Rule::NewName, "\xE2\x82\xAC.txt", Reason::Unmapped, ""},
        TextCase{"InvalidUtf8", Rule::NewName, "bad\xFF.txt", Reason::Unmapped, ""},
        TextCase{"CharactersBeforeLength", Rule::NewName, std::string(300, 'n') + "/",
                 Reason::Separator, "", 0, '/'},
        // A stored name keeps to the code page and the length only; what else a name may
        // hold is the asking place's rule.
        TextCase{"StoredNameMayHoldAControlCharacter", Rule::StoredName, "a\tb", std::nullopt,
                 "a\tb"},
        TextCase{"StoredNameUnmapped", Rule::StoredName, "\xF0\x9F\x98\x80.B15", Reason::Unmapped,
                 ""},
        TextCase{"Id253Bytes", Rule::Id, std::string(253, 'i'), std::nullopt,
                 std::string(253, 'i')},
        TextCase{"Id254Bytes", Rule::Id, std::string(254, 'i'), Reason::TooLong, "", 254},
        TextCase{"IdCountsBytesNotCharacters", Rule::Id, Repeat("\xE4\xB8\xAD", 127),
                 Reason::TooLong, "", 254},
        TextCase{"IdMayHoldASlash", Rule::Id, "skins/blue", std::nullopt, "skins/blue"},
        TextCase{"IdUnmapped", Rule::Id, "skin \xF0\x9F\x94\xA5", Reason::Unmapped, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Takes a count of stored bytes and gives nothing when it fits. Both limits are inclusive, and 254
// fits a name but not an id.
TEST(CheckTextLength, RefusesOnlyBeyondTheLimitOfEachText) {
    EXPECT_FALSE(CheckTextLength(255, PackageText::EntryName));
    EXPECT_FALSE(CheckTextLength(253, PackageText::PackageId));
    const std::optional<TextRefusal> name = CheckTextLength(256, PackageText::EntryName);
    ASSERT_TRUE(name);
    EXPECT_EQ(name->bytes, 256u);
    EXPECT_EQ(name->limit, 255u);
    EXPECT_TRUE(CheckTextLength(254, PackageText::PackageId));
}

// Insertion's and packing's own words, the subject left to the caller.
TEST(StoredNameFault, WordsTheCoreRefusals) {
    const EncodedText tooLong = EncodePackageText(std::string(256, 'n'), PackageText::EntryName);
    ASSERT_FALSE(tooLong.ok());
    const Status longFault = StoredNameFault(*tooLong.refusal);
    EXPECT_EQ(longFault.code(), ErrorCode::FormatLimit);
    // Both numbers come from the refusal: its `bytes` and its `limit`.
    EXPECT_EQ(longFault.message(), "the name takes 256 bytes in a package, more than 255");

    const EncodedText unmapped = EncodePackageText("bad\xFF", PackageText::EntryName);
    ASSERT_FALSE(unmapped.ok());
    const Status unmappedFault = StoredNameFault(*unmapped.refusal);
    EXPECT_EQ(unmappedFault.code(), ErrorCode::Encoding);
    // Built from the refusal's own message, so the wording of the conversion is not fixed here.
    EXPECT_EQ(unmappedFault.message(),
              "the file's name cannot be stored: " + unmapped.refusal->unmapped.message());
    EXPECT_TRUE(unmappedFault.subject().empty());
}

}  // namespace
}  // namespace skn
