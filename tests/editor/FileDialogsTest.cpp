/*
 * Tests the rules around the file and folder dialogs without opening a window. The pure path and
 * filter helpers run as tables of cases, while the open and save loops run against a scripted
 * dialog system and scripted message boxes. Those two fakes record what they were shown and hand
 * out queued answers, so a test fills the queues, runs one loop and then reads the records. The
 * loops look at the real file system, which is why their fixture creates a temporary folder with
 * known files.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "editor/FileDialogs.h"

namespace skn {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// Replies and requests below refer to these by zero-based index: 0 adds .skn to a saved name, 1
// adds nothing.
const std::vector<FileFilter> kSkinFilter = {{"Quillfire2 Skin Files (*.skn)", {"*.skn"}},
                                             {"All Files (*.*)", {"*.*"}}};

// The defaults describe the common request, with the first filter selected and a single file
// wanted.
FileRequest Request(const std::string& title, const std::vector<FileFilter>& filters,
                    const std::string& folder, std::size_t selected = 0, bool multiple = false) {
    FileRequest request{title, filters, folder, selected};
    request.multiple = multiple;
    return request;
}

// The one path of a confirmed choice, "" for a cancel.
std::string PathOf(const std::optional<FileChoice>& choice) {
    if (!choice) return {};
    // EXPECT is used because ASSERT needs a function returning void; the test therefore runs on
    // after a failure, and the next line must not call front() on an empty list.
    EXPECT_EQ(choice->paths.size(), 1u);
    return choice->paths.empty() ? std::string() : choice->paths.front();
}

// ---- Extension rule -------------------------------------------------------------------------

struct ExtensionCase {
    // Also becomes part of the test's name, so it has to be unique within its table and made of
    // letters and digits.
    const char* name;
    std::string path;
    std::string pattern;
    std::string expected;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const ExtensionCase& c, std::ostream* os) { *os << c.name; }

class ExtensionRule : public ::testing::TestWithParam<ExtensionCase> {};

TEST_P(ExtensionRule, GivesExpectedPath) {
    const ExtensionCase& c = GetParam();
    EXPECT_EQ(ApplyExtensionRule(c.path, c.pattern), c.expected);
}

// With a pattern that has an extension, a bare final dot is dropped before the extension is added,
// so "theme." gives theme.skn. Any other extension stays and gets a second one, as theme.txt gives
// theme.txt.skn, while theme.SKN matches without regard to case and keeps its spelling. Only a dot
// after the last separator counts, so My.Skins does not pass for an extension.
INSTANTIATE_TEST_SUITE_P(
    SkinPattern, ExtensionRule,
    ::testing::Values(
        ExtensionCase{"NoExtension", R"(C:\Skins\theme)", "*.skn", R"(C:\Skins\theme.skn)"},
        ExtensionCase{"FinalDot", R"(C:\Skins\theme.)", "*.skn", R"(C:\Skins\theme.skn)"},
        ExtensionCase{"SameExtension", R"(C:\Skins\theme.skn)", "*.skn", R"(C:\Skins\theme.skn)"},
        ExtensionCase{"SameExtensionOtherCase", R"(C:\Skins\theme.SKN)", "*.skn",
                      R"(C:\Skins\theme.SKN)"},
        ExtensionCase{"OtherExtension", R"(C:\Skins\theme.txt)", "*.skn",
                      R"(C:\Skins\theme.txt.skn)"},
        ExtensionCase{"DotInFolderName", R"(C:\My.Skins\theme)", "*.skn",
                      R"(C:\My.Skins\theme.skn)"},
        ExtensionCase{"PosixNoExtension", "/home/x/theme", "*.skn", "/home/x/theme.skn"},
        ExtensionCase{"PosixDotInFolderName", "/home/x/My.Skins/theme", "*.skn",
                      "/home/x/My.Skins/theme.skn"},
        ExtensionCase{"BlanksAfterDotAreNoExtension", "theme. ", "*.skn", "theme. .skn"},
        ExtensionCase{"PatternSpellingWins", "theme", "*.SKN", "theme.SKN"}),
    [](const auto& info) { return std::string(info.param.name); });

// The pattern *.* adds no extension but still removes one final dot: "theme.." becomes "theme."
// and not "theme".
INSTANTIATE_TEST_SUITE_P(
    AnyPattern, ExtensionRule,
    ::testing::Values(
        ExtensionCase{"NoExtension", R"(C:\Skins\theme)", "*.*", R"(C:\Skins\theme)"},
        ExtensionCase{"FinalDotDropped", R"(C:\Skins\theme.)", "*.*", R"(C:\Skins\theme)"},
        ExtensionCase{"OnlyOneDotDropped", R"(C:\Skins\theme..)", "*.*", R"(C:\Skins\theme.)"},
        ExtensionCase{"Extension", R"(C:\Skins\theme.txt)", "*.*", R"(C:\Skins\theme.txt)"},
        ExtensionCase{"DotInFolderName", R"(C:\My.Skins\theme)", "*.*", R"(C:\My.Skins\theme)"}),
    [](const auto& info) { return std::string(info.param.name); });

// Without a dot in the pattern the path is left alone, so even the final dot of "theme." survives.
INSTANTIATE_TEST_SUITE_P(PatternWithoutDot, ExtensionRule,
                         ::testing::Values(ExtensionCase{"Unchanged", "theme.", "*", "theme."},
                                           ExtensionCase{"EmptyPatternUnchanged", "theme", "",
                                                         "theme"}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Initial folder -------------------------------------------------------------------------

struct FolderCase {
    const char* name;
    PathStyle style;
    std::string folder;
    std::string expected;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const FolderCase& c, std::ostream* os) { *os << c.name; }

class InitialFolder : public ::testing::TestWithParam<FolderCase> {};

TEST_P(InitialFolder, EndsWithOneSeparator) {
    const FolderCase& c = GetParam();
    EXPECT_EQ(InitialFolderFor(c.folder, c.style), c.expected);
}

// A separator is added only when the folder does not already end with one, so roots are not
// doubled and an empty folder becomes the separator itself. In the Windows style only the
// backslash counts, which is why C:/Tools/ still gets one.
INSTANTIATE_TEST_SUITE_P(
    Cases, InitialFolder,
    ::testing::Values(
        FolderCase{"WindowsRoot", PathStyle::Windows, R"(C:\)", R"(C:\)"},
        FolderCase{"WindowsFolder", PathStyle::Windows, R"(C:\Tools)", R"(C:\Tools\)"},
        FolderCase{"WindowsEmpty", PathStyle::Windows, "", R"(\)"},
        FolderCase{"WindowsSlashIsOrdinary", PathStyle::Windows, "C:/Tools/", R"(C:/Tools/\)"},
        FolderCase{"PosixRoot", PathStyle::Posix, "/", "/"},
        FolderCase{"PosixFolder", PathStyle::Posix, "/opt/tools", "/opt/tools/"},
        FolderCase{"PosixEnded", PathStyle::Posix, "/opt/tools/", "/opt/tools/"},
        FolderCase{"PosixEmpty", PathStyle::Posix, "", "/"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Scripted dialogs -----------------------------------------------------------------------

struct Reply {
    // A default reply is a cancel; file and filter matter only when this is true.
    bool confirm = false;
    std::string file;
    std::size_t filter = 0;
};

enum class Kind { Open, Save };

// Answers each file dialog from a script and records the request that it was given.
class ScriptedDialogs : public SystemDialogs {
  public:
    // Used up from the front, one reply for each dialog shown.
    std::deque<Reply> replies;
    // The paths that the confirmed replies to dialogs for several files give, in order.
    std::deque<std::vector<std::string>> files;
    std::vector<FileRequest> shown;
    std::vector<Kind> kinds;
    // What BrowseFolder returns on every call; left empty, it stands for a cancelled browser.
    std::string folder;
    std::vector<std::string> folderTitles;

    std::optional<FileChoice> OpenFile(const FileRequest& request) override {
        return Answer(Kind::Open, request);
    }
    std::optional<FileChoice> SaveFile(const FileRequest& request) override {
        return Answer(Kind::Save, request);
    }
    std::string BrowseFolder(const std::string& title) override {
        folderTitles.push_back(title);
        return folder;
    }

  private:
    // Shared by both kinds of dialog. The request is recorded before a reply is looked up, so
    // cancelled dialogs also appear in shown and kinds, which stay the same length.
    std::optional<FileChoice> Answer(Kind kind, const FileRequest& request) {
        shown.push_back(request);
        kinds.push_back(kind);
        // A script that has run out cancels, which ends a loop that keeps asking; tests that only
        // need a cancel leave the queue empty.
        if (replies.empty()) return std::nullopt;
        const Reply reply = replies.front();
        replies.pop_front();
        if (!reply.confirm) return std::nullopt;
        FileChoice choice{{reply.file}, reply.filter};
        // For a request for several files, the next list replaces the single path of the reply
        // while the reply's filter stays. Once the lists are used up, the single path is returned.
        if (request.multiple && !files.empty()) {
            choice.paths = files.front();
            files.pop_front();
        }
        return choice;
    }
};

// One recorded message box, with the arguments exactly as they were passed.
struct Shown {
    std::string text;
    MessageIcon icon;
    MessageButtons buttons;
    std::string title;
};

// Plays the user's part in message boxes: it records each box and answers from a queue.
class ScriptedBoxes : public MessageBoxes {
  public:
    std::deque<MessageAnswer> answers;
    std::vector<Shown> shown;

    MessageAnswer ShowMessage(const std::string& text, MessageIcon icon, MessageButtons buttons,
                              const std::string& title) override {
        shown.push_back({text, icon, buttons, title});
        // Without a scripted answer a question gets No, so an unexpected replace question is never
        // taken as consent and shows up as a changed result.
        if (answers.empty())
            return buttons == MessageButtons::YesNo ? MessageAnswer::No : MessageAnswer::Ok;
        const MessageAnswer answer = answers.front();
        answers.pop_front();
        return answer;
    }
};

// A folder holding theme.skn, notes.txt and .hidden.skn.
class DialogLoop : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp overwrites the XXXXXX in place, so the string must be writable and cannot be a
        // literal.
        std::string pattern = (fs::temp_directory_path() / "skn-dialogs-XXXXXX").string();
        root_ = ::mkdtemp(pattern.data());
        for (const char* name : {"theme.skn", "notes.txt", ".hidden.skn"}) {
            std::ofstream(root_ / name) << "x";
        }
    }
    void TearDown() override {
        // The overload with an error code keeps a failed removal from throwing out of TearDown.
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    std::string Path(const std::string& name) const { return (root_ / name).string(); }
    std::string Folder() const { return root_.string(); }

    // GoogleTest builds a new fixture object for each test, so queues and records start empty and
    // nothing carries over.
    ScriptedDialogs system_;
    ScriptedBoxes boxes_;
    fs::path root_;
};

// Repeats the exact wording, path first, because the tests compare the whole message.
std::string NotFoundText(const std::string& path) {
    return path + "\nFile not found.\nPlease verify the correct file name was given.";
}

std::string ReplaceText(const std::string& path) {
    return path + " already exists\nDo you want to replace it?";
}

TEST_F(DialogLoop, OpenReturnsExistingFile) {
    system_.replies = {{true, Path("theme.skn"), 0}};
    EXPECT_EQ(PathOf(ShowOpenDialog(system_, boxes_, Request("Open", kSkinFilter, Folder()))),
              Path("theme.skn"));
    ASSERT_EQ(system_.shown.size(), 1u);
    EXPECT_EQ(system_.kinds[0], Kind::Open);
    // The folder was given without a trailing separator; the dialog receives it with one.
    EXPECT_EQ(system_.shown[0], Request("Open", kSkinFilter, Folder() + "/"));
    EXPECT_TRUE(boxes_.shown.empty());
}

TEST_F(DialogLoop, OpenMissingFileWarnsAndShowsDialogAgain) {
    // The second reply cancels, since a missing file would otherwise keep the loop asking.
    system_.replies = {{true, Path("missing.skn"), 1}, {false, "", 0}};
    EXPECT_EQ(ShowOpenDialog(system_, boxes_, Request("Pick a skin", kSkinFilter, Folder())),
              std::nullopt);

    ASSERT_EQ(boxes_.shown.size(), 1u);
    EXPECT_EQ(boxes_.shown[0].text, NotFoundText(Path("missing.skn")));
    EXPECT_EQ(boxes_.shown[0].icon, MessageIcon::Exclamation);
    EXPECT_EQ(boxes_.shown[0].buttons, MessageButtons::Ok);
    // The box has its own fixed title: the dialog was called "Pick a skin", yet the warning says
    // "Open".
    EXPECT_EQ(boxes_.shown[0].title, "Open");

    ASSERT_EQ(system_.shown.size(), 2u);
    // The filter chosen in the first reply, 1, replaces the requested 0 when the dialog returns.
    EXPECT_EQ(system_.shown[1], Request("Pick a skin", kSkinFilter, Folder() + "/", 1))
        << "the same dialog with the filter selected last";
}

TEST_F(DialogLoop, OpenFilesReturnsEveryChosenFileAndAsksAgainForAMissingOne) {
    const std::vector<std::string> chosen{Path("theme.skn"), Path("notes.txt")};
    system_.replies = {{true, Path("theme.skn"), 1}, {true, Path("theme.skn"), 1}};
    // In the first list theme.skn exists but gone.png does not. One missing file rejects the whole
    // selection, and the second list is accepted in full.
    system_.files = {{Path("theme.skn"), Path("gone.png")}, chosen};
    const FileRequest request = Request("Import Picture", kSkinFilter, Folder(), 0, true);
    EXPECT_EQ(ShowOpenDialog(system_, boxes_, request), (FileChoice{chosen, 1}));
    // The warning names only the missing file, not the valid one chosen with it.
    ASSERT_EQ(boxes_.shown.size(), 1u);
    EXPECT_EQ(boxes_.shown[0].text, NotFoundText(Path("gone.png")));
    ASSERT_EQ(system_.shown.size(), 2u);
    EXPECT_TRUE(system_.shown[0].multiple);
    EXPECT_EQ(system_.shown[1].selectedFilter, 1u);

    // A cancelled dialog for several files gives no choice at all, not a choice with an empty
    // list.
    system_.replies = {{false, "", 0}};
    EXPECT_EQ(ShowOpenDialog(system_, boxes_, request), std::nullopt);
}

// A name starting with a dot is a file like any other on this system.
TEST_F(DialogLoop, OpenAcceptsADotFile) {
    system_.replies = {{true, Path(".hidden.skn"), 0}};
    EXPECT_EQ(PathOf(ShowOpenDialog(system_, boxes_, Request("Open", kSkinFilter, Folder()))),
              Path(".hidden.skn"));
    EXPECT_TRUE(boxes_.shown.empty());
}

TEST_F(DialogLoop, OpenCancelReturnsNothing) {
    EXPECT_EQ(ShowOpenDialog(system_, boxes_, Request("Open", kSkinFilter, Folder())),
              std::nullopt);
    EXPECT_EQ(system_.shown.size(), 1u);
    EXPECT_TRUE(boxes_.shown.empty());
}

TEST_F(DialogLoop, OpenReturnsSelectedFilter) {
    system_.replies = {{true, Path("notes.txt"), 1}};
    // Filter 1 travels from the reply into the result, although the request had started with 0.
    EXPECT_EQ(ShowOpenDialog(system_, boxes_, Request("Open", kSkinFilter, Folder())),
              (FileChoice{{Path("notes.txt")}, 1}));
}

TEST_F(DialogLoop, SaveNewFileReturnsPathWithExtension) {
    // "fresh" gets .skn from filter 0; no such file exists, so no replace question follows.
    system_.replies = {{true, Path("fresh"), 0}};
    EXPECT_EQ(PathOf(ShowSaveDialog(system_, boxes_, Request("Save As", kSkinFilter, Folder()))),
              Path("fresh.skn"));
    EXPECT_EQ(system_.kinds[0], Kind::Save);
    EXPECT_TRUE(boxes_.shown.empty());
}

TEST_F(DialogLoop, SaveAsksAboutPathAfterExtensionRule) {
    // The folder holds theme.skn but no file called theme, so a question can only arise if the
    // extension is added before the check for an existing file.
    system_.replies = {{true, Path("theme"), 0}};
    boxes_.answers = {MessageAnswer::Yes};
    EXPECT_EQ(PathOf(ShowSaveDialog(system_, boxes_, Request("Save", kSkinFilter, Folder()))),
              Path("theme.skn"));
    ASSERT_EQ(boxes_.shown.size(), 1u);
    EXPECT_EQ(boxes_.shown[0].text, ReplaceText(Path("theme.skn")));
    EXPECT_EQ(boxes_.shown[0].icon, MessageIcon::Exclamation);
    EXPECT_EQ(boxes_.shown[0].buttons, MessageButtons::YesNo);
    // The title is fixed here too: the request said "Save", the question says "Save As".
    EXPECT_EQ(boxes_.shown[0].title, "Save As");
}

TEST_F(DialogLoop, SaveNoShowsDialogAgainAndCancelGivesNothing) {
    system_.replies = {{true, Path("theme.skn"), 0}, {false, "", 0}};
    boxes_.answers = {MessageAnswer::No};
    EXPECT_EQ(ShowSaveDialog(system_, boxes_, Request("Save As", kSkinFilter, Folder())),
              std::nullopt);
    ASSERT_EQ(system_.shown.size(), 2u);
    // Declining the replacement starts over from the original request, with the separator added to
    // the folder.
    EXPECT_EQ(system_.shown[1], Request("Save As", kSkinFilter, Folder() + "/"))
        << "the same dialog again, the refused name not offered";
    EXPECT_EQ(boxes_.shown.size(), 1u);
}

TEST_F(DialogLoop, SaveNoThenOtherNameReturnsIt) {
    // The second reply uses filter 1, so notes.txt keeps its name; under filter 0 it would become
    // notes.txt.skn. That file exists as well, hence the second question and its Yes.
    system_.replies = {{true, Path("theme.skn"), 0}, {true, Path("notes.txt"), 1}};
    boxes_.answers = {MessageAnswer::No, MessageAnswer::Yes};
    EXPECT_EQ(ShowSaveDialog(system_, boxes_, Request("Save As", kSkinFilter, Folder())),
              (FileChoice{{Path("notes.txt")}, 1}));
    ASSERT_EQ(boxes_.shown.size(), 2u);
    EXPECT_EQ(boxes_.shown[1].text, ReplaceText(Path("notes.txt")));
}

TEST_F(DialogLoop, SaveOverADotFileAsksFirst) {
    // The name already ends in .skn, so the extension rule leaves it as it is and the existing
    // file is found.
    system_.replies = {{true, Path(".hidden.skn"), 0}};
    boxes_.answers = {MessageAnswer::Yes};
    EXPECT_EQ(PathOf(ShowSaveDialog(system_, boxes_, Request("Save As", kSkinFilter, Folder()))),
              Path(".hidden.skn"));
    ASSERT_EQ(boxes_.shown.size(), 1u);
    EXPECT_EQ(boxes_.shown[0].text, ReplaceText(Path(".hidden.skn")));
}

TEST_F(DialogLoop, SaveUsesPatternOfSelectedFilter) {
    // Filter 1 is *.*, so the final dot goes and no extension is added.
    system_.replies = {{true, Path("fresh."), 1}};
    EXPECT_EQ(ShowSaveDialog(system_, boxes_, Request("Save As", kSkinFilter, Folder())),
              (FileChoice{{Path("fresh")}, 1}));
}

TEST_F(DialogLoop, SaveStartsWithTheFilterAskedFor) {
    // No reply is queued, so the dialog is cancelled at once and only the recorded request
    // matters.
    EXPECT_EQ(ShowSaveDialog(system_, boxes_, Request("Save As", kSkinFilter, Folder(), 1)),
              std::nullopt);
    EXPECT_EQ(system_.shown[0].selectedFilter, 1u);
}

TEST_F(DialogLoop, SaveWithoutFiltersReturnsPathAsChosen) {
    system_.replies = {{true, Path("theme.skn"), 0}};
    EXPECT_EQ(PathOf(ShowSaveDialog(system_, boxes_, Request("Save As", {}, Folder()))),
              Path("theme.skn"));
    // theme.skn exists in the fixture folder, so the empty record shows that a request without
    // filters skips the replace question along with the extension rule.
    EXPECT_TRUE(boxes_.shown.empty());
}

TEST_F(DialogLoop, SaveWithFilterBeyondTheListKeepsNameButStillAsks) {
    // Index 9 lies past the two filters, so there is no pattern to apply. Unlike a request with no
    // filters, the check for an existing file still takes place.
    system_.replies = {{true, Path("theme.skn"), 9}};
    boxes_.answers = {MessageAnswer::Yes};
    EXPECT_EQ(PathOf(ShowSaveDialog(system_, boxes_, Request("Save As", kSkinFilter, Folder()))),
              Path("theme.skn"));
    EXPECT_EQ(boxes_.shown.size(), 1u);
}

TEST_F(DialogLoop, SaveWithAFilterOfSeveralPatternsTakesTheFirst) {
    system_.replies = {{true, Path("fresh"), 0}};
    // A saved name can take only one extension, so the order of patterns within a filter matters:
    // *.png comes first and "fresh" becomes fresh.png.
    const std::vector<FileFilter> images = {{"Images", {"*.png", "*.gif"}}};
    EXPECT_EQ(PathOf(ShowSaveDialog(system_, boxes_, Request("Save As", images, Folder()))),
              Path("fresh.png"));
}

TEST_F(DialogLoop, LongPathComesBackWhole) {
    for (const std::size_t length : {std::size_t{254}, std::size_t{400}}) {
        // The prefix has 9 characters and the ending 4, so length - 13 letters fill the rest: 241
        // of them for 254.
        const std::string path = "/nowhere/" + std::string(length - 13, 'a') + ".txt";
        ASSERT_EQ(path.size(), length);
        system_.replies = {{true, path, 1}};
        // No answer is queued, so a replace question would be answered No and the path would not
        // come back.
        EXPECT_EQ(
            PathOf(ShowSaveDialog(system_, boxes_, Request("Save As", kSkinFilter, Folder()))),
            path);
    }
}

TEST_F(DialogLoop, EmptyInitialFolderBecomesSeparator) {
    ShowOpenDialog(system_, boxes_, Request("Open", kSkinFilter, ""));
    // An empty folder is sent on as the root, by the same rule as the PosixEmpty case above.
    EXPECT_EQ(system_.shown[0].initialFolder, "/");
}

// ---- Folder browser -------------------------------------------------------------------------

struct BrowseCase {
    const char* name;
    PathStyle style;
    std::string chosen;
    std::string expected;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const BrowseCase& c, std::ostream* os) { *os << c.name; }

class BrowseFolder : public ::testing::TestWithParam<BrowseCase> {};

// Runs the browser helper on a scripted folder and checks that the title is passed on unchanged,
// in a single call.
TEST_P(BrowseFolder, RootKeepsSeparatorOthersLoseIt) {
    const BrowseCase& c = GetParam();
    ScriptedDialogs system;
    system.folder = c.chosen;
    EXPECT_EQ(BrowseForFolder(system, "Browser for Folder", c.style), c.expected);
    ASSERT_EQ(system.folderTitles.size(), 1u);
    EXPECT_EQ(system.folderTitles[0], "Browser for Folder");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BrowseFolder,
    ::testing::Values(BrowseCase{"Cancel", PathStyle::Posix, "", ""},
                      BrowseCase{"PosixRoot", PathStyle::Posix, "/", "/"},
                      BrowseCase{"PosixFolder", PathStyle::Posix, "/home/x", "/home/x"},
                      BrowseCase{"PosixTrailing", PathStyle::Posix, "/home/x/", "/home/x"},
                      BrowseCase{"WindowsRoot", PathStyle::Windows, R"(C:\)", R"(C:\)"},
                      BrowseCase{"WindowsFolder", PathStyle::Windows, R"(C:\Skins\)",
                                 R"(C:\Skins)"}),
    [](const auto& info) { return std::string(info.param.name); });

struct TokenCase {
    const char* name;
    std::string text;
    std::string delimiter;
    // Fields are counted from 1, so 0 lies below the first field.
    std::int32_t n;
    std::string expected;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const TokenCase& c, std::ostream* os) { *os << c.name; }

class FilterToken : public ::testing::TestWithParam<TokenCase> {};

TEST_P(FilterToken, ReturnsNthField) {
    const TokenCase& c = GetParam();
    EXPECT_EQ(GetFilterToken(c.text, c.delimiter, c.n), c.expected);
}

// The s suffix keeps the embedded NULs by taking the literal's full length; built from a plain
// character pointer, the string would end after the first description.
const std::string kSaveFilter = "Quillfire2 Skin Files (*.skn)\0*.skn\0All Files (*.*)\0*.*\0"s;

// Neighbouring delimiters enclose an empty field that still counts, so in "a||b" field 2 is empty
// and field 3 is b. Field numbers out of range and an empty delimiter give an empty string, not an
// error, so a caller cannot tell a missing field from an empty one. The filter string ends with a
// NUL, so its field 5 is the empty one after the last pattern.
INSTANTIATE_TEST_SUITE_P(
    Cases, FilterToken,
    ::testing::Values(
        TokenCase{"Middle", "a|b|c", "|", 2, "b"}, TokenCase{"Last", "a|b|c", "|", 3, "c"},
        TokenCase{"BeyondCount", "a|b|c", "|", 4, ""},
        TokenCase{"AfterTrailingDelimiter", "a|b|", "|", 3, ""},
        TokenCase{"BeyondTrailingDelimiter", "a|b|", "|", 4, ""},
        TokenCase{"BetweenTwoDelimiters", "a||b", "|", 2, ""},
        TokenCase{"AfterEmptyField", "a||b", "|", 3, "b"},
        TokenCase{"NoDelimiterFirst", "abc", "|", 1, "abc"},
        TokenCase{"NoDelimiterSecond", "abc", "|", 2, ""}, TokenCase{"EmptyFirst", "", "|", 1, ""},
        TokenCase{"EmptyLater", "", "|", 7, ""}, TokenCase{"BlanksKept", " a | b ", "|", 2, " b "},
        TokenCase{"NulFirstPattern", kSaveFilter, "\0"s, 2, "*.skn"},
        TokenCase{"NulSecondDescription", kSaveFilter, "\0"s, 3, "All Files (*.*)"},
        TokenCase{"NulSecondPattern", kSaveFilter, "\0"s, 4, "*.*"},
        TokenCase{"NulAfterFinal", kSaveFilter, "\0"s, 5, ""},
        TokenCase{"NulBeyond", kSaveFilter, "\0"s, 6, ""}, TokenCase{"BelowOne", "a|b", "|", 0, ""},
        TokenCase{"EmptyDelimiter", "a|b", "", 1, ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace skn
