/*
 * Checks UTF-8 validation, decoding and encoding, and the search for the first byte outside ASCII.
 * Tables of byte strings drive the validation and the search, while a loop encodes single
 * characters and decodes them again. The invalid strings each break a different rule of the
 * encoding, and the search positions are chosen around multiples of eight bytes.
 */
#include "core/Utf8.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace skn {
namespace {

struct Utf8Case {
    std::string name;
    std::string bytes;
    bool valid;
    char32_t first;  // the code of the first character, when valid

    // A friend defined here is found by argument-dependent lookup, so the test output shows the
    // case name and not its raw bytes.
    friend void PrintTo(const Utf8Case& c, std::ostream* os) { *os << c.name; }
};

class Utf8 : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8, IsRecognised) {
    const Utf8Case& c = GetParam();
    EXPECT_EQ(IsValidUtf8(c.bytes), c.valid);
    // Decoding is tried on valid text only; for the other cases the expected code is just a
    // filler.
    if (c.valid) {
        EXPECT_EQ(DecodeUtf8(c.bytes, 0).code, c.first);
    }
}

// Overlong forms spell a character in more bytes than it needs: C0 AF would give 0x2F, a plain
// slash. ED A0 80 would be U+D800, a surrogate, and F4 90 80 80 would be 0x110000, one past the
// last code point. CutAtEnd stops after two bytes of a three-byte character.
INSTANTIATE_TEST_SUITE_P(Texts, Utf8,
                         ::testing::Values(Utf8Case{"Ascii", "[Skin]\r\n", true, U'['},
                                           Utf8Case{"TwoByte", "\xC3\xBC\xC3\x9F", true, U'\u00FC'},
                                           Utf8Case{"FourByte", "\xF0\x9F\x98\x80", true,
                                                    U'\U0001F600'},
                                           Utf8Case{"GbkPair", "\xC4\xE3\xBA\xC3", false, 0},
                                           Utf8Case{"Overlong", "\xC0\xAF", false, 0},
                                           Utf8Case{"OverlongThree", "\xE0\x80\xAF", false, 0},
                                           Utf8Case{"Surrogate", "\xED\xA0\x80", false, 0},
                                           Utf8Case{"AboveMax", "\xF4\x90\x80\x80", false, 0},
                                           Utf8Case{"CutAtEnd", "ab\xE5\x9B", false, 0},
                                           Utf8Case{"LoneContinuation", "a\x80", false, 0}),
                         [](const auto& info) { return info.param.name; });

TEST(Utf8, EncodesWhatItDecodes) {
    // One character for each encoded length, from one byte to four.
    for (const char32_t code : {U'a', U'\u00FC', U'\u56FE', U'\U0001F600'}) {
        std::string text;
        AppendUtf8(code, text);
        const Utf8Character back = DecodeUtf8(text, 0);
        EXPECT_EQ(back.code, code);
        // The text holds a single character, so its decoded length must cover all of it.
        EXPECT_EQ(back.length, text.size());
    }
}

struct NonAsciiCase {
    std::string name;
    std::string bytes;
    std::size_t from;
    std::size_t expected;

    friend void PrintTo(const NonAsciiCase& c, std::ostream* os) { *os << c.name; }
};

class FirstNonAsciiByte : public ::testing::TestWithParam<NonAsciiCase> {};

// Around the eight-byte steps: before, inside and after a whole word, and from past one.
TEST_P(FirstNonAsciiByte, IsFound) {
    const NonAsciiCase& c = GetParam();
    EXPECT_EQ(FirstNonAscii(c.bytes, c.from), c.expected);
}

// When nothing is found the result is the text's size, as in AllAsciiLong with its 20 bytes. In
// FromPastOne the search starts at 1, skips the 0x80 at index 0 and finds the one at 15. Some
// literals are split because a hex escape would otherwise take in following letters such as a or
// b.
INSTANTIATE_TEST_SUITE_P(Positions, FirstNonAsciiByte,
                         ::testing::Values(NonAsciiCase{"Empty", "", 0, 0},
                                           NonAsciiCase{"AllAsciiLong", "[Skin]\r\nBack=a.B15\r\n",
                                                        0, 20},
                                           NonAsciiCase{"First",
                                                        "\xC3\xBC"
                                                        "abcdefgh",
                                                        0, 0},
                                           NonAsciiCase{"LastOfAWord",
                                                        "abcdefg\x80"
                                                        "ijk",
                                                        0, 7},
                                           NonAsciiCase{"AfterAWord", "abcdefgh\x80", 0, 8},
                                           NonAsciiCase{"InTheShortTail", "abcdefghij\xFF", 0, 10},
                                           NonAsciiCase{"FromPastOne",
                                                        "\x80"
                                                        "bcdefghijklmno\x80",
                                                        1, 15},
                                           NonAsciiCase{"FromTheEnd", "abc\x80", 4, 4}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace skn
