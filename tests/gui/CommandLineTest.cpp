/*
 * Checks how the program reads its command line and how it identifies itself to Qt and the
 * desktop. Fixtures share a base that sets the application identity before their tests. Separate
 * tables then cover removing Qt's own options, parsing the remaining arguments into an action with
 * a file and a text, and the wording of that text. The icon test works on Qt's global theme
 * settings, so it puts them back before it checks anything that could end it early.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QTemporaryDir>
#include <string>

#include "core/Version.h"
#include "gui/ApplicationIdentity.h"
#include "gui/CommandLine.h"
#include "tests/gui/QtValues.h"

namespace {

using Action = skn::CommandLine::Action;

// Every case runs as the program does, with its identity set first.
class Identity : public ::testing::Test {
  protected:
    // GoogleTest runs this once before the first test of each suite, including the suites of
    // derived fixtures. The identity is held in process-wide Qt settings, so once is enough.
    static void SetUpTestSuite() { skn::SetApplicationIdentity(); }
};

struct QtOptionsCase {
    const char* name;
    QStringList arguments;
    // Both lists begin with the program name, which must come through untouched.
    QStringList kept;
};

void PrintTo(const QtOptionsCase& c, std::ostream* os) { *os << c.name; }

// WithParamInterface adds only the parameter. TestWithParam would bring in a second Test base
// beside the one from Identity.
class WithoutQtOptions : public Identity, public ::testing::WithParamInterface<QtOptionsCase> {};

TEST_P(WithoutQtOptions, KeepsOnlyTheProgramsOwn) {
    const QtOptionsCase& c = GetParam();
    EXPECT_EQ(skn::WithoutQtOptions(c.arguments), c.kept);
}

const QString kProgram = QStringLiteral("skineditor");

// The first row drops two arguments, since -platform takes the next one as its value. In the
// second, -reverse is a plain flag and must not swallow --display, which in turn takes :1. With =1
// attached, -reverse no longer matches the flag and stays.
INSTANTIATE_TEST_SUITE_P(Arguments, WithoutQtOptions,
                         ::testing::Values(QtOptionsCase{"PlatformWithItsValue",
                                                         {kProgram, "-platform", "offscreen",
                                                          "a.skn"},
                                                         {kProgram, "a.skn"}},
                                           QtOptionsCase{"TwoDashesAndEquals",
                                                         {kProgram, "--style=fusion", "-reverse",
                                                          "--display", ":1", "a.skn"},
                                                         {kProgram, "a.skn"}},
                                           QtOptionsCase{"OwnOptionsStay",
                                                         {kProgram, "--bogus", "-v", "a", "b"},
                                                         {kProgram, "--bogus", "-v", "a", "b"}},
                                           QtOptionsCase{"NothingAfterTheEndOfOptions",
                                                         {kProgram, "--", "-platform", "x"},
                                                         {kProgram, "--", "-platform", "x"}},
                                           QtOptionsCase{"FlagWithAValueIsNotQts",
                                                         {kProgram, "-reverse=1"},
                                                         {kProgram, "-reverse=1"}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Identity, MatchesTheDesktopEntry) {
    EXPECT_EQ(QGuiApplication::desktopFileName(), QString("io.github.quillfire2.SkinEditor"));
    EXPECT_EQ(QCoreApplication::applicationName(), QString("skineditor"));
    EXPECT_EQ(QCoreApplication::applicationVersion(), QString(skn::kVersion));
    EXPECT_FALSE(QGuiApplication::windowIcon().isNull());
}

struct IconCase {
    const char* name;
    bool themeHasIt;
};

void PrintTo(const IconCase& c, std::ostream* os) { *os << c.name; }

class ProgramIcon : public Identity, public ::testing::WithParamInterface<IconCase> {};

// Builds a small icon theme in a temporary folder, with or without an icon under the program's id,
// and makes it the current theme. The icon must come from the theme when it is there and from the
// program itself otherwise.
TEST_P(ProgramIcon, ComesFromTheThemeElseTheShippedOne) {
    const bool themeHasIt = GetParam().themeHasIt;
    QTemporaryDir dir;
    QDir root(dir.path());
    ASSERT_TRUE(root.mkpath("probe/48x48/apps"));
    QFile index(root.filePath("probe/index.theme"));
    ASSERT_TRUE(index.open(QIODevice::WriteOnly));
    index.write(
        "[Icon Theme]\nName=probe\nDirectories=48x48/apps\n\n"
        "[48x48/apps]\nSize=48\nType=Fixed\n");
    // Closing writes out the buffered text, so the index is complete on disk before Qt reads the
    // theme.
    index.close();
    if (themeHasIt) {
        // Plain red serves as a marker that tells the theme's icon from the shipped one.
        QImage red(48, 48, QImage::Format_ARGB32);
        red.fill(Qt::red);
        ASSERT_TRUE(
            red.save(root.filePath("probe/48x48/apps/io.github.quillfire2.SkinEditor.png")));
    }
    // The old settings are kept because they are global and would otherwise carry over into later
    // tests.
    const QStringList paths = QIcon::themeSearchPaths();
    const QString theme = QIcon::themeName();
    QIcon::setThemeSearchPaths({dir.path()});
    QIcon::setThemeName("probe");
    // A themed icon looks itself up again when the theme changes, so it is read first.
    const QIcon icon = skn::ProgramIcon();
    const bool null = icon.isNull();
    const QString name = icon.name();
    const QImage pixels = icon.pixmap(48, 48).toImage();
    const QList<QSize> sizes = icon.availableSizes();
    // Restored before the first check below, because a failing ASSERT returns at once and would
    // skip it. Everything the checks need has been copied into locals by now.
    QIcon::setThemeSearchPaths(paths);
    QIcon::setThemeName(theme);

    ASSERT_FALSE(null);
    EXPECT_EQ(name, themeHasIt ? QString(skn::kDesktopId) : QString());
    // Works in both directions: red is required when the theme has the icon and ruled out when it
    // does not.
    EXPECT_EQ(pixels.pixelColor(24, 24) == QColor(Qt::red), themeHasIt);
    if (!themeHasIt) {
        EXPECT_TRUE(sizes.contains(QSize(256, 256)));
    }
}

INSTANTIATE_TEST_SUITE_P(Themes, ProgramIcon,
                         ::testing::Values(IconCase{"InTheTheme", true},
                                           IconCase{"NotInTheTheme", false}),
                         [](const auto& info) { return std::string(info.param.name); });

struct ArgumentsCase {
    const char* name;
    QStringList arguments;
    Action action;
    QString file;
    // The Run rows hold -1, the value ReportCommandLine returns when there is nothing to report
    // and the program should go on.
    int status;
};

void PrintTo(const ArgumentsCase& c, std::ostream* os) { *os << c.name; }

class ReadsTheArguments : public Identity, public ::testing::WithParamInterface<ArgumentsCase> {};

// The program name is put in front because the parser expects a full argument list. The text must
// be empty for Run and only for Run, and otherwise end with a line break so that it prints cleanly
// in a terminal.
TEST_P(ReadsTheArguments, AsTheActionTheFileAndTheText) {
    const ArgumentsCase& c = GetParam();
    QStringList arguments = c.arguments;
    arguments.prepend("skineditor");
    const skn::CommandLine line = skn::ParseCommandLine(arguments);
    EXPECT_EQ(line.action, c.action);
    EXPECT_EQ(line.file, c.file);
    EXPECT_EQ(line.text.isEmpty(), c.action == Action::Run);
    if (c.action != Action::Run) {
        EXPECT_TRUE(line.text.endsWith('\n'));
    }
    // Reporting the run case prints nothing; the others are checked below by their text.
    if (c.action == Action::Run) {
        EXPECT_EQ(skn::ReportCommandLine(line), c.status);
    }
}

// The end-of-options mark decides how a leading dash is read: "-- -odd.skn" opens that file, while
// "-odd.skn" alone is misuse. Help wins over a file given beside it, and the file is then left
// empty. Two files are misuse as well, since only one can be opened.
INSTANTIATE_TEST_SUITE_P(
    Lines, ReadsTheArguments,
    ::testing::Values(
        ArgumentsCase{"Nothing", {}, Action::Run, "", -1},
        ArgumentsCase{"APackage", {"a.skn"}, Action::Run, "a.skn", -1},
        ArgumentsCase{"APicture", {"p.TGF"}, Action::Run, "p.TGF", -1},
        ArgumentsCase{
            "ANameWithADashAfterTheEndOfOptions", {"--", "-odd.skn"}, Action::Run, "-odd.skn", -1},
        ArgumentsCase{
            "HelpAfterTheEndOfOptionsIsAFile", {"--", "--help"}, Action::Run, "--help", -1},
        ArgumentsCase{"Help", {"--help"}, Action::ShowHelp, "", 0},
        ArgumentsCase{"ShortHelp", {"-h"}, Action::ShowHelp, "", 0},
        ArgumentsCase{"HelpBesideAFile", {"a.skn", "--help"}, Action::ShowHelp, "", 0},
        ArgumentsCase{"Version", {"--version"}, Action::ShowVersion, "", 0},
        ArgumentsCase{"ShortVersion", {"-v"}, Action::ShowVersion, "", 0},
        ArgumentsCase{"UnknownLongOption", {"--frobnicate"}, Action::Misuse, "", 2},
        ArgumentsCase{"UnknownShortOption", {"-q"}, Action::Misuse, "", 2},
        ArgumentsCase{
            "AFileStartingWithADashWithoutTheEndOfOptions", {"-odd.skn"}, Action::Misuse, "", 2},
        ArgumentsCase{"TwoFiles", {"a.skn", "b.skn"}, Action::Misuse, "", 2}),
    [](const auto& info) { return std::string(info.param.name); });

struct TextCase {
    const char* name;
    QString argument;
    QString start;
    QString holds;
};

void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class CommandLineText : public Identity, public ::testing::WithParamInterface<TextCase> {};

// Each case passes a single argument after the program name. The text is printed on failure
// through toStdString, as a QString cannot be streamed directly.
TEST_P(CommandLineText, StartsAsItShouldAndHoldsItsPart) {
    const TextCase& c = GetParam();
    const skn::CommandLine line = skn::ParseCommandLine({"skineditor", c.argument});
    EXPECT_TRUE(line.text.startsWith(c.start)) << line.text.toStdString();
    EXPECT_TRUE(line.text.contains(c.holds)) << line.text.toStdString();
}

// The version row builds its start from kVersion, so it needs no edit when the version changes.
// The misuse row expects the program name, then the option without its dashes, and the usage line
// somewhere after that.
INSTANTIATE_TEST_SUITE_P(
    Texts, CommandLineText,
    ::testing::Values(
        TextCase{"Help", "--help", "Usage: skineditor [options] [FILE]\n", "--version"},
        TextCase{"Version", "--version", QString("skineditor %1\n").arg(skn::kVersion), ""},
        TextCase{"MisuseNamesTheOptionThenTheUsage", "--frobnicate",
                 "skineditor: Unknown option 'frobnicate'.\n",
                 "Usage: skineditor [options] [FILE]\n"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
