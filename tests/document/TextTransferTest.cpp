#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "core/Package.h"
#include "document/TextTransfer.h"
#include "tests/support/PackageBuilder.h"
#include "tests/support/TextSamples.h"

namespace skn {
namespace {

using test::Bytes;
const std::string& kGbk = test::kGbkText;
const std::string& kUtf8 = test::kUtf8Text;

struct OutCase {
    std::string name;
    std::string stored;
    std::optional<std::string> handedOver;  // nullopt: the bytes go over as they are
};

void PrintTo(const OutCase& row, std::ostream* out) { *out << row.name; }

class HandedOver : public testing::TestWithParam<OutCase> {};

// A text goes over in UTF-8 exactly when that gives its bytes back, and then comes back as
// those bytes.
TEST_P(HandedOver, InUtf8OnlyWhenItComesBackExact) {
    const OutCase& row = GetParam();
    const std::optional<std::string> got = TextForOtherPrograms(Bytes(row.stored));
    EXPECT_EQ(got, row.handedOver);
    if (got) {
        const Result<ByteBuffer> back = TextFromOtherPrograms(Bytes(*got));
        ASSERT_TRUE(back.ok()) << back.status().message();
        EXPECT_EQ(back.value(), Bytes(row.stored));
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, HandedOver,
                         testing::Values(OutCase{"ChineseInTheCodePage", kGbk, kUtf8},
                                         OutCase{"Ascii", "a=1\r\n", "a=1\r\n"},
                                         OutCase{"Empty", "", ""},
                                         // UTF-8 already, as the editor reads it: as it is.
                                         OutCase{"Utf8Already", kUtf8, std::nullopt},
                                         // A double-byte code that the code page does not map.
                                         OutCase{"UnmappedCode", "a=\xff\xfe", std::nullopt},
                                         // A lead byte at the end has no character.
                                         OutCase{"FinalLeadByte", "a=\xd6", std::nullopt}),
                         [](const auto& info) { return info.param.name; });

struct BackCase {
    std::string name;
    std::string utf8;
    std::string stored;   // when it is taken back
    std::string refusal;  // else what the message holds
};

void PrintTo(const BackCase& row, std::ostream* out) { *out << row.name; }

class TakenBack : public testing::TestWithParam<BackCase> {};

// What comes back is encoded in the code page; a character the code page cannot hold is
// refused with its line and its name, and never stored as "?".
TEST_P(TakenBack, InTheCodePageOrRefusedNamingTheCharacter) {
    const BackCase& row = GetParam();
    const Result<ByteBuffer> got = TextFromOtherPrograms(Bytes(row.utf8));
    if (row.refusal.empty()) {
        ASSERT_TRUE(got.ok()) << got.status().message();
        EXPECT_EQ(got.value(), Bytes(row.stored));
        return;
    }
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.status().code(), ErrorCode::Encoding);
    EXPECT_NE(got.status().message().find(row.refusal), std::string::npos)
        << got.status().message();
}

INSTANTIATE_TEST_SUITE_P(
    Texts, TakenBack,
    testing::Values(BackCase{"Chinese", kUtf8, kGbk, ""},
                    // Some editors start a UTF-8 file with a byte order mark.
                    BackCase{"ByteOrderMarkDropped", "\xef\xbb\xbf" + kUtf8, kGbk, ""},
                    BackCase{"EmojiOnLineTwo", "a=1\n\xe5\x90\x8d=\xf0\x9f\x98\x80\n", "",
                             "line 2: the character"},
                    BackCase{"EmojiNamed", "\xf0\x9f\x98\x80", "", "U+1F600"},
                    BackCase{"NotUtf8", "a=\xd6\xf7", "", "line 1: the text is not valid UTF-8"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace skn
