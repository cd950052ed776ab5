#include "core/Translation.h"

#include <gtest/gtest.h>

#include <string>

namespace skn {
namespace {

struct FillCase {
    std::string name;
    std::string templateText;
    std::string expected;

    friend void PrintTo(const FillCase& c, std::ostream* os) { *os << c.name; }
};

class FillInTemplate : public ::testing::TestWithParam<FillCase> {};

TEST_P(FillInTemplate, ReplacesEachPlaceholderOnce) {
    EXPECT_EQ(FillIn(GetParam().templateText, {"a", "%1", "three"}), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FillInTemplate,
    ::testing::Values(FillCase{"InOrder", "%1 of %2 in %3", "a of %1 in three"},
                      FillCase{"AnyOrderAndTwice", "%3 %1 %3", "three a three"},
                      FillCase{"ValueNotExpandedAgain", "[%2]", "[%1]"},
                      FillCase{"PlaceholderWithoutValue", "%4 and %9", "%4 and %9"},
                      FillCase{"OtherPercents", "100% %% %0 %", "100% %% %0 %"},
                      FillCase{"NextToDigits", "%12", "a2"}),
    [](const auto& info) { return info.param.name; });

std::string Shout(const char* context, const char* source) {
    return std::string(context) + ":" + source + "!";
}

TEST(Translate, GivesTheSourceUntilAFunctionIsInstalledAndAfterItIsTakenAway) {
    EXPECT_EQ(Translate("Ctx", "Open"), "Open");
    SetTranslateFunction(&Shout);
    EXPECT_EQ(Translate("Ctx", "Open"), "Ctx:Open!");
    EXPECT_EQ(FillIn(Translate("Ctx", "%1 files"), {"3"}), "Ctx:3 files!");
    SetTranslateFunction(nullptr);
    EXPECT_EQ(Translate("Ctx", "Open"), "Open");
}

}  // namespace
}  // namespace skn
