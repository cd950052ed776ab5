/*
 * Runs skntool's commands in-process, with string streams in place of the standard ones in nearly
 * all tests, and checks the exit status, the text and the files left on disk. Tables of cases
 * drive the option parser, help, usage mistakes and name patterns. The command tests share a
 * fixture that builds a small package and an empty output folder before each test. Within one test
 * the order of calls matters, since a later call sees what an earlier one wrote. Status 0 stands
 * for success, 1 for a command that failed and 2 for a command line that could not be used.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <istream>
#include <memory>
#include <new>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "cli/Cli.h"
#include "cli/ExtractCommand.h"
#include "cli/NamePatterns.h"
#include "cli/StandardOutput.h"
#include "core/Package.h"
#include "core/PackageIo.h"
#include "tests/support/PackageBuilder.h"

namespace fs = std::filesystem;

namespace {

using Args = std::vector<std::string>;
using skn::test::Listing;
using skn::test::ReadFileText;
using skn::test::WriteFile;

// One finished run. The two output streams are kept apart so that a test can demand that one of
// them stay empty.
struct Outcome {
    int code;
    std::string out;
    std::string err;
};

// skntool's built-in commands on `args`, with `input` as standard input.
Outcome Tool(const Args& args, const std::string& input = {}) {
    // Each call has streams of its own, so no text carries over from one command to the next; the
    // files on disk do.
    std::istringstream in(input);
    std::ostringstream out;
    std::ostringstream err;
    const int code = skn::cli::Run(skn::cli::BuiltinCommands(), args, in, out, err);
    return {code, out.str(), err.str()};
}

// Splitting a command line ------------------------------------------------------------------

struct ParseCase {
    // Becomes the last part of the test's name, so it has to be unique in its table and hold only
    // letters, digits and underscores, as GoogleTest demands.
    const char* label;
    Args args;
    // What is left once options and their values are taken out, in the order typed.
    Args operands;
    // Each option set, as "--key=value" ("--key" for a flag), in key order.
    Args given;
};

// Turns the options that are set into one line, so that a flag set by mistake fails a case just as
// one left out does. The pieces come in the alphabetical order of their long names, whatever the
// order typed: "-nC out" gives "--directory=out --no-clobber". A new option needs its place in
// that order.
std::string Describe(const skn::cli::ExtractCommandOptions& options) {
    Args set;
    // Tested for presence, not for text, so an empty directory would still show, as
    // "--directory=".
    if (options.directory) set.push_back("--directory=" + *options.directory);
    if (options.index) set.push_back("--index");
    if (options.noClobber) set.push_back("--no-clobber");
    if (options.quiet) set.push_back("--quiet");
    if (options.sync) set.push_back("--sync");
    if (options.toStdout) set.push_back("--to-stdout");
    if (options.verbose) set.push_back("--verbose");
    std::string text;
    // The space goes in only once there is text, so no options at all give an empty string, which
    // is what DashDashEndsOptions expects.
    for (const std::string& option : set) text += (text.empty() ? "" : " ") + option;
    return text;
}

class ParseTest : public ::testing::TestWithParam<ParseCase> {};

// Stops after the parser and does not run extract, so p.skn and the other operands need not exist.
TEST_P(ParseTest, SplitsOptionsFromOperandsAsGnuToolsDo) {
    const skn::cli::CommandTable table = skn::cli::BuiltinCommands();
    const skn::cli::Command* extract = table.Find("extract");
    // Has to be fatal, as the next statement goes through the pointer.
    ASSERT_NE(extract, nullptr);
    const std::unique_ptr<skn::cli::Options> made = extract->make();
    // The command's factory returns the base type. The cast to a reference throws std::bad_cast if
    // extract makes some other type, which fails the test. `parsed` refers to the object `made`
    // owns, so `made` has to live as long.
    auto& parsed = dynamic_cast<skn::cli::ExtractCommandOptions&>(*made);
    std::ostringstream err;

    ASSERT_TRUE(skn::cli::ParseCommandLine(*extract, GetParam().args, parsed, err)) << err.str();
    EXPECT_EQ(parsed.operands, GetParam().operands);
    // Joined just as Describe joins its pieces. A case that lists `given` in another order fails
    // even when the same options are set.
    std::string expected;
    for (const std::string& option : GetParam().given) {
        expected += (expected.empty() ? "" : " ") + option;
    }
    EXPECT_EQ(Describe(parsed), expected);
}

// In {"-nC", "out", "p.skn"} n is a flag and C, last in its word, takes the next word as its
// value, so p.skn is the one operand. An option that needs a value takes the next word even if it
// starts with a dash: {"--directory", "-n"} sets the directory to "-n" and leaves no-clobber off.
// In "--directory=a=b" only the first equals sign splits. After "--" even "--sync" is an operand,
// while a lone "-" is one anywhere.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseTest,
    ::testing::Values(
        ParseCase{"OptionsAfterOperands",
                  {"p.skn", "a.ini", "-C", "out"},
                  {"p.skn", "a.ini"},
                  {"--directory=out"}},
        ParseCase{
            "CombinedFlags", {"-ni", "p.skn", "2"}, {"p.skn", "2"}, {"--index", "--no-clobber"}},
        ParseCase{"CombinedWithAValueLast",
                  {"-nC", "out", "p.skn"},
                  {"p.skn"},
                  {"--directory=out", "--no-clobber"}},
        ParseCase{"ShortValueJoined", {"-Cout", "p.skn"}, {"p.skn"}, {"--directory=out"}},
        ParseCase{
            "LongValueWithEquals", {"p.skn", "--directory=a=b"}, {"p.skn"}, {"--directory=a=b"}},
        ParseCase{"LongValueApart", {"--directory", "-n", "p.skn"}, {"p.skn"}, {"--directory=-n"}},
        ParseCase{
            "DashDashEndsOptions", {"p.skn", "--", "-n", "--sync"}, {"p.skn", "-n", "--sync"}, {}},
        ParseCase{"DashAloneIsAnOperand", {"-", "-p", "a"}, {"-", "a"}, {"--to-stdout"}},
        ParseCase{"CommonOptionsEverywhere",
                  {"-qv", "p.skn", "--verbose"},
                  {"p.skn"},
                  {"--quiet", "--verbose"}}),
    [](const auto& info) { return std::string(info.param.label); });

// Help and usage mistakes -------------------------------------------------------------------

struct HelpCase {
    const char* label;
    Args args;
    const char* begins;  // what standard output begins with
};

class HelpTest : public ::testing::TestWithParam<HelpCase> {};

// Help that was asked for counts as success, so it leaves standard error empty, unlike the usage
// text that follows a mistake.
TEST_P(HelpTest, PrintsOnStandardOutputAndExitsZero) {
    const Outcome outcome = Tool(GetParam().args);

    EXPECT_EQ(outcome.code, 0) << outcome.err;
    EXPECT_EQ(outcome.err, "");
    // With 0 as the last position, rfind can match only at the very start, which makes this a test
    // for a prefix. Text further down may change without failing it.
    EXPECT_EQ(outcome.out.rfind(GetParam().begins, 0), 0u) << outcome.out;
}

// Shared by the cases that reach extract's help by different routes. It stops before the operands,
// so their wording is left open.
constexpr const char* kExtractHelp = "usage: skntool extract [-n] [-i] [-C DIR] [-p] [--sync]";

// In AmongOperands the word -nh is the flag n followed by h. Help wins there over running the
// command, so it makes no difference that p.skn does not exist.
INSTANTIATE_TEST_SUITE_P(
    Cases, HelpTest,
    ::testing::Values(HelpCase{"TopLong", {"--help"}, "usage:\n  skntool list"},
                      HelpCase{"TopShort", {"-h"}, "usage:\n  skntool list"},
                      HelpCase{"HelpWord", {"help"}, "usage:\n  skntool list"},
                      HelpCase{"HelpOfHelp", {"help", "--help"}, "usage:\n  skntool list"},
                      HelpCase{"AfterCommand", {"extract", "--help"}, kExtractHelp},
                      HelpCase{"ShortAfterCommand", {"extract", "-h"}, kExtractHelp},
                      HelpCase{"AmongOperands", {"extract", "p.skn", "-nh", "x"}, kExtractHelp},
                      HelpCase{"HelpCommand", {"help", "extract"}, kExtractHelp}),
    [](const auto& info) { return std::string(info.param.label); });

// A command that runs out of memory ends with a message and exit 1, not an abort, wherever
// in the command the memory ran out.
TEST(OutOfMemory, EndsTheCommandWithAMessage) {
    skn::cli::CommandTable table = skn::cli::BuiltinCommands();
    // Only the name and the function are filled in. The other fields keep their defaults, which is
    // enough for a command run without options or operands.
    skn::cli::Command hungry;
    hungry.name = "hungry";
    hungry.run = [](const skn::cli::Options&, std::ostream& out,
                    std::ostream&) -> skn::cli::ExitStatus {
        // Writing first puts the exception in the middle of a command that has already begun its
        // output.
        out << "started\n";
        throw std::bad_alloc();
    };
    table.Add(hungry);
    std::ostringstream out;
    std::ostringstream err;
    // Run has to catch the exception itself and turn it into a status. If it let it out, the test
    // would fail on the exception before reaching the message.
    EXPECT_EQ(skn::cli::Run(table, {"hungry"}, out, err), 1);
    EXPECT_EQ(err.str(), "skntool: not enough memory\n");
}

TEST(CommandHelpTest, ListsTheCommandsOwnOptionsAndNoOtherCommand) {
    const Outcome help = Tool({"help", "extract"});

    // Each text is searched for with a line break in front, so it has to begin a line and its
    // indentation counts. The option --sync has no short form: its six spaces put the long name in
    // the same column as the one after "-C, ".
    for (const char* line : {"  -C, --directory DIR     writes into DIR", "  -p, --to-stdout",
                             "      --sync", "  -q, --quiet", "  -v, --verbose", "  -h, --help"}) {
        EXPECT_NE(help.out.find(std::string("\n") + line), std::string::npos) << line;
    }
    // The help for the whole tool begins with the usage of list, so finding it here would mean
    // that the general help was printed.
    EXPECT_EQ(help.out.find("skntool list"), std::string::npos) << help.out;
}

struct MistakeCase {
    const char* label;
    Args args;
    const char* problem;  // the first line of standard error
    const char* usage;    // the usage line that follows it
};

class MistakeTest : public ::testing::TestWithParam<MistakeCase> {};

// Status 2 tells a mistake in the command line from a command that was understood and then failed,
// which gives 1.
TEST_P(MistakeTest, ExitsTwoWithTheCommandsUsageAndAPointer) {
    const Outcome outcome = Tool(GetParam().args);

    EXPECT_EQ(outcome.code, 2);
    EXPECT_EQ(outcome.out, "");
    std::istringstream lines(outcome.err);
    std::string problem, usage, pointer;
    // The order of the reads is the order demanded of the lines. A line that is missing leaves its
    // string empty and fails the comparison below. The problem has to match whole, the usage only
    // by its beginning.
    std::getline(lines, problem);
    std::getline(lines, usage);
    EXPECT_EQ(problem, GetParam().problem);
    EXPECT_EQ(usage.rfind(GetParam().usage, 0), 0u) << outcome.err;
    // No case expects the usage of info, so finding it would mean that every command was listed
    // instead of the one usage line.
    EXPECT_EQ(outcome.err.find("skntool info"), std::string::npos) << outcome.err;
}

// In {"extract", "-nx", "p.skn"} the flag n is known, so the message names just "-x" and not the
// word as typed. In TooMany, set-id has places for p.skn and a, which leaves b over. Mistakes in
// what follows help are answered with the general usage line, as no single command is in question.
INSTANTIATE_TEST_SUITE_P(Cases, MistakeTest,
                         ::testing::Values(MistakeCase{"UnknownLong",
                                                       {"extract", "p.skn", "--frob"},
                                                       "skntool: unknown option \"--frob\"",
                                                       "usage: skntool extract"},
                                           MistakeCase{"UnknownInACombination",
                                                       {"extract", "-nx", "p.skn"},
                                                       "skntool: unknown option \"-x\"",
                                                       "usage: skntool extract"},
                                           MistakeCase{"MissingValue",
                                                       {"extract", "p.skn", "-C"},
                                                       "skntool: option -C needs a value",
                                                       "usage: skntool extract"},
                                           MistakeCase{"FlagWithAValue",
                                                       {"extract", "--sync=yes", "p.skn"},
                                                       "skntool: option --sync takes no value",
                                                       "usage: skntool extract"},
                                           MistakeCase{"TooMany",
                                                       {"set-id", "p.skn", "a", "b"},
                                                       "skntool: too many arguments",
                                                       "usage: skntool set-id PACKAGE TEXT"},
                                           MistakeCase{"HelpOfTwoCommands",
                                                       {"help", "list", "info"},
                                                       "skntool: help takes one COMMAND at most",
                                                       "usage: skntool COMMAND"},
                                           MistakeCase{"HelpForAnUnknownCommand",
                                                       {"help", "frob"},
                                                       "skntool: unknown command \"frob\"",
                                                       "usage: skntool COMMAND"}),
                         [](const auto& info) { return std::string(info.param.label); });

// Patterns ----------------------------------------------------------------------------------

struct PatternCase {
    const char* label;
    // Written as a C++ literal, so "[(-\\]" is the five characters [(-\]. The backslash makes the
    // bracket after it the top of a range, which leaves the set without an end. The opening
    // bracket then stands for itself, and the pattern matches the text "[(-]" but not "[".
    const char* pattern;
    // May hold UTF-8. The three bytes E7 9A AE are one character, so a single question mark takes
    // all of them.
    const char* text;
    bool matches;
};

class PatternTest : public ::testing::TestWithParam<PatternCase> {};

TEST_P(PatternTest, MatchesTheWholeNameByCharacter) {
    EXPECT_EQ(skn::cli::MatchesNamePattern(GetParam().pattern, GetParam().text),
              GetParam().matches);
}

// StarBacktracks needs a second try at a star: for "a*b*c" on "axxbyybzc" the first star can take
// "xx", but the second has to go past the next b and take "yybz" so that c meets the last letter.
// StarFailsAtTheEnd has the b of "a*b" matched and a c left over, and a match has to use up the
// whole name. A set that names an unknown class, or a collating symbol of two letters, matches
// nothing, not even its own text.
INSTANTIATE_TEST_SUITE_P(
    Cases, PatternTest,
    ::testing::Values(PatternCase{"StarAnyRun", "*.B15", "main.B15", true},
                      PatternCase{"StarNone", "main*", "main", true},
                      PatternCase{"CaseCounts", "*.B15", "main.b15", false},
                      PatternCase{"WholeName", "main", "main.B15", false},
                      PatternCase{"StarBacktracks", "a*b*c", "axxbyybzc", true},
                      PatternCase{"StarFailsAtTheEnd", "a*b", "abc", false},
                      PatternCase{"QuestionIsOneCharacter", "?.ini", "\xE7\x9A\xAE.ini", true},
                      PatternCase{"QuestionNotTwo", "?.ini", "ab.ini", false},
                      PatternCase{"SetRange", "btn[0-9].TGF", "btn7.TGF", true},
                      PatternCase{"SetNegated", "btn[!0-9].TGF", "btn7.TGF", false},
                      PatternCase{"SetCaretNegates", "[^a]", "b", true},
                      PatternCase{"BracketFirstInSet", "[]x]", "]", true},
                      PatternCase{"UnclosedBracketIsItself", "a[b", "a[b", true},
                      PatternCase{"EscapedStar", "a\\*", "a*", true},
                      PatternCase{"EscapedStarIsNoRun", "a\\*", "ab", false},
                      PatternCase{"EmptyMatchesEmpty", "", "", true},
                      // As glibc's fnmatch and bash take them.
                      PatternCase{"BackslashTakesARangesTop", "[(-\\]", "[", false},
                      PatternCase{"BracketUnclosedAfterEscapedTop", "[(-\\]", "[(-]", true},
                      PatternCase{"EscapedTopOfRange", "[a-\\z]", "q", true},
                      PatternCase{"TrailingBackslashMatchesNothing", "a\\", "a\\", false},
                      PatternCase{"ClassDigit", "[[:digit:]]*", "7a", true},
                      PatternCase{"ClassNegated", "[![:upper:]]", "A", false},
                      PatternCase{"ClassIsAsciiOnly", "[[:alpha:]]", "\xC3\xA9", false},
                      PatternCase{"UnknownClassMatchesNothing", "[[:bogus:]]", "[[:bogus:]]",
                                  false},
                      PatternCase{"CollatingSymbol", "[[.-.]a]", "-", true},
                      PatternCase{"EquivalenceClass", "[[=b=]]", "b", true},
                      PatternCase{"LongCollatingSymbolMatchesNothing", "[[.ab.]]", "a", false},
                      PatternCase{"DashAfterClassIsItself", "[[:alpha:]-z]", "-", true}),
    [](const auto& info) { return std::string(info.param.label); });

// The commands --------------------------------------------------------------------------------

class ConventionsTest : public ::testing::Test {
  protected:
    // The path of `name` in this test's own directory. It may go through a folder, as in
    // "out/skin.ini", and nothing has to exist there yet.
    std::string P(const std::string& name) const { return dir_.File(name); }

    // Gives each test the same entries in the same order: skin.ini is 1, main.B15 is 2, star*.txt
    // is 3 and btn.TGF is 4. The tests rely on these numbers and on this order. The star in the
    // third name is a real character of it.
    void SetUp() override {
        // A fatal failure in SetUp keeps GoogleTest from running the test's body, so no test goes
        // on without its package.
        ASSERT_TRUE(skn::test::WriteFile(P("p.skn"), skn::test::PackageBuilder()
                                                         .Add("skin.ini", skn::test::Bytes("ini"))
                                                         .Add("main.B15", skn::test::Bytes("b15"))
                                                         .Add("star*.txt", skn::test::Bytes("s"))
                                                         .Add("btn.TGF", skn::test::Bytes("tgf"))
                                                         .Build()));
        // Empty at the start, so a listing of it shows exactly what a command wrote.
        fs::create_directory(P("out"));
    }

    // The entries' names in package order, one to a line. The status and the errors are dropped,
    // so a list that fails shows up as names that do not match.
    std::string Names(const std::string& package) const { return Tool({"list", package}).out; }

    // GoogleTest makes a new fixture object for each test, so no two tests work in the same one.
    skn::test::TempDir dir_;
};

TEST_F(ConventionsTest, PatternsSelectEntriesInRemoveAndExtract) {
    // Has to come before the remove below, which takes these same entries out of the package.
    const Outcome extract = Tool({"extract", P("p.skn"), "*.B15", "*.TGF", "-C", P("out")});
    // For main.B15 the sets take B and 1 and the question mark takes 5; for btn.TGF they take T, G
    // and F. Neither ".ini" nor ".txt" fits, as case counts.
    const Outcome remove = Tool({"remove", P("p.skn"), "*.[BT][1G]?"});

    EXPECT_EQ(extract.code, 0) << extract.err;
    EXPECT_EQ(Listing(P("out")), (Args{"btn.TGF", "main.B15"}));
    EXPECT_EQ(remove.code, 0) << remove.err;
    EXPECT_EQ(Names(P("p.skn")), "skin.ini\nstar*.txt\n");
}

TEST_F(ConventionsTest, ANameThatExistsIsThatEntryEvenWithAStar) {
    const Outcome extract = Tool({"extract", "-C", P("out"), P("p.skn"), "star*.txt"});

    EXPECT_EQ(extract.code, 0) << extract.err;
    EXPECT_EQ(Listing(P("out")), (Args{"star*.txt"}));
}

TEST_F(ConventionsTest, APatternThatMatchesNothingIsAnErrorAndNothingIsWritten) {
    // Compared at the end, byte for byte, to show that the refused remove left the package as it
    // was.
    const std::string before = ReadFileText(P("p.skn"));

    // The entry skin.ini does exist. A command that worked through its arguments one at a time
    // would have written or removed it before coming to "*.png", so all names have to be settled
    // before anything changes.
    const Outcome extract = Tool({"extract", "-C", P("out"), P("p.skn"), "skin.ini", "*.png"});
    const Outcome remove = Tool({"remove", P("p.skn"), "skin.ini", "*.png"});

    EXPECT_EQ(extract.code, 1);
    EXPECT_EQ(extract.err, "skntool: " + P("p.skn") + ": no entry matches the pattern \"*.png\"\n");
    EXPECT_TRUE(Listing(P("out")).empty());
    EXPECT_EQ(remove.code, 1);
    // The message names the package and the pattern but not the command, so both commands have to
    // give the same text.
    EXPECT_EQ(remove.err, extract.err);
    EXPECT_EQ(ReadFileText(P("p.skn")), before);
}

TEST_F(ConventionsTest, ListsOfFilesByLineAndByNul) {
    // A line break can stand in a folder's name; an entry's name cannot hold one.
    std::filesystem::create_directory(P("line\nbreak"));
    // The break is in the path and not in the name b.txt. A list with one path to a line would cut
    // it in two, which is what the NUL form is for.
    const std::string broken = P("line\nbreak/b.txt");
    WriteFile(P("a b.txt"), "a");
    WriteFile(broken, "b");
    WriteFile(P("c.txt"), "c");
    // The empty line between the two paths has to be passed over, not taken for a file with an
    // empty name.
    WriteFile(P("lines"), P("a b.txt") + "\n\n" + P("c.txt") + "\n");
    // The last path has no NUL after it and still counts. The NUL is built as a string of one
    // character because a plain "\0" literal would append nothing.
    WriteFile(P("nul"), broken + std::string(1, '\0') + P("c.txt"));

    const Outcome fromFile = Tool({"create", P("n.skn"), "-T", P("lines")});
    // In -0T the flag 0 is joined to T, whose value is the next word, "-", for standard input.
    // This add has to follow the create above, so that b.txt becomes the third entry.
    const Outcome fromInput = Tool({"add", "-0T", "-", P("n.skn")}, broken + std::string(1, '\0'));
    const Outcome nulFile = Tool({"create", "--null", "--files-from=" + P("nul"), P("z.skn")});

    EXPECT_EQ(fromFile.code, 0) << fromFile.err;
    EXPECT_EQ(fromInput.code, 0) << fromInput.err;
    // Entries take the file's name without its folders, so the line break in the path leaves no
    // trace here.
    EXPECT_EQ(Names(P("n.skn")), "a b.txt\nc.txt\nb.txt\n");
    EXPECT_EQ(nulFile.code, 0) << nulFile.err;
    EXPECT_EQ(Names(P("z.skn")), "b.txt\nc.txt\n");
}

TEST_F(ConventionsTest, AListThatCannotBeReadWritesNothing) {
    const Outcome create = Tool({"create", P("n.skn"), "-T", P("missing")});

    EXPECT_EQ(create.code, 1);
    EXPECT_EQ(create.err.rfind("skntool: " + P("missing") + ": cannot be opened", 0), 0u)
        << create.err;
    // The list is read before the package is made, so a failure leaves no empty package behind.
    EXPECT_FALSE(fs::exists(P("n.skn")));
}

TEST_F(ConventionsTest, QuietAndVerbose) {
    WriteFile(P("a.txt"), "a");

    const Outcome verify = Tool({"verify", P("p.skn")});
    const Outcome quiet = Tool({"verify", "-q", P("p.skn")});
    const Outcome create = Tool({"create", "-v", P("n.skn"), P("a.txt")});
    const Outcome add = Tool({"add", P("n.skn"), P("a.txt"), "--verbose"});
    const Outcome extract = Tool({"extract", "-v", "-C", P("out"), P("p.skn"), "*.ini"});

    EXPECT_EQ(verify.out, P("p.skn") + ": 4 entries, all sound\n");
    EXPECT_EQ(quiet.code, 0);
    EXPECT_EQ(quiet.out, "");
    // Create and add print the name the entry got, not the path they were given; extract prints
    // the path it wrote.
    EXPECT_EQ(create.out, "a.txt\n");
    EXPECT_EQ(add.out, "a.txt\n");
    EXPECT_EQ(extract.out, P("out") + "/skin.ini\n");
}

TEST_F(ConventionsTest, QuietKeepsWarningsAndErrors) {
    const Outcome missing = Tool({"extract", "-q", "-C", P("out"), P("p.skn"), "none"});

    EXPECT_EQ(missing.code, 1);
    // The word "none" holds no pattern characters, so the message speaks of a name and not of a
    // pattern.
    EXPECT_EQ(missing.err, "skntool: " + P("p.skn") + ": no entry named \"none\"\n");
}

TEST_F(ConventionsTest, ThePackageFromStandardInput) {
    // Passed anew to each command, since reading uses up a stream.
    const std::string bytes = ReadFileText(P("p.skn"));

    const Outcome list = Tool({"list", "-"}, bytes);
    const Outcome info = Tool({"info", "-"}, bytes);
    const Outcome verify = Tool({"verify", "-"}, bytes);
    const Outcome check = Tool({"check", "-"}, bytes);
    const Outcome extract = Tool({"extract", "-", "-C", P("out"), "skin.ini"}, bytes);
    const Outcome junk = Tool({"list", "-"}, "not a package");

    EXPECT_EQ(list.out, Names(P("p.skn")));
    // The line breaks on both sides make this a whole line, so a longer number that merely starts
    // with the right digits does not pass.
    EXPECT_NE(info.out.find("\nfile size: " + std::to_string(bytes.size()) + "\n"),
              std::string::npos)
        << info.out;
    EXPECT_EQ(verify.out, "standard input: 4 entries, all sound\n");
    EXPECT_EQ(check.out.rfind("standard input: ", 0), 0u) << check.out;
    EXPECT_EQ(extract.code, 0) << extract.err;
    EXPECT_EQ(ReadFileText(P("out/skin.ini")), "ini");
    EXPECT_EQ(junk.code, 1);
    EXPECT_EQ(junk.err.rfind("skntool: standard input: ", 0), 0u) << junk.err;
}

// An input that never ends, of one byte over and over, counting what was read.
class EndlessInput : public std::streambuf {
  public:
    // 65,536 bytes, filled once and handed out again at each refill.
    explicit EndlessInput(char byte) : chunk_(1 << 16, byte) {}
    // Counts whole refills and not bytes taken, so a reader that looks at one byte is charged
    // 65,536.
    std::uint64_t read() const { return read_; }

  protected:
    // The stream calls this when its buffer is used up. It offers the same chunk again and does
    // not report an end, so the reader has to stop by itself. The first byte is returned but not
    // consumed, as underflow must do.
    int_type underflow() override {
        read_ += chunk_.size();
        setg(chunk_.data(), chunk_.data(), chunk_.data() + chunk_.size());
        // Keeps a byte such as 0xFF apart from the end-of-file value, which a plain conversion
        // from a signed char could not.
        return traits_type::to_int_type(chunk_[0]);
    }

  private:
    // The stream's read pointers lead into this, so it must not be resized once reading has begun.
    std::vector<char> chunk_;
    std::uint64_t read_ = 0;
};

struct EndlessCase {
    const char* label;
    char byte;
    // The reason that follows "not a skin package: " in the message.
    const char* fault;
};

// GoogleTest finds this by the argument's type and prints the label for a case; otherwise it would
// dump the raw bytes of the struct.
void PrintTo(const EndlessCase& c, std::ostream* os) { *os << c.label; }

class EndlessStandardInput : public testing::TestWithParam<EndlessCase> {};

// `list - < /dev/zero`: the first bytes decide, and the reading stops there.
TEST_P(EndlessStandardInput, IsRefusedByItsFirstBytes) {
    for (const Args& args : {Args{"list", "-"}, Args{"info", "-"}, Args{"verify", "-"},
                             Args{"check", "-"}, Args{"extract", "-", "-p", "a"}}) {
        // Made anew for each command, so that its count starts at zero.
        EndlessInput endless(GetParam().byte);
        std::istream in(&endless);
        std::ostringstream out;
        std::ostringstream err;
        EXPECT_EQ(skn::cli::Run(skn::cli::BuiltinCommands(), args, in, out, err), 1) << args[0];
        EXPECT_EQ(err.str(), std::string("skntool: standard input: not a skin package: ") +
                                 GetParam().fault + "\n")
            << args[0];
        // 1,048,576 bytes, which is 16 refills. The limit leaves room for buffering but none for
        // reading on without end.
        EXPECT_LE(endless.read(), 1u << 20) << args[0];
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, EndlessStandardInput,
    testing::Values(EndlessCase{"Zeros", 0, "the ID length byte is 0, which is below 2"},
                    EndlessCase{"Ones", 1, "the ID length byte is 1, which is below 2"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(ConventionsTest, ExtractToStandardOutputInPackageOrder) {
    // The names are given in the opposite order to the package's. The output follows the package,
    // "ini" and then "tgf", with nothing put between them.
    const Outcome some = Tool({"extract", "-p", P("p.skn"), "btn.TGF", "skin.ini"});
    const Outcome named = Tool({"extract", "--to-stdout", "-v", P("p.skn"), "*.ini"});

    EXPECT_EQ(some.code, 0) << some.err;
    EXPECT_EQ(some.out, "initgf");
    EXPECT_TRUE(Listing(P("out")).empty());
    EXPECT_EQ(named.out, "ini");
    // Standard output carries the entry's bytes here, so the names that -v prints go to standard
    // error and cannot mix with them.
    EXPECT_EQ(named.err, "skin.ini\n");
}

TEST_F(ConventionsTest, AFailedWriteToStandardOutputIsReported) {
    // A Linux device that opens normally and fails each write as a full disk would.
    const int full = ::open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    std::ostringstream err;
    int status = 0;
    {
        // The block ends the stream and its buffer before the descriptor is closed, so neither can
        // write to a closed one.
        skn::cli::DescriptorOutput output(full);
        std::ostream out(&output);
        std::istringstream in;
        status = skn::cli::Run(skn::cli::BuiltinCommands(), {"list", P("p.skn")}, in, out, err);
        // Has to come after Run. Text may still be waiting in the buffer when the command reports
        // success, so the write can fail as late as here, and the status passed in is replaced by
        // the final one.
        status = skn::cli::FinishStandardOutput(out, output, status, err);
    }
    ::close(full);

    EXPECT_EQ(status, 1);
    EXPECT_EQ(err.str(), "skntool: standard output: No space left on device\n");
}

TEST_F(ConventionsTest, AddMakesAMissingPackage) {
    WriteFile(P("a.txt"), "a");

    const Outcome add = Tool({"add", P("new.skn"), P("a.txt")});

    EXPECT_EQ(add.code, 0) << add.err;
    // Loaded through the library because the list of names does not show the ID a new package was
    // given.
    skn::SkinPackage package;
    ASSERT_TRUE(skn::LoadPackage(P("new.skn"), package).ok());
    EXPECT_EQ(package.id, skn::kDefaultPackageId);
    EXPECT_EQ(Names(P("new.skn")), "a.txt\n");
}

TEST_F(ConventionsTest, AddWarnsOfANameHeldAlreadyAndReplaceTakesItsPlace) {
    WriteFile(P("skin.ini"), "new");

    const Outcome again = Tool({"add", P("p.skn"), P("skin.ini")});
    EXPECT_EQ(again.code, 0) << again.err;
    // Only a warning: the status stays 0 and the new entry goes to the end, as number 5. Entries
    // are counted from 1.
    EXPECT_EQ(again.err, "skntool: " + P("p.skn") + ": warning: " + P("skin.ini") +
                             ": the package holds entry 1 \"skin.ini\" already, the same name for "
                             "the player; this one is added after it (--replace replaces it)\n");
    EXPECT_EQ(Names(P("p.skn")), "skin.ini\nmain.B15\nstar*.txt\nbtn.TGF\nskin.ini\n");

    WriteFile(P("skin.ini"), "newer");
    // Two entries are named skin.ini by now, 1 and 5. Replacing takes the first and leaves the
    // other with its old contents.
    const Outcome replace = Tool({"add", "--replace", P("p.skn"), P("skin.ini")});
    EXPECT_EQ(replace.code, 0) << replace.err;
    EXPECT_EQ(replace.err,
              "skntool: " + P("p.skn") + ": " + P("skin.ini") + " replaces entry 1 \"skin.ini\"\n");
    EXPECT_EQ(Names(P("p.skn")), "skin.ini\nmain.B15\nstar*.txt\nbtn.TGF\nskin.ini\n");
    // The added text comes back with two zero bytes after it, 5 + 2 = 7. The length has to be
    // given, as a string made from the bare literal would stop at the first zero byte.
    ASSERT_EQ(Tool({"extract", "-i", "-p", P("p.skn"), "1"}).out, std::string("newer\0\0", 7));
    EXPECT_EQ(Tool({"extract", "-i", "-p", P("p.skn"), "5"}).out, std::string("new\0\0", 5));

    // The player takes names that differ in letter case for one file.
    WriteFile(P("MAIN.b15"), "upper");
    // With -q the "replaces" line seen above is left out, so standard error has to be empty.
    const Outcome cased = Tool({"add", "--replace", "-q", P("p.skn"), P("MAIN.b15")});
    EXPECT_EQ(cased.code, 0) << cased.err;
    EXPECT_EQ(cased.err, "");
    // The entry keeps its old spelling, main.B15, while its bytes now come from MAIN.b15.
    EXPECT_EQ(Names(P("p.skn")), "skin.ini\nmain.B15\nstar*.txt\nbtn.TGF\nskin.ini\n");
    EXPECT_EQ(Tool({"extract", "-i", "-p", P("p.skn"), "2"}).out, std::string("upper\0\0", 7));
}

}  // namespace
