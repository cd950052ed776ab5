/*
 * Runs the "check" command on small packages built in a temporary directory and pins its exit
 * code, standard output and error output. The fixture writes a package, passes its path to the
 * command inside the test process and captures both streams as strings. Findings go to the output
 * as text lines or one JSON document, and code 1 needs an error among them. A package that cannot
 * be loaded also gives 1, but with its message on the error stream, and wrong usage gives 2.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli/Cli.h"
#include "tests/support/PackageBuilder.h"
#include "tests/support/PictureBytes.h"

namespace {

using skn::test::Bytes;
using skn::test::PackageBuilder;

struct Outcome {
    int code;
    std::string out;
    std::string err;
};

class CheckCommandTest : public ::testing::Test {
  protected:
    Outcome Tool(const std::vector<std::string>& args) const {
        std::ostringstream out;
        std::ostringstream err;
        const int code = skn::cli::Run(skn::cli::BuiltinCommands(), args, out, err);
        return {code, out.str(), err.str()};
    }

    // EXPECT_TRUE does not stop the test, so the path comes back even when the write failed.
    std::string Write(const std::string& name, const PackageBuilder& builder) const {
        const std::string path = dir_.File(name);
        EXPECT_TRUE(skn::test::WriteFile(path, builder.Build()));
        return path;
    }

    // A missing picture with a near name, a reference in the wrong case, an unused picture.
    std::string Flawed() const {
        return Write("flawed.skn",
                     PackageBuilder()
                         .Add("skin.ini", Bytes("[Skin]\r\nBack=bg2.b15\r\nLogo=Logo.TGF\r\n"))
                         .Add("bg.b15", skn::test::B15(1, 1, {0}))
                         .Add("logo.tgf", skn::test::Tgf(1, 1).Run(0, {0}).bytes())
                         .Add("spare.b15", skn::test::B15(1, 1, {0})));
    }

    // GoogleTest builds a new fixture for each test, so no test sees another's packages.
    skn::test::TempDir dir_;
};

TEST_F(CheckCommandTest, PrintsOneCompilerStyleLinePerFinding) {
    const std::string path = Flawed();

    const Outcome outcome = Tool({"check", path});

    EXPECT_EQ(outcome.code, 1);
    EXPECT_EQ(outcome.err, "");
    // The whole output is compared, so the order of findings counts too. logo.tgf has no "not
    // referenced" line, as the reference in the wrong case still counts as a use; bg.b15 has one,
    // as being suggested for "bg2.b15" does not.
    EXPECT_EQ(outcome.out,
              path +
                  ": skin.ini:2: error: no entry named \"bg2.b15\" (did you mean \"bg.b15\"?)\n" +
                  path +
                  ": skin.ini:3: warning: \"Logo.TGF\" matches an entry only when letter case is "
                  "ignored (did you mean \"logo.tgf\"?)\n" +
                  path + ": bg.b15: warning: not referenced by any text\n" + path +
                  ": spare.b15: warning: not referenced by any text\n");
}

TEST_F(CheckCommandTest, PrintsTheFindingsAsOneJsonDocumentOnOneLine) {
    const std::string path = Flawed();

    const Outcome outcome = Tool({"check", "--json", path});

    EXPECT_EQ(outcome.code, 1);
    EXPECT_EQ(outcome.err, "");
    // The suggestion has a field of its own here instead of the text form's "did you mean", and a
    // finding about a whole entry has a null line.
    EXPECT_EQ(outcome.out,
              "{\"findings\":["
              "{\"severity\":\"error\",\"entry\":1,\"name\":\"skin.ini\",\"line\":2,"
              "\"message\":\"no entry named \\\"bg2.b15\\\"\",\"suggestion\":\"bg.b15\"},"
              "{\"severity\":\"warning\",\"entry\":1,\"name\":\"skin.ini\",\"line\":3,"
              "\"message\":\"\\\"Logo.TGF\\\" matches an entry only when letter case is "
              "ignored\",\"suggestion\":\"logo.tgf\"},"
              "{\"severity\":\"warning\",\"entry\":2,\"name\":\"bg.b15\",\"line\":null,"
              "\"message\":\"not referenced by any text\",\"suggestion\":null},"
              "{\"severity\":\"warning\",\"entry\":4,\"name\":\"spare.b15\",\"line\":"
              "null,\"message\":\"not referenced by any text\",\"suggestion\":null}"
              "]}\n");
}

TEST_F(CheckCommandTest, JsonEscapesNamesAndShowsTheirCharacterView) {
    // Two entries of one name holding a quote, a backslash, a tab and a control character,
    // and a picture whose name is a double-byte character.
    const std::string odd = "q\"\\\t\x01.dat";
    // The bytes C4 E3 are one character in GBK, which the JSON must show as its UTF-8 form, E4 BD
    // A0.
    const std::string path = Write("odd.skn", PackageBuilder()
                                                  .Add(odd, Bytes("1"))
                                                  .Add(odd, Bytes("2"))
                                                  .Add("\xC4\xE3.b15", skn::test::B15(0, 0, {})));

    const Outcome outcome = Tool({"check", "--json", path});

    EXPECT_EQ(outcome.code, 1);
    // Of the two equal names only the later entry is reported, pointing back to entry 1. The .dat
    // entries get no "not referenced" warning, while the 0 x 0 picture gets two findings.
    EXPECT_EQ(outcome.out,
              "{\"findings\":["
              "{\"severity\":\"error\",\"entry\":2,\"name\":\"q\\\"\\\\\\t\\u0001.dat\","
              "\"line\":null,\"message\":\"same name as entry 1\",\"suggestion\":null},"
              "{\"severity\":\"warning\",\"entry\":3,\"name\":\"\xE4\xBD\xA0.b15\","
              "\"line\":null,\"message\":\"the picture is 0 x 0 pixels, so it shows nothing\","
              "\"suggestion\":null},"
              "{\"severity\":\"warning\",\"entry\":3,\"name\":\"\xE4\xBD\xA0.b15\","
              "\"line\":null,\"message\":\"not referenced by any text\",\"suggestion\":null}"
              "]}\n");
}

TEST_F(CheckCommandTest, WarningsAloneExitZero) {
    const std::string path = Write(
        "warn.skn", PackageBuilder().Add("alone.tgf", skn::test::Tgf(1, 1).Run(0, {0}).bytes()));

    const Outcome text = Tool({"check", path});
    EXPECT_EQ(text.code, 0);
    EXPECT_EQ(text.out, path + ": alone.tgf: warning: not referenced by any text\n");
    EXPECT_EQ(Tool({"check", "--json", path}).code, 0);
}

TEST_F(CheckCommandTest, CleanPackagePrintsNothingOrNoFindings) {
    const std::string path =
        Write("clean.skn", PackageBuilder()
                               .Add("skin.ini", Bytes("[Skin]\r\nBack=bg.b15\r\n"))
                               .Add("bg.b15", skn::test::B15(1, 1, {0})));

    const Outcome text = Tool({"check", path});
    EXPECT_EQ(text.code, 0);
    EXPECT_EQ(text.out, "");
    EXPECT_EQ(text.err, "");
    // With nothing found the text form is silent, but the JSON form still prints a complete
    // document, so a program reading it can always parse the output.
    const Outcome json = Tool({"check", "--json", path});
    EXPECT_EQ(json.code, 0);
    EXPECT_EQ(json.out, "{\"findings\":[]}\n");
}

TEST_F(CheckCommandTest, PackageThatDoesNotLoadFailsWithItsName) {
    // File() only gives the path here; nothing is written to it, so loading must fail.
    const std::string path = dir_.File("missing.skn");

    const Outcome outcome = Tool({"check", "--json", path});

    EXPECT_EQ(outcome.code, 1);
    EXPECT_EQ(outcome.out, "");
    // rfind with position 0 matches only at the start, which pins the prefix and leaves the
    // wording of the reason open.
    EXPECT_EQ(outcome.err.rfind("skntool: " + path + ": ", 0), 0u) << outcome.err;
}

TEST_F(CheckCommandTest, WrongUsageExitsTwoWithTheUsage) {
    const std::string path = Flawed();
    // The first element spells out its type because bare braces alone would not let the list's
    // type be deduced. The cases are no package, an unknown option, two packages and a value given
    // to a plain flag. Where a package is named it is a real one that would exit with 1, so a 2
    // shows that the arguments were refused.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"check"},
                                                 {"check", "--xml", path},
                                                 {"check", path, path},
                                                 {"check", "--json=yes", path}}) {
        const Outcome outcome = Tool(args);
        EXPECT_EQ(outcome.code, 2) << args.size();
        EXPECT_EQ(outcome.out, "");
        EXPECT_NE(outcome.err.find("skntool check [--json] PACKAGE"), std::string::npos)
            << outcome.err;
    }
}

}  // namespace
