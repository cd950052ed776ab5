/*
 * Pins down the text forms that skn::cli produces: JSON strings and documents, text escaped to fit
 * one line, and bytes as hex. Three value-parameterized suites each run one check over a table of
 * inputs and expected results, with the JSON writer driven through the same calls once per layout.
 * Expected results are whole strings, so a stray space or comma fails too.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "cli/Json.h"
#include "cli/TextForms.h"

namespace {

using skn::cli::EscapedForLine;
using skn::cli::JsonQuoted;

struct QuoteCase {
    // Becomes part of the test's name through the lambda that ends the instantiation, so it must
    // be unique within its table.
    const char* label;
    std::string text;
    std::string quoted;
};

class JsonQuotedTest : public ::testing::TestWithParam<QuoteCase> {};

TEST_P(JsonQuotedTest, EscapesWhatJsonRequires) {
    EXPECT_EQ(JsonQuoted(GetParam().text), GetParam().quoted);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JsonQuotedTest,
    ::testing::Values(QuoteCase{"Plain", "a.txt", R"("a.txt")"}, QuoteCase{"Empty", "", R"("")"},
                      QuoteCase{"QuoteAndBackslash", "say \"x\\y\"", R"("say \"x\\y\"")"},
                      QuoteCase{"ShortEscapes", "a\nb\tc\rd\be\ff", R"("a\nb\tc\rd\be\ff")"},
                      QuoteCase{"OtherControls", std::string("\x01\x1f\0z", 4),
                                R"("\u0001\u001f\u0000z")"},
                      QuoteCase{"DelAndSlashStay", "\x7f/", "\"\x7f/\""},
                      QuoteCase{"Utf8Stays", "你好 \xF0\x9F\x98\x80 \xEF\xBF\xBD",
                                "\"你好 \xF0\x9F\x98\x80 \xEF\xBF\xBD\""},
                      QuoteCase{"StrayContinuation", "a\x80z", R"("a\ufffdz")"},
                      QuoteCase{"CutSequence", "a\xE4\xBD", R"("a\ufffd\ufffd")"},
                      QuoteCase{"Overlong", "\xC0\xAF", R"("\ufffd\ufffd")"},
                      QuoteCase{"Surrogate", "\xED\xA0\x80", R"("\ufffd\ufffd\ufffd")"},
                      QuoteCase{"PastUnicode", "\xF4\x90\x80\x80", R"("\ufffd\ufffd\ufffd\ufffd")"},
                      QuoteCase{"Latin1Byte", "caf\xE9", R"("caf\ufffd")"}),
    [](const auto& info) { return std::string(info.param.label); });

struct LayoutCase {
    const char* label;
    skn::cli::JsonLayout layout;
    std::string written;
};

class JsonWriterTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(JsonWriterTest, PutsCommasAndColonsInNestedContainers) {
    std::ostringstream out;
    skn::cli::JsonWriter json(out, GetParam().layout);

    json.BeginObject();
    json.Key("list");
    json.BeginArray();
    json.Number(-3);
    json.BeginObject();
    json.EndObject();
    json.BeginArray();
    json.EndArray();
    json.Bool(true);
    json.Null();
    json.EndArray();
    json.Key("n\"ame");
    json.String("v\n");
    json.Key("big");
    // 4294967296 is 2 to the power of 32, so a number narrowed to 32 bits on the way would come
    // out as 0.
    json.Number(4294967296);
    json.EndObject();

    EXPECT_EQ(out.str(), GetParam().written);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, JsonWriterTest,
    ::testing::Values(
        LayoutCase{"Compact", skn::cli::JsonLayout::Compact,
                   R"({"list":[-3,{},[],true,null],"n\"ame":"v\n","big":4294967296})"},
        LayoutCase{"ItemPerLine", skn::cli::JsonLayout::ItemPerLine,
                   "{\n  \"list\": [-3, {}, [], true, null],\n  \"n\\\"ame\": \"v\\n\",\n  "
                   "\"big\": 4294967296\n}"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(JsonLayoutTest, ItemPerLineKeepsAnEmptyOutermostContainerOnOneLine) {
    std::ostringstream out;
    skn::cli::JsonWriter json(out, skn::cli::JsonLayout::ItemPerLine);
    json.BeginArray();
    json.EndArray();
    EXPECT_EQ(out.str(), "[]");
}

std::string Repeated(const std::string& piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += piece;
    return text;
}

struct LineCase {
    const char* label;
    std::string text;
    std::string escaped;
};

class EscapedForLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(EscapedForLineTest, KeepsOneTextOnOneLineAndColumn) {
    const std::string escaped = EscapedForLine(GetParam().text);

    EXPECT_EQ(escaped, GetParam().escaped);
    // The length 4 makes NUL a member of the searched set; the bare literal would end after \r.
    EXPECT_EQ(escaped.find_first_of(std::string("\n\t\r\0", 4)), std::string::npos);
}

// A real line feed becomes \n, while the two characters backslash and n become \\n, so the two
// inputs stay distinct. DEL is escaped here, though JsonQuoted leaves it as it is.
INSTANTIATE_TEST_SUITE_P(
    Cases, EscapedForLineTest,
    ::testing::Values(
        LineCase{"Plain", "skin.ini", "skin.ini"}, LineCase{"Utf8Stays", "你好.txt", "你好.txt"},
        LineCase{"Newline", "a\nb", R"(a\nb)"}, LineCase{"TabAndReturn", "a\tb\r", R"(a\tb\r)"},
        LineCase{"Backslash", R"(a\nb)", R"(a\\nb)"},
        LineCase{"OtherControls", std::string("\x01\x1b\x7f\0", 4), R"(\x01\x1b\x7f\x00)"},
        LineCase{"LongText", Repeated("a\x01\n", 1000), Repeated(R"(a\x01\n)", 1000)}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(TextFormsTest, HexBytesAndReplacementMark) {
    // The z is no hex digit, so it ends the \xA0 escape and adds its own code, 7a.
    EXPECT_EQ(skn::cli::HexBytes("\x82\xA0z"), "82a07a");
    EXPECT_EQ(skn::cli::HexBytes(""), "");
    EXPECT_TRUE(skn::cli::HoldsReplacement("a\xEF\xBF\xBD"));
    EXPECT_FALSE(skn::cli::HoldsReplacement("你好"));
}

}  // namespace
