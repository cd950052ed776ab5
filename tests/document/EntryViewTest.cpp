#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "document/EntryView.h"

namespace skn {
namespace {

struct NameCase {
    std::string name;
    std::string itemText;
    std::string testValue;
    ViewerKind kind;

    friend void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }
};

class TestValue : public ::testing::TestWithParam<NameCase> {};

TEST_P(TestValue, IsTheLastFourCharactersUpperCased) {
    const NameCase& c = GetParam();
    EXPECT_EQ(ExtensionTestValue(c.itemText), c.testValue);
    EXPECT_EQ(ViewerFor(c.itemText), c.kind);
}

INSTANTIATE_TEST_SUITE_P(
    Names, TestValue,
    ::testing::Values(NameCase{"Lower", "logo.tgf", ".TGF", ViewerKind::Tgf},
                      NameCase{"Mixed", "Skin.Ini", ".INI", ViewerKind::Text},
                      NameCase{"Txt", "a.txt", ".TXT", ViewerKind::Text},
                      NameCase{"B15", "b.b15", ".B15", ViewerKind::B15},
                      NameCase{"ThreeCharacters", "ini", "INI", ViewerKind::None},
                      NameCase{"Empty", "", "", ViewerKind::None},
                      NameCase{"NoExtension", "README", "ADME", ViewerKind::None},
                      NameCase{"TrailingBlank", "x.ini ", "INI ", ViewerKind::None},
                      // Letters outside ASCII stay as they are: only ASCII is compared.
                      NameCase{"DotlessI", "x.\xC4\xB1ni", ".\xC4\xB1NI", ViewerKind::None},
                      NameCase{"WideCharacters", "\xE5\x9B\xBE.\xE7\x89\x87gf", ".\xE7\x89\x87GF",
                               ViewerKind::None},
                      NameCase{"WideStem", "\xE5\x9B\xBE\xE7\x89\x87.tgf", ".TGF", ViewerKind::Tgf},
                      NameCase{"FourWide", "\xF0\x9F\x98\x80\xE5\x9B\xBE\xC3\xA9z",
                               "\xF0\x9F\x98\x80\xE5\x9B\xBE\xC3\xA9Z", ViewerKind::None}),
    [](const auto& info) { return info.param.name; });

struct Utf8Case {
    std::string name;
    std::string bytes;
    bool valid;

    friend void PrintTo(const Utf8Case& c, std::ostream* os) { *os << c.name; }
};

class Utf8 : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8, IsRecognised) { EXPECT_EQ(IsValidUtf8(GetParam().bytes), GetParam().valid); }

INSTANTIATE_TEST_SUITE_P(Texts, Utf8,
                         ::testing::Values(Utf8Case{"Ascii", "[Skin]\r\n", true},
                                           Utf8Case{"TwoByte", "gr\xC3\xBC\xC3\x9F", true},
                                           Utf8Case{"FourByte", "\xF0\x9F\x98\x80", true},
                                           Utf8Case{"GbkPair", "\xC4\xE3\xBA\xC3", false},
                                           Utf8Case{"Overlong", "\xC0\xAF", false},
                                           Utf8Case{"OverlongThree", "\xE0\x80\xAF", false},
                                           Utf8Case{"Surrogate", "\xED\xA0\x80", false},
                                           Utf8Case{"AboveMax", "\xF4\x90\x80\x80", false},
                                           Utf8Case{"CutAtEnd", "ab\xE5\x9B", false},
                                           Utf8Case{"LoneContinuation", "a\x80", false}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace skn
