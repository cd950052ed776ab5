/*
 * Checks what is offered for a half-typed skntool command line. Each case passes its words to
 * Complete, has CompletionText write the result and compares the whole text. The first line of an
 * answer gives the kind: "words" has the candidates below it, "entries" has the package whose
 * names are wanted, and the other kinds stand alone. An empty answer offers nothing.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/Cli.h"
#include "cli/Completion.h"

namespace {

using Args = std::vector<std::string>;

struct CompletionCase {
    const char* label;
    // An empty string at the end is a word not begun yet. That differs from an empty list, which
    // gets no answer at all.
    Args words;  // after "skntool", the last one being completed
    const char* answer;
};

class CompletionTest : public ::testing::TestWithParam<CompletionCase> {};

TEST_P(CompletionTest, AnswersFromTheCommandTable) {
    const skn::cli::CommandTable table = skn::cli::SkntoolCommands(true);

    EXPECT_EQ(skn::cli::CompletionText(skn::cli::Complete(table, GetParam().words)),
              GetParam().answer);
}

// Every command as usage lists them; at first, then help and the top options too.
constexpr const char* kCommands =
    "words\nlist\ninfo\ncreate\nadd\nremove\nextract\nset-id\nverify\ncheck\nrender\nconvert\n"
    "import\nexport\nthumbnail\nunpack\npack\ndiff\n";
// A new command has to go into this list and the one above, at the place the table gives it, since
// the order is compared too.
constexpr const char* kEveryCommand =
    "words\nlist\ninfo\ncreate\nadd\nremove\nextract\nset-id\nverify\ncheck\nrender\nconvert\n"
    "import\nexport\nthumbnail\nunpack\npack\ndiff\nhelp\n--help\n--version\n";

// Options and their values have to be stepped over to find which operand is being typed. In
// {"extract", "-nC", "out", "p.skn", "--sync", "sk"} out is the value of C, so p.skn is the first
// operand and sk begins an entry's name. After "--" the word -x is itself the package. The package
// comes back as typed, quotes included. Operands that repeat, as in remove and add, go on being
// offered, while verify has nothing to offer after its one package.
INSTANTIATE_TEST_SUITE_P(
    Cases, CompletionTest,
    ::testing::Values(
        CompletionCase{"NothingTyped", {}, ""}, CompletionCase{"EveryCommand", {""}, kEveryCommand},
        CompletionCase{"ACommandByItsStart", {"li"}, "words\nlist\n"},
        CompletionCase{"CommandsAndTopOptions", {"--v"}, "words\n--version\n"},
        CompletionCase{"HelpTakesACommand", {"help", "ex"}, "words\nextract\nexport\n"},
        CompletionCase{"AnUnknownCommandGetsNothing", {"frob", ""}, ""},
        CompletionCase{
            "EveryOptionOfTheCommand",
            {"list", "-"},
            "words\n-l\n--json\n--exclude\n-q\n--quiet\n-v\n--verbose\n-h\n--help\n--\n"},
        CompletionCase{"AnOptionByItsStart", {"list", "--j"}, "words\n--json\n"},
        CompletionCase{"TheFirstOperandIsAPackage", {"extract", ""}, "skn\n"},
        CompletionCase{"EntryNamesAfterThePackage", {"extract", "p.skn", "sk"}, "entries\np.skn\n"},
        CompletionCase{"EntryNamesRepeat", {"remove", "p.skn", "a", ""}, "entries\np.skn\n"},
        CompletionCase{
            "ThePackageWordAsTyped", {"list", "'my p.skn'", ""}, "entries\n'my p.skn'\n"},
        CompletionCase{"CombinedFlagsWithAValueLast",
                       {"extract", "-nC", "out", "p.skn", "--sync", "sk"},
                       "entries\np.skn\n"},
        CompletionCase{"AShortValueJoined", {"extract", "-Cout", "p.skn", ""}, "entries\np.skn\n"},
        CompletionCase{
            "ALongValueApart", {"extract", "--directory", "out", "p.skn", ""}, "entries\np.skn\n"},
        CompletionCase{
            "ALongValueJoined", {"extract", "--directory=out", "p.skn", ""}, "entries\np.skn\n"},
        CompletionCase{"AFolderValue", {"extract", "-C", ""}, "dirs\n"},
        CompletionCase{"AFolderValueByItsLongName", {"export", "--directory", "o"}, "dirs\n"},
        CompletionCase{"AFileValue", {"create", "q.skn", "-T", ""}, "files\n"},
        CompletionCase{"TheWordsOfAValue", {"import", "--as", ""}, "words\nb15\ntgf\n"},
        CompletionCase{"TheWordsOfAValueByTheirStart", {"import", "--as", "t"}, "words\ntgf\n"},
        CompletionCase{"AFreeValueGetsNothing", {"render", "--background", ""}, ""},
        CompletionCase{
            "AfterTheEndOfOptionsADashIsAnOperand", {"extract", "--", "-x", ""}, "entries\n-x\n"},
        CompletionCase{"AfterTheEndOfOptionsNoOptions", {"extract", "--", "-"}, "skn\n"},
        CompletionCase{"ADashAloneIsAnOperand", {"extract", "-", ""}, "entries\n-\n"},
        CompletionCase{"FilesToAdd", {"add", "p.skn", "a", ""}, "files\n"},
        CompletionCase{"APngToWrite", {"render", "p.skn", "a.B15", ""}, "png\n"},
        CompletionCase{"AFolderOperand", {"unpack", "p.skn", ""}, "dirs\n"},
        CompletionCase{"TextGetsNothing", {"set-id", "p.skn", ""}, ""},
        CompletionCase{"NothingPastTheLastOperand", {"verify", "p.skn", ""}, ""},
        CompletionCase{"TheSecondPackage", {"diff", "a.skn", ""}, "skn\n"},
        CompletionCase{"HelpOffersTheCommandsAnywhere", {"help", "list", ""}, kCommands}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
