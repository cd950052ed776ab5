/*
 * Follows a package entry through an outside program and back. Opening an entry writes it to a
 * file in a private folder, and the test then changes that file as the program would. Once the
 * change has settled, the editor asks whether to take it, and on Yes the new content replaces the
 * entry's data. A fake launcher records the launch and the scripted prompt answers the questions,
 * so answers are queued before the event loop can deliver a change. Two sets of cases cover files
 * replaced by something unfit and closing with a change still waiting.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <QDialog>
#include <QFileInfo>
#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "core/PackageIo.h"
#include "core/Paths.h"
#include "gui/PrivateFolder.h"
#include "tests/gui/WindowFixture.h"
#include "tests/support/PictureBytes.h"

namespace skn::test {
namespace {

namespace fs = std::filesystem;

// Shared ground for the tests here. It stands in for the outside program on both sides: it catches
// the launch and offers ways to save the file.
class ExternalEdit : public WindowFixture {
  protected:
    void SetUp() override {
        // The private folders go into the test's own folder, so that one the editor keeps
        // (a change it did not take) goes with it.
        temporary.emplace(dir.path());
        WindowFixture::SetUp();
        // A short settle time, so that the question follows soon after each write and the tests
        // need not wait long.
        editor().SetSettleTime(30);
        // Programs are not started; the test edits the file as they would.
        editor().SetLauncher([this](const QString& program, const QStringList& arguments) {
            launched.push_back({program, arguments});
            // Reports the program as started.
            return true;
        });
    }

    ExternalEditor& editor() { return window->externalEditor(); }

    // Opens the entry at row with the default program and returns the file's path.
    std::string OpenEntry(int row) {
        // Select() adds to the selection, and a row left from an earlier call would be opened as
        // well.
        List()->selectionModel()->clearSelection();
        Select({row});
        launched.clear();
        Action("editExternalAction")->trigger();
        EXPECT_EQ(launched.size(), 1U);
        // The check above records a failure but does not return, as ASSERT cannot be used in a
        // function that returns a value. This keeps back() off an empty vector.
        if (launched.empty()) return {};
        // An empty program name stands for the system's default program. The file to open is the
        // last argument.
        EXPECT_TRUE(launched.back().first.isEmpty());
        return launched.back().second.last().toStdString();
    }

    // Saves the file as many editors do: a new file beside it, renamed over it.
    static void SaveByRename(const std::string& path, const ByteBuffer& bytes) {
        // Beside the target, so the rename stays on one file system and replaces the file in a
        // single step. The path then names a different file from the one that was opened, which a
        // watch on the old file alone would miss.
        const std::string temporary = path + ".new";
        ASSERT_TRUE(WriteFile(temporary, bytes));
        ASSERT_EQ(std::rename(temporary.c_str(), path.c_str()), 0);
    }

    // Undoes SetUp() in reverse: the window goes while the folder set for its private files is
    // still there.
    void TearDown() override {
        WindowFixture::TearDown();
        temporary.reset();
    }

    // Runs the event loop, so that file changes, timers and questions can happen, and gives up
    // after ten seconds. It is content with more messages than asked for, so a test that needs an
    // exact number checks that itself.
    bool WaitForMessages(std::size_t count) {
        return QTest::qWaitFor([&] { return prompt.messages.size() >= count; }, 10000);
    }

    // Refers to the live entry, so a test that compares across a change takes a copy first.
    const ByteBuffer& Data(std::size_t row) const {
        return window->document().package().entries[row].data;
    }

    std::vector<std::pair<QString, QStringList>> launched;
    // Optional so that it can be made in SetUp() and dropped in TearDown(), at the right moments
    // around the window's life.
    std::optional<TemporaryFolder> temporary;
};

TEST_F(ExternalEdit, YesPutsTheChangedTextBackAsOneUndoStep) {
    ShowActive();
    NewWith({"a.txt", "b.txt"});
    const std::string path = OpenEntry(0);
    // A text without the zero bytes that insertion added.
    EXPECT_EQ(ReadFileText(path), "content of a.txt");
    EXPECT_EQ(FileNameOf(path), "a.txt");
    struct stat info {};
    ASSERT_EQ(::stat(editor().Folder().toStdString().c_str(), &info), 0);
    // The mask leaves the permission bits without the file type. 0700 gives the owner full access
    // and everyone else none, since the folder holds the user's content.
    EXPECT_EQ(info.st_mode & 0777, 0700U);

    prompt.answers = {MessageAnswer::Yes};
    SaveByRename(path, Bytes("edited"));
    ASSERT_TRUE(WaitForMessages(1));
    EXPECT_EQ(prompt.messages[0].text, "a.txt" + kQuestion);
    EXPECT_EQ(prompt.messages[0].buttons, MessageButtons::YesNo);
    // The two zero bytes that a text carries in the package are put back on the way in: the 6
    // bytes of "edited" become 8.
    EXPECT_EQ(Data(0), (ByteBuffer{'e', 'd', 'i', 't', 'e', 'd', 0, 0}));
    EXPECT_EQ(EntryNames(), (std::vector<std::string>{"a.txt", "b.txt"}));
    EXPECT_NE(Caption().find('*'), std::string::npos);
    window->commands().Undo();
    EXPECT_EQ(Data(0), Bytes(std::string("content of a.txt") + '\0' + '\0'));
}

// No refuses this one change and does not end the watching. The first save writes into the file
// and the second replaces it, so both manners of saving are noticed.
TEST_F(ExternalEdit, NoLeavesTheEntryAndTheNextChangeAsksAgain) {
    ShowActive();
    NewWith({"a.txt"});
    const std::string path = OpenEntry(0);
    const ByteBuffer before = Data(0);
    prompt.answers = {MessageAnswer::No};
    ASSERT_TRUE(WriteFile(path, Bytes("first")));
    ASSERT_TRUE(WaitForMessages(1));
    EXPECT_EQ(Data(0), before);
    prompt.answers = {MessageAnswer::Yes};
    SaveByRename(path, Bytes("second"));
    ASSERT_TRUE(WaitForMessages(2));
    EXPECT_EQ(prompt.messages[1].text, "a.txt" + kQuestion);
    EXPECT_EQ(Data(0), Bytes(std::string("second") + '\0' + '\0'));
}

TEST_F(ExternalEdit, FollowsItsEntryWhenRowsMoveAndNamesChange) {
    ShowActive();
    NewWith({"a.txt", "b.txt", "c.txt"});
    const std::string path = OpenEntry(2);
    // Rows move: the first entry goes, and the edited one is renamed.
    window->commands().Delete({0});
    // Row 1 is the former row 2, moved up by the delete. With both its row and its name changed,
    // the entry cannot be found again by either one.
    ASSERT_TRUE(window->commands().Rename(1, "renamed.txt"));
    prompt.ClearRecords();
    prompt.answers = {MessageAnswer::Yes};
    ASSERT_TRUE(WriteFile(path, Bytes("new c")));
    ASSERT_TRUE(WaitForMessages(1));
    EXPECT_EQ(EntryNames(), (std::vector<std::string>{"b.txt", "renamed.txt"}));
    EXPECT_EQ(Data(1), Bytes(std::string("new c") + '\0' + '\0'));
    // The neighbour is checked too, since a change applied to the wrong row would land there.
    EXPECT_EQ(Data(0), Bytes(std::string("content of b.txt") + '\0' + '\0'));
}

// There is nothing left to put the change into, so the user gets a notice with just an OK button
// instead of a question. It uses the name that the entry had when it was opened.
TEST_F(ExternalEdit, SaysSoWhenTheEntryWasDeleted) {
    ShowActive();
    NewWith({"a.txt", "b.txt"});
    const std::string path = OpenEntry(0);
    window->commands().Delete({0});
    prompt.ClearRecords();
    ASSERT_TRUE(WriteFile(path, Bytes("too late")));
    ASSERT_TRUE(WaitForMessages(1));
    EXPECT_EQ(prompt.messages[0].text, "a.txt is no longer in the package.");
    EXPECT_EQ(prompt.messages[0].buttons, MessageButtons::Ok);
    EXPECT_EQ(EntryNames(), std::vector<std::string>{"b.txt"});
}

TEST_F(ExternalEdit, PictureComesBackInItsOwnFormatAtTheNearestLevels) {
    ShowActive();
    const std::string package = dir.File("p.skn");
    ByteBuffer b15 = B15(1, 1, {0x001F});
    b15.push_back(0);
    b15.push_back(0);
    ASSERT_TRUE(WriteFile(package, PackageBuilder().Add("back.B15", b15).Build()));
    ASSERT_TRUE(window->commands().OpenPath(package));
    const std::string path = OpenEntry(0);
    // The picture is handed out as PNG, with the extension added to the full entry name, so the
    // original type stays visible.
    EXPECT_EQ(FileNameOf(path), "back.B15.png");
    // Two pixels wide where the entry had one, so the new size has to come back along with the
    // colours.
    QImage image(2, 1, QImage::Format_ARGB32);
    // Red 250 must become level 31 and blue 10 level 1, the nearest when a level is worth 8: 31 *
    // 8 = 248 and 1 * 8 = 8. Scaling by 31 / 255 would give 30.4 and so level 30. Red sits in the
    // low five bits and blue starts at bit 10, so the word is 31 + 1024 = 0x041F.
    image.fill(qRgba(250, 0, 10, 255));
    ASSERT_TRUE(image.save(QString::fromStdString(path + ".new.png"), "PNG"));
    ASSERT_EQ(std::rename((path + ".new.png").c_str(), path.c_str()), 0);
    prompt.answers = {MessageAnswer::Yes};
    ASSERT_TRUE(WaitForMessages(1));
    EXPECT_EQ(prompt.messages[0].text, "back.B15" + kQuestion);
    // Red 31 and blue 1 in each word; the header bytes and the zeros after the picture kept.
    ByteBuffer expected = B15(2, 1, {0x041F, 0x041F});
    expected.push_back(0);
    expected.push_back(0);
    EXPECT_EQ(Data(0), expected);
}

TEST_F(ExternalEdit, AFileThatDoesNotDecodeIsReportedAndChangesNothing) {
    ShowActive();
    const std::string package = dir.File("p.skn");
    ASSERT_TRUE(WriteFile(package, PackageBuilder().Add("back.B15", B15(1, 1, {0})).Build()));
    ASSERT_TRUE(window->commands().OpenPath(package));
    const std::string path = OpenEntry(0);
    const ByteBuffer before = Data(0);
    prompt.answers = {MessageAnswer::Yes};
    ASSERT_TRUE(WriteFile(path, Bytes("not a png")));
    // The question comes first and the file is decoded after the Yes, so the failure is the second
    // message.
    ASSERT_TRUE(WaitForMessages(2));
    EXPECT_NE(prompt.messages[1].text.find(path), std::string::npos) << prompt.messages[1].text;
    EXPECT_EQ(Data(0), before);
    EXPECT_FALSE(window->document().modified());
}

TEST_F(ExternalEdit, AsksAtOnceWhileAnotherWindowIsActive) {
    ShowActive();
    NewWith({"a.txt"});
    const std::string path = OpenEntry(0);
    QWidget other;
    other.show();
    other.activateWindow();
    // Without this wait the other window might not be active yet when the file changes, and the
    // check below would prove nothing.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    prompt.answers = {MessageAnswer::Yes};
    ASSERT_TRUE(WriteFile(path, Bytes("meanwhile")));
    ASSERT_TRUE(WaitForMessages(1));
    EXPECT_TRUE(other.isActiveWindow()) << "asked without waiting for the editor's window";
    EXPECT_EQ(Data(0), Bytes(std::string("meanwhile") + '\0' + '\0'));
}

TEST_F(ExternalEdit, AsksOnceTheDialogThatIsOpenCloses) {
    ShowActive();
    NewWith({"a.txt"});
    const std::string path = OpenEntry(0);
    QDialog dialog(window.get());
    // Shown rather than run with exec(), which would hold the test here until the dialog closed.
    dialog.setModal(true);
    dialog.show();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return QApplication::activeModalWidget() == &dialog; }, 10000));
    // Made before the write, so that the signal cannot be missed.
    QSignalSpy settled(&editor(), &ExternalEditor::ChangeSettled);
    ASSERT_TRUE(WriteFile(path, Bytes("while the dialog is open")));
    // However long the change takes to settle, the question waits for the dialog.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !settled.empty(); }, 10000));
    // The change has settled by now, so only the open dialog can be holding the question back.
    EXPECT_TRUE(prompt.messages.empty());
    prompt.answers = {MessageAnswer::Yes};
    dialog.accept();
    ASSERT_TRUE(WaitForMessages(1));
    EXPECT_EQ(prompt.messages[0].text, "a.txt" + kQuestion);
    EXPECT_EQ(Data(0), Bytes(std::string("while the dialog is open") + '\0' + '\0'));
}

// What replaced the file is refused, whatever it is, without a question and without
// reading more than its size.
struct RefusedCase {
    // Names the test and also picks the branch in its body, so a name changed here must be changed
    // there too.
    const char* name;
    const char* cause;  // in the message, after the file's path
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class ExternalEditRefuses : public ExternalEdit,
                            public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(ExternalEditRefuses, WhatReplacedTheFileNamingIt) {
    ShowActive();
    NewWith({"a.txt"});
    const std::string path = OpenEntry(0);
    const ByteBuffer before = Data(0);
    // A link to a file that the user can read: if it were followed, this text would end up in the
    // package. The unchanged entry at the end shows that it did not.
    const std::string secret = WriteLoose("secret", "the user's secret");
    const std::string replacement = path + ".new";
    const std::string name = GetParam().name;
    if (name == "LinkToAFile") {
        ASSERT_EQ(::symlink(secret.c_str(), replacement.c_str()), 0);
    } else if (name == "LinkToADevice") {
        // Reading this device never reaches an end, so a program that followed the link would hang
        // or run out of memory.
        ASSERT_EQ(::symlink("/dev/zero", replacement.c_str()), 0);
    } else if (name == "FileOverTheBudget") {
        // Sparse: as long as a file grown past the budget, without its blocks.
        ASSERT_TRUE(WriteFile(replacement, Bytes("x")));
        // One byte over the limit: 268435456 + 1 = 268435457, the number that the message must
        // give.
        fs::resize_file(replacement, ExternalEdits::MaxFileBytes() + 1);
    }
    // Nothing should be asked, but if a question did come, this Yes would let the replacement in
    // and the checks below would notice.
    prompt.answers = {MessageAnswer::Yes};
    // A folder cannot be renamed over a file, so here the file has to be removed first.
    if (name == "Folder") {
        ASSERT_TRUE(fs::remove(path));
        ASSERT_TRUE(fs::create_directory(path));
    } else {
        ASSERT_EQ(std::rename(replacement.c_str(), path.c_str()), 0);
    }
    ASSERT_TRUE(WaitForMessages(1));
    EXPECT_EQ(prompt.messages[0].text, path + ": " + GetParam().cause);
    EXPECT_EQ(prompt.messages[0].buttons, MessageButtons::Ok);
    EXPECT_EQ(prompt.messages.size(), 1U) << "nothing asked";
    EXPECT_EQ(Data(0), before);
}

INSTANTIATE_TEST_SUITE_P(
    Replacements, ExternalEditRefuses,
    ::testing::Values(RefusedCase{"LinkToAFile", "is a symbolic link, which is not followed"},
                      RefusedCase{"LinkToADevice", "is a symbolic link, which is not followed"},
                      RefusedCase{"FileOverTheBudget",
                                  "the file has 268435457 bytes, more than 268435456"},
                      RefusedCase{"Folder", "is a folder, not a file"}),
    [](const auto& info) { return std::string(info.param.name); });

// Closing the package or the editor with a change that no question has taken yet: the change
// is asked about before the save question, and a file the package did not take is never
// removed under its program.
struct ClosingCase {
    const char* name;
    const char* command;   // an action, or "" for the window's close box
    MessageAnswer answer;  // to the external change
    // Whether the command goes through or stops with the package still open.
    bool closes;
    // Whether the package takes the changed file, which decides the messages that follow and
    // whether the private folder is removed.
    bool taken;
};

void PrintTo(const ClosingCase& c, std::ostream* os) { *os << c.name; }

class ExternalEditClosing : public ExternalEdit,
                            public ::testing::WithParamInterface<ClosingCase> {};

TEST_P(ExternalEditClosing, AsksAboutTheChangeBeforeTheSaveQuestion) {
    const ClosingCase& c = GetParam();
    // No question comes by itself during the test: the change never settles.
    editor().SetSettleTime(3600 * 1000);
    ShowActive();
    NewWith({"a.txt"});
    // Saving clears the modified mark, so a save question later can only come from the outside
    // change having been taken.
    ASSERT_TRUE(window->commands().SaveDocument(dir.File("p.skn")));
    const std::string path = OpenEntry(0);
    // Noted now, because the editor that knows the folder is gone by the time it is looked for.
    const std::string folder = editor().Folder().toStdString();
    ASSERT_TRUE(WriteFile(path, Bytes("saved in the other program")));
    prompt.ClearRecords();
    // The change, then the save question: No there drops the package's changes.
    prompt.answers = {c.answer, MessageAnswer::No};
    if (*c.command) {
        Action(c.command)->trigger();
    } else {
        window->close();
    }

    ASSERT_GE(prompt.messages.size(), 1U);
    EXPECT_EQ(prompt.messages[0].text, "a.txt" + kQuestion);
    // While the package stays open the question offers Yes and No. Here Cancel is added, as it is
    // the way to stop the closing.
    EXPECT_EQ(prompt.messages[0].buttons, MessageButtons::YesNoCancel);
    // The messages after the first are compared as a whole list, so a missing, extra or misplaced
    // one fails.
    std::vector<std::string> rest;
    for (std::size_t i = 1; i < prompt.messages.size(); ++i) {
        rest.push_back(prompt.messages[i].text);
    }
    const std::string kept = "The files that the package did not take back stay in " + folder +
                             ", where other programs may still save them; remove the folder "
                             "when you no longer need it.";
    const std::string save =
        "The content in " + dir.File("p.skn") + " has changed.\nDo you want to save the changes?";
    if (c.answer == MessageAnswer::Cancel) {
        EXPECT_TRUE(rest.empty());
    } else if (c.taken) {
        // Taking the change modified the package, so the save question follows.
        EXPECT_EQ(rest, std::vector<std::string>{save});
    } else {
        // The package is still as saved, so there is no save question, only the notice of where
        // the files stay.
        EXPECT_EQ(rest, std::vector<std::string>{kept});
    }
    if (!c.closes) {
        EXPECT_TRUE(window->isVisible());
        // After Cancel the entry is unchanged, the folder is the same and the edit is still
        // followed, so the change can be taken later.
        EXPECT_EQ(Data(0), Bytes(std::string("content of a.txt") + '\0' + '\0'));
        EXPECT_EQ(editor().Folder().toStdString(), folder);
        EXPECT_EQ(editor().edits().edits().size(), 1U);
        return;
    }
    // The end of the run, for the commands that leave the window.
    window.reset();
    if (c.taken) {
        EXPECT_FALSE(fs::exists(folder)) << "the folder goes once its file was taken";
    } else {
        // A refused file is kept along with its folder, and the marker in it records that this was
        // meant. The file itself must still hold what the other program saved.
        EXPECT_TRUE(fs::exists(folder + "/" + PrivateFolder::kKeptMarker));
        EXPECT_EQ(ReadFileText(path), "saved in the other program");
        fs::remove_all(folder);
    }
}

// Covers each way out: closing the package, starting a new one, leaving by the menu and using the
// window's close box. Cancel is tried on the package and on the window, since both have to be able
// to stop.
INSTANTIATE_TEST_SUITE_P(
    Commands, ExternalEditClosing,
    ::testing::Values(
        ClosingCase{"CloseYes", "mnuClose", MessageAnswer::Yes, true, true},
        ClosingCase{"CloseNoKeepsTheFolder", "mnuClose", MessageAnswer::No, true, false},
        ClosingCase{"CloseCancelStops", "mnuClose", MessageAnswer::Cancel, false, false},
        ClosingCase{"NewNoKeepsTheFolder", "mnuNew", MessageAnswer::No, true, false},
        ClosingCase{"ExitYes", "mnuExit", MessageAnswer::Yes, true, true},
        ClosingCase{"CloseBoxNoKeepsTheFolder", "", MessageAnswer::No, true, false},
        ClosingCase{"CloseBoxCancelStops", "", MessageAnswer::Cancel, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Here the files were not changed outside, so there is nothing to ask about them and nothing to
// keep: the folder goes even though the save question is answered with No.
TEST_F(ExternalEdit, NewOpenAndCloseRemoveTheFiles) {
    ShowActive();
    for (const char* command : {"mnuNew", "mnuClose"}) {
        SCOPED_TRACE(command);
        NewWith({"a.txt"});
        const std::string path = OpenEntry(0);
        // Makes sure that there was something to remove, or the check after the command would pass
        // for nothing.
        ASSERT_TRUE(fs::exists(path));
        const std::string folder = editor().Folder().toStdString();
        prompt.answers = {MessageAnswer::No};  // the close question: drop the changes
        Action(command)->trigger();
        EXPECT_FALSE(fs::exists(folder));
        EXPECT_TRUE(editor().edits().edits().empty());
    }
    // And the end of the run.
    NewWith({"a.txt"});
    OpenEntry(0);
    const std::string folder = editor().Folder().toStdString();
    prompt.answers = {MessageAnswer::No};
    // Destroys the window without a close command, so the clean-up must also work from destruction
    // alone.
    window.reset();
    EXPECT_FALSE(fs::exists(folder));
}

}  // namespace
}  // namespace skn::test
