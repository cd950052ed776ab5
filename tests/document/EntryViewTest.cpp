/*
 * Checks the value by which an entry's name selects its viewer: the last four characters, with
 * ASCII letters in upper case. The same text goes to both functions, so a case ties each value to
 * the viewer chosen.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "document/EntryView.h"

namespace skn {
namespace {

struct NameCase {
    std::string name;
    // UTF-8 text, in which a character may take up to four bytes.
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

// Characters are counted, not bytes. FourWide has four characters in ten bytes and comes back
// whole, with only the z changed. Names of fewer than four characters also come back whole, and a
// trailing blank counts as a character, so "x.ini " gives "INI " and no viewer.
INSTANTIATE_TEST_SUITE_P(
    Names, TestValue,
    ::testing::Values(NameCase{"Lower", "logo.tgf", ".TGF", ViewerKind::Picture},
                      NameCase{"Mixed", "Skin.Ini", ".INI", ViewerKind::Text},
                      NameCase{"Txt", "a.txt", ".TXT", ViewerKind::Text},
                      NameCase{"B15", "b.b15", ".B15", ViewerKind::Picture},
                      NameCase{"ThreeCharacters", "ini", "INI", ViewerKind::None},
                      NameCase{"Empty", "", "", ViewerKind::None},
                      NameCase{"NoExtension", "README", "ADME", ViewerKind::None},
                      NameCase{"TrailingBlank", "x.ini ", "INI ", ViewerKind::None},
                      // Letters outside ASCII stay as they are: only ASCII is compared.
                      NameCase{"DotlessI", "x.\xC4\xB1ni", ".\xC4\xB1NI", ViewerKind::None},
                      NameCase{"WideCharacters", "\xE5\x9B\xBE.\xE7\x89\x87gf", ".\xE7\x89\x87GF",
                               ViewerKind::None},
                      NameCase{"WideStem", "\xE5\x9B\xBE\xE7\x89\x87.tgf", ".TGF",
                               ViewerKind::Picture},
                      NameCase{"FourWide", "\xF0\x9F\x98\x80\xE5\x9B\xBE\xC3\xA9z",
                               "\xF0\x9F\x98\x80\xE5\x9B\xBE\xC3\xA9Z", ViewerKind::None}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace skn
