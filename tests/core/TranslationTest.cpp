/*
 * Covers filling numbered placeholders, the replaceable translate function, and system error texts
 * with and without a translation. The translate function is state of the whole process: a test
 * installs its own, compares results, and sets it back to null at the end, since later tests rely
 * on untranslated text. Those tests use only EXPECT, so a failed comparison still reaches the
 * reset.
 */
#include "core/Translation.h"

#include <gtest/gtest.h>
#include <locale.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "core/SystemError.h"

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
    // The second value is itself a placeholder, which shows whether replaced text is scanned
    // again.
    EXPECT_EQ(FillIn(GetParam().templateText, {"a", "%1", "three"}), GetParam().expected);
}

// A placeholder is a percent sign and one digit from 1, so "%12" is %1 followed by "2" and gives
// "a2". With three values, %4 and %9 stay as written, and so do %0 and %%.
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
    // Translation comes before filling in, so the function sees "%1 files" and not the finished
    // text.
    EXPECT_EQ(FillIn(Translate("Ctx", "%1 files"), {"3"}), "Ctx:3 files!");
    SetTranslateFunction(nullptr);
    EXPECT_EQ(Translate("Ctx", "Open"), "Open");
}

std::string PlainText(int error) {
    const locale_t plain = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    // Copied into a string before the locale is freed, because the C library's pointer need not
    // outlive it.
    std::string text = strerror_l(error, plain);
    freelocale(plain);
    return text;
}

std::string Mark(const char* context, const char* source) {
    return std::string("[") + context + "|" + source + "]";
}

// Whatever the process's locale, skntool's texts stay the C library's English.
TEST(SystemErrorText, IsTheCLocalesTextWithoutATranslation) {
    for (int error = 1; error < 134; ++error) {
        EXPECT_EQ(SystemErrorText(error), PlainText(error)) << "errno " << error;
    }
}

// The table's English sources are the C library's texts, so the editor translates what
// skntool would print; an error outside the table is not marked as translated.
TEST(SystemErrorText, TranslatesTheCLocalesText) {
    SetTranslateFunction(&Mark);
    int translated = 0;
    for (int error = 1; error < 134; ++error) {
        const std::string text = SystemErrorText(error);
        // Only Mark adds the bracket, so it tells translated texts from those outside the table.
        if (text.starts_with("[")) {
            EXPECT_EQ(text, "[SystemError|" + PlainText(error) + "]") << "errno " << error;
            ++translated;
        }
    }
    EXPECT_EQ(SystemErrorText(ENOENT), "[SystemError|No such file or directory]");
    EXPECT_EQ(SystemErrorText(ENOSPC), "[SystemError|No space left on device]");
    // Without a minimum, the loop would also pass if nothing were translated.
    EXPECT_GE(translated, 40);
    SetTranslateFunction(nullptr);
}

}  // namespace
}  // namespace skn
