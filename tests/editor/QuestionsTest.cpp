/*
 * Checks the questions the editor puts to its user and the way it picks files, without showing a
 * window. Each test queues answers or paths in a FakePrompt, calls the question or chooser, then
 * reads back what the fake recorded: message boxes, typed questions and dialogs. The queues must
 * be filled before the call, because the call takes its answer from them. The chooser tests also
 * pass a DialogFolders, whose remembered folder links one call to the next.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <deque>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "core/FileSystem.h"
#include "editor/DialogFolders.h"
#include "editor/Prompt.h"
#include "tests/support/FakePrompt.h"

namespace skn {
namespace {

using test::FakePrompt;

// Each typed question asks its box in the editor's words; the rows give the answers and the
// choice each must become, the close box (no answer queued) among them.
struct QuestionCase {
    std::string name;
    std::deque<MessageAnswer> answers;
    // A word lets one row type serve questions whose answers are different enums.
    std::string expected;  // the typed answer, as a word
};

// Has to stay in the namespace of the row type, where GoogleTest looks it up to print the case
// name.
void PrintTo(const QuestionCase& row, std::ostream* out) { *out << row.name; }

// Cancel leaves the switch for the final return, so the function returns on every path. Leaving
// out a default lets a compiler warn when an enumerator is added and not handled.
std::string Word(SaveChoice choice) {
    switch (choice) {
        case SaveChoice::Save:
            return "Save";
        case SaveChoice::Discard:
            return "Discard";
        case SaveChoice::Cancel:
            break;
    }
    return "Cancel";
}

// The overload is picked by the type of the question's answer, so the word also shows which enum
// came back: a No reads Discard for SaveChoice, Skip for ReplaceChoice and Keep for UpdateChoice.
std::string Word(ReplaceChoice choice) {
    switch (choice) {
        case ReplaceChoice::Replace:
            return "Replace";
        case ReplaceChoice::Skip:
            return "Skip";
        case ReplaceChoice::Cancel:
            break;
    }
    return "Cancel";
}

std::string Word(UpdateChoice choice) {
    switch (choice) {
        case UpdateChoice::Update:
            return "Update";
        case UpdateChoice::Keep:
            return "Keep";
        case UpdateChoice::Cancel:
            break;
    }
    return "Cancel";
}

class SaveChangesQuestion : public testing::TestWithParam<QuestionCase> {};

// Checks the answer, the wording and the recorded question of one call. The file name passed in
// must turn up both inside the text and as the subject of the record.
TEST_P(SaveChangesQuestion, AsksYesNoCancelAndAnswersTyped) {
    FakePrompt prompt;
    prompt.answers = GetParam().answers;
    EXPECT_EQ(Word(prompt.AskSaveChanges("skin.skn")), GetParam().expected);
    // ASSERT rather than EXPECT, because the lines below index element 0 and must not run on an
    // empty list. Exactly one also shows that the question was not asked twice.
    ASSERT_EQ(prompt.messages.size(), 1u);
    EXPECT_EQ(prompt.messages[0].text,
              "The content in skin.skn has changed.\nDo you want to save the changes?");
    EXPECT_EQ(prompt.messages[0].icon, MessageIcon::Exclamation);
    EXPECT_EQ(prompt.messages[0].buttons, MessageButtons::YesNoCancel);
    EXPECT_EQ(prompt.messages[0].title, "");
    ASSERT_EQ(prompt.questions.size(), 1u);
    EXPECT_EQ(prompt.questions[0].kind, FakePrompt::QuestionKind::SaveChanges);
    EXPECT_EQ(prompt.questions[0].subject, "skin.skn");
}

// The last row queues nothing, which the fake treats as closing the box, and that has to end as
// Cancel so that closing never counts as Discard.
INSTANTIATE_TEST_SUITE_P(Answers, SaveChangesQuestion,
                         testing::Values(QuestionCase{"Yes", {MessageAnswer::Yes}, "Save"},
                                         QuestionCase{"No", {MessageAnswer::No}, "Discard"},
                                         QuestionCase{"Cancel", {MessageAnswer::Cancel}, "Cancel"},
                                         QuestionCase{"CloseBox", {}, "Cancel"}),
                         [](const auto& info) { return info.param.name; });

class ReplaceExistingQuestion : public testing::TestWithParam<QuestionCase> {};

// The count and the folder are both part of the wording: 3 and /out become "3 of the selected
// entries already exist in /out."
TEST_P(ReplaceExistingQuestion, AsksYesNoCancelAndAnswersTyped) {
    FakePrompt prompt;
    prompt.answers = GetParam().answers;
    EXPECT_EQ(Word(prompt.AskReplaceExisting(3, "/out")), GetParam().expected);
    ASSERT_EQ(prompt.messages.size(), 1u);
    EXPECT_EQ(prompt.messages[0].text,
              "3 of the selected entries already exist in /out.\nDo you want to replace them?");
    EXPECT_EQ(prompt.messages[0].buttons, MessageButtons::YesNoCancel);
}

// No means Skip here, which is a different outcome from Cancel, so the two need separate rows.
INSTANTIATE_TEST_SUITE_P(Answers, ReplaceExistingQuestion,
                         testing::Values(QuestionCase{"Yes", {MessageAnswer::Yes}, "Replace"},
                                         QuestionCase{"No", {MessageAnswer::No}, "Skip"},
                                         QuestionCase{"Cancel", {MessageAnswer::Cancel}, "Cancel"},
                                         QuestionCase{"CloseBox", {}, "Cancel"}),
                         [](const auto& info) { return info.param.name; });

// The other Yes/No/Cancel questions: each row a question, the answer given and the choice.
enum class ThreeWay { ReplaceEntry, SaveText, TakeBackBeforeClosing };

// The row names the question as an enum value, since the three calls return different types and
// cannot share one function pointer.
struct ThreeWayCase {
    std::string name;
    ThreeWay question = ThreeWay::ReplaceEntry;
    std::deque<MessageAnswer> answers;
    std::string expected;
};

void PrintTo(const ThreeWayCase& row, std::ostream* out) { *out << row.name; }

class ThreeWayQuestion : public testing::TestWithParam<ThreeWayCase> {};

// The switch makes the call and also sets the text and kind that belong to it; the checks after it
// are shared. A new question needs its enumerator, its case here and its rows in the table.
TEST_P(ThreeWayQuestion, AsksYesNoCancelInItsWordsAndAnswersTyped) {
    const ThreeWayCase& row = GetParam();
    FakePrompt prompt;
    prompt.answers = row.answers;
    std::string answer;
    std::string text;
    // Value-initialised so that it is never read unset; each case then overwrites it before the
    // comparison.
    FakePrompt::QuestionKind kind{};
    switch (row.question) {
        case ThreeWay::ReplaceEntry:
            answer = Word(prompt.AskReplaceEntry("logo.b15"));
            text = "logo.b15 already exists in the package.\nDo you want to replace it?";
            kind = FakePrompt::QuestionKind::ReplaceEntry;
            break;
        case ThreeWay::SaveText:
            answer = Word(prompt.AskSaveTextChanges("logo.b15"));
            text = "Do you want to save the changes to logo.b15?";
            kind = FakePrompt::QuestionKind::SaveTextChanges;
            break;
        case ThreeWay::TakeBackBeforeClosing:
            answer = Word(prompt.AskTakeBackBeforeClosing("logo.b15"));
            text =
                "logo.b15 was changed in another program.\nDo you want to update it in the "
                "package?";
            kind = FakePrompt::QuestionKind::TakeBackBeforeClosing;
            break;
    }
    EXPECT_EQ(answer, row.expected);
    ASSERT_EQ(prompt.messages.size(), 1u);
    EXPECT_EQ(prompt.messages[0].text, text);
    EXPECT_EQ(prompt.messages[0].icon, MessageIcon::Exclamation);
    EXPECT_EQ(prompt.messages[0].buttons, MessageButtons::YesNoCancel);
    EXPECT_EQ(prompt.messages[0].title, "");
    ASSERT_EQ(prompt.questions.size(), 1u);
    EXPECT_EQ(prompt.questions[0].kind, kind);
    EXPECT_EQ(prompt.questions[0].subject, "logo.b15");
}

// All rows ask about the same entry name, so only the question and the answer vary. ReplaceEntry
// with No gives Skip, SaveText with No gives Discard, and TakeBackBeforeClosing with No gives
// Keep.
INSTANTIATE_TEST_SUITE_P(
    Answers, ThreeWayQuestion,
    testing::Values(
        ThreeWayCase{"ReplaceEntryYes", ThreeWay::ReplaceEntry, {MessageAnswer::Yes}, "Replace"},
        ThreeWayCase{"ReplaceEntryNo", ThreeWay::ReplaceEntry, {MessageAnswer::No}, "Skip"},
        ThreeWayCase{"ReplaceEntryCloseBox", ThreeWay::ReplaceEntry, {}, "Cancel"},
        ThreeWayCase{"SaveTextYes", ThreeWay::SaveText, {MessageAnswer::Yes}, "Save"},
        ThreeWayCase{"SaveTextNo", ThreeWay::SaveText, {MessageAnswer::No}, "Discard"},
        ThreeWayCase{"SaveTextCancel", ThreeWay::SaveText, {MessageAnswer::Cancel}, "Cancel"},
        ThreeWayCase{
            "TakeBackYes", ThreeWay::TakeBackBeforeClosing, {MessageAnswer::Yes}, "Update"},
        ThreeWayCase{"TakeBackNo", ThreeWay::TakeBackBeforeClosing, {MessageAnswer::No}, "Keep"},
        ThreeWayCase{"TakeBackCloseBox", ThreeWay::TakeBackBeforeClosing, {}, "Cancel"}),
    [](const auto& info) { return info.param.name; });

// The Yes/No questions before writing over a file or using a name another entry has: only
// Yes agrees.
enum class Confirm { Exists, Changed, NameClash, TakeBack };

// Unlike the three-way rows, these carry the expected text and title themselves, so the switch in
// the test only has to make the call.
struct ConfirmCase {
    std::string name;
    Confirm question = Confirm::Exists;
    std::deque<MessageAnswer> answers;
    bool agreed = false;
    std::string text;
    std::string title;
};

void PrintTo(const ConfirmCase& row, std::ostream* out) { *out << row.name; }

class ConfirmQuestion : public testing::TestWithParam<ConfirmCase> {};

// The outcome is a plain bool, so No and a closed box both come out as false and cannot be told
// apart by the caller.
TEST_P(ConfirmQuestion, AgreesOnlyOnYes) {
    const ConfirmCase& row = GetParam();
    FakePrompt prompt;
    prompt.answers = row.answers;
    bool agreed = false;
    switch (row.question) {
        case Confirm::Exists:
            agreed = prompt.ConfirmReplace("/a/skin.skn");
            break;
        case Confirm::Changed:
            agreed = prompt.ConfirmReplaceChanged("/a/skin.skn");
            break;
        case Confirm::NameClash:
            // The number is shown as it is passed, so 2 reads "Entry 2". The name already in use
            // comes first and the wanted one second; swapping them would still compile but would
            // turn the question around.
            agreed = prompt.ConfirmNameClash(2, "Skin.ini", "skin.INI");
            break;
        case Confirm::TakeBack:
            agreed = prompt.ConfirmTakeBack("a.txt");
            break;
    }
    EXPECT_EQ(agreed, row.agreed);
    ASSERT_EQ(prompt.messages.size(), 1u);
    EXPECT_EQ(prompt.messages[0].text, row.text);
    EXPECT_EQ(prompt.messages[0].buttons, MessageButtons::YesNo);
    EXPECT_EQ(prompt.messages[0].title, row.title);
}

// The expected texts repeat the arguments used in the test above, so a changed path or name there
// has to be changed here too.
const char kExists[] = "/a/skin.skn already exists\nDo you want to replace it?";
const char kChanged[] =
    "/a/skin.skn was changed by another program after it was opened.\n"
    "Do you want to replace it with this version?";
const char kTakeBack[] =
    "a.txt was changed in another program.\nDo you want to update it in the package?";
const char kClash[] =
    "Entry 2 is already named \"Skin.ini\".\nDo you want to use the name \"skin.INI\" anyway?";

// Only the Exists rows expect a title of their own, "Save As"; the other three questions leave it
// empty.
INSTANTIATE_TEST_SUITE_P(
    Answers, ConfirmQuestion,
    testing::Values(
        ConfirmCase{"ExistsYes", Confirm::Exists, {MessageAnswer::Yes}, true, kExists, "Save As"},
        ConfirmCase{"ExistsNo", Confirm::Exists, {MessageAnswer::No}, false, kExists, "Save As"},
        ConfirmCase{"ExistsCloseBox", Confirm::Exists, {}, false, kExists, "Save As"},
        ConfirmCase{"ChangedYes", Confirm::Changed, {MessageAnswer::Yes}, true, kChanged, ""},
        ConfirmCase{"ChangedNo", Confirm::Changed, {MessageAnswer::No}, false, kChanged, ""},
        ConfirmCase{"ChangedCloseBox", Confirm::Changed, {}, false, kChanged, ""},
        ConfirmCase{"NameClashYes", Confirm::NameClash, {MessageAnswer::Yes}, true, kClash, ""},
        ConfirmCase{"NameClashNo", Confirm::NameClash, {MessageAnswer::No}, false, kClash, ""},
        ConfirmCase{"TakeBackYes", Confirm::TakeBack, {MessageAnswer::Yes}, true, kTakeBack, ""},
        ConfirmCase{"TakeBackCloseBox", Confirm::TakeBack, {}, false, kTakeBack, ""}),
    [](const auto& info) { return info.param.name; });

// Each kind shows its own dialog, starts where that kind last chose, and remembers only a
// confirmed choice.
struct ChooseCase {
    std::string name;
    // The kind decides which remembered folder is used, while the dialog below is the sort of box
    // it must open. Several kinds share one sort of box, yet each keeps its own folder.
    FileDialogKind kind;
    FakePrompt::DialogKind dialog;
};

void PrintTo(const ChooseCase& row, std::ostream* out) { *out << row.name; }

class ChooseFileOfKind : public testing::TestWithParam<ChooseCase> {};

// Makes three calls in a row against the same folders: a cancel, a first choice and a second
// choice. The starts must then be /start/, /start/ and /picked/, each showing what the call before
// it left behind.
TEST_P(ChooseFileOfKind, StartsWhereThatKindLastChose) {
    const ChooseCase& row = GetParam();
    const std::vector<FileFilter> filter = {{"All Files (*.*)", {"*.*"}}};
    FakePrompt prompt;
    DialogFolders folders("/start/");
    // Queues a path where the dialog under test will look for it. The conditional yields a
    // reference to the chosen member, so the path lands in the prompt itself and not in a copy.
    auto push = [&](const std::string& path) {
        (row.dialog == FakePrompt::DialogKind::Save ? prompt.saveResults : prompt.openResults)
            .push_back(path);
    };
    // An empty path stands for a cancelled dialog. It goes first so that the second dialog can
    // show that nothing was remembered.
    push("");
    push("/picked/one.bin");
    push("/later/two.bin");

    // The order of these three calls matters, as each one takes the next queued path and may move
    // the folder for the one after it.
    EXPECT_EQ(ChooseFile(prompt, &folders, row.kind, "Title", filter), "");
    EXPECT_EQ(ChooseFile(prompt, &folders, row.kind, "Title", filter), "/picked/one.bin");
    EXPECT_EQ(ChooseFile(prompt, &folders, row.kind, "Title", filter), "/later/two.bin");
    // Guards the indexes 0 to 2 used below; a cancelled dialog is recorded as well, hence three.
    ASSERT_EQ(prompt.dialogs.size(), 3u);
    for (const FakePrompt::Dialog& dialog : prompt.dialogs) {
        EXPECT_EQ(dialog.kind, row.dialog);
        EXPECT_EQ(dialog.title, "Title");
        EXPECT_EQ(dialog.filters, filter);
        EXPECT_EQ(dialog.selectedFilter, 0u);
        EXPECT_FALSE(dialog.multiple);
    }
    EXPECT_EQ(prompt.dialogs[0].initialFolder, "/start/");
    EXPECT_EQ(prompt.dialogs[1].initialFolder, "/start/");  // a cancel remembers nothing
    EXPECT_EQ(prompt.dialogs[2].initialFolder, "/picked/");
    // No fourth dialog is opened, so the folder left by the last choice is read directly:
    // /later/two.bin leaves /later/.
    EXPECT_EQ(folders.InitialFolder(row.kind), "/later/");
    // The other dialogs keep their own places.
    const FileDialogKind other =
        row.kind == FileDialogKind::Open ? FileDialogKind::SaveAs : FileDialogKind::Open;
    // For the Open row the other kind is SaveAs, and for the remaining rows it is Open, so the
    // comparison is never with the kind just used.
    EXPECT_EQ(folders.InitialFolder(other), "/start/");
}

// Four kinds must lead to an open box and two to a save box. The second column also tells the test
// which queue to fill, so a wrong value there leaves the dialog without its path.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ChooseFileOfKind,
    testing::Values(
        ChooseCase{"Open", FileDialogKind::Open, FakePrompt::DialogKind::Open},
        ChooseCase{"InsertFile", FileDialogKind::InsertFile, FakePrompt::DialogKind::Open},
        ChooseCase{"Replace", FileDialogKind::Replace, FakePrompt::DialogKind::Open},
        ChooseCase{"ImportPicture", FileDialogKind::ImportPicture, FakePrompt::DialogKind::Open},
        ChooseCase{"SaveAs", FileDialogKind::SaveAs, FakePrompt::DialogKind::Save},
        ChooseCase{"SavePng", FileDialogKind::SavePng, FakePrompt::DialogKind::Save}),
    [](const auto& info) { return info.param.name; });

// Three different folders keep the sources apart: /start/ is the remembered one, /beside/ the one
// given, /elsewhere/ the one chosen. The dialog must start in the second, and the third must be
// what is remembered afterwards.
TEST(ChooseFile, AGivenFolderComesFirstAndTheChoiceIsStillRemembered) {
    FakePrompt prompt;
    DialogFolders folders("/start/");
    prompt.saveResults = {"/elsewhere/new.skn"};
    EXPECT_EQ(ChooseFile(prompt, &folders, FileDialogKind::SaveAs, "Save As", {},
                         std::string("/beside/")),
              "/elsewhere/new.skn");
    ASSERT_EQ(prompt.dialogs.size(), 1u);
    EXPECT_EQ(prompt.dialogs[0].initialFolder, "/beside/");
    EXPECT_EQ(folders.InitialFolder(FileDialogKind::SaveAs), "/elsewhere/");
}

// A null folders pointer is allowed: there is nothing to read a start from or to store the choice
// in, and the chosen path is still returned.
TEST(ChooseFile, WithoutFoldersStartsInTheCurrentFolder) {
    FakePrompt prompt;
    prompt.saveResults = {"/x/picture.png"};
    EXPECT_EQ(ChooseFile(prompt, nullptr, FileDialogKind::SavePng, "Save as PNG", {}),
              "/x/picture.png");
    ASSERT_EQ(prompt.dialogs.size(), 1u);
    EXPECT_EQ(prompt.dialogs[0].initialFolder, CurrentFolder());
}

// The first call is cancelled and the second picks files from two folders, /one/ and /two/. Both
// paths are returned in order, but only the first decides the remembered folder.
TEST(ChooseFiles, RemembersTheFolderOfTheFirstAndNothingOnCancel) {
    FakePrompt prompt;
    DialogFolders folders("/start/");
    // Each element answers one call, so the inner empty list is a cancelled dialog and not the end
    // of the queue.
    prompt.openFilesResults = {{}, {"/one/a.png", "/two/b.png"}};
    EXPECT_TRUE(
        ChooseFiles(prompt, &folders, FileDialogKind::ImportPicture, "Import Picture", {}).empty());
    EXPECT_EQ(folders.InitialFolder(FileDialogKind::ImportPicture), "/start/");
    EXPECT_EQ(ChooseFiles(prompt, &folders, FileDialogKind::ImportPicture, "Import Picture", {}),
              (std::vector<std::string>{"/one/a.png", "/two/b.png"}));
    EXPECT_EQ(folders.InitialFolder(FileDialogKind::ImportPicture), "/one/");
    ASSERT_EQ(prompt.dialogs.size(), 2u);
    EXPECT_TRUE(prompt.dialogs[1].multiple);
    // The second dialog still starts in /start/, which shows that the cancelled first call moved
    // nothing.
    EXPECT_EQ(prompt.dialogs[1].initialFolder, "/start/");
}

}  // namespace
}  // namespace skn
