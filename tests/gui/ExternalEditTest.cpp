/*
 * These tests open package entries as files for another program, change the files on disk, and
 * check the question asked, the bytes put back and the removal of the files. The fixture replaces
 * the launcher with one that records each call, and a test then plays the other program by writing
 * to the recorded path. Answers are queued in the prompt before the wait that runs the event loop,
 * because the question comes up during that wait. Most expectations on data include the two zero
 * bytes that follow a text in the package.
 */
#include <sys/stat.h>

#include <QFileInfo>
#include <QImage>
#include <QTest>
#include <cstdio>
#include <filesystem>

#include "core/PackageIo.h"
#include "core/Paths.h"
#include "tests/gui/WindowFixture.h"
#include "tests/support/PictureBytes.h"

namespace skn::test {
namespace {

namespace fs = std::filesystem;

// Follows the entry's name, as in "a.txt was changed in another program."
const std::string kQuestion =
    " was changed in another program.\r\nDo you want to update it in the package?";

class ExternalEdit : public WindowFixture {
  protected:
    void SetUp() override {
        WindowFixture::SetUp();
        editor().SetSettleTime(30);
        // Programs are not started; the test edits the file as they would.
        editor().SetLauncher([this](const QString& program, const QStringList& arguments) {
            launched.push_back({program, arguments});
            return true;
        });
    }

    // Goes through the window, so it must not be called once the window has been reset.
    ExternalEditor& editor() { return window->externalEditor(); }

    // Opens the entry at row with the default program and returns the file's path.
    std::string OpenEntry(int row) {
        // Clearing first leaves row as the only selected entry, whatever an earlier step selected.
        List()->selectionModel()->clearSelection();
        Select({row});
        launched.clear();
        Action("mnuEditExternal")->trigger();
        EXPECT_EQ(launched.size(), 1U);
        // A function that returns a value cannot use ASSERT, so an empty record is caught here
        // before back() is called on it.
        if (launched.empty()) return {};
        EXPECT_TRUE(launched.back().first.isEmpty());
        return launched.back().second.last().toStdString();
    }

    // Saves the file as many editors do: a new file beside it, renamed over it.
    static void SaveByRename(const std::string& path, const ByteBuffer& bytes) {
        // The path then names a different file from the one that was opened, so a watch on the old
        // file alone would miss the save. The temporary file lies in the same folder, which keeps
        // the rename within one file system.
        const std::string temporary = path + ".new";
        ASSERT_TRUE(WriteFile(temporary, bytes));
        ASSERT_EQ(std::rename(temporary.c_str(), path.c_str()), 0);
    }

    // Runs the event loop until count messages are recorded, or gives false after ten seconds. The
    // count covers the messages since the records were last cleared, so a second question is
    // awaited with 2.
    bool WaitForMessages(std::size_t count) {
        return QTest::qWaitFor([&] { return prompt.messages.size() >= count; }, 10000);
    }

    // Refers into the live package; a test that compares before and after must take a copy.
    const ByteBuffer& Data(std::size_t row) const {
        return window->document().package().entries[row].data;
    }

    std::vector<std::pair<QString, QStringList>> launched;
};

TEST_F(ExternalEdit, YesPutsTheChangedTextBackAsOneUndoStep) {
    ShowActive();
    NewWith({"a.txt", "b.txt"});
    const std::string path = OpenEntry(0);
    // A text without the zero bytes that insertion added.
    EXPECT_EQ(ReadFileText(path), "content of a.txt");
    EXPECT_EQ(FileNameOf(path), "a.txt");
    struct stat info {};
    // The mask drops the file type bits, leaving the permissions: the owner has full access and
    // nobody else has any.
    ASSERT_EQ(::stat(editor().Folder().toStdString().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700U);

    prompt.answers = {MessageAnswer::Yes};
    SaveByRename(path, Bytes("edited"));
    ASSERT_TRUE(WaitForMessages(1));
    EXPECT_EQ(prompt.messages[0].text, "a.txt" + kQuestion);
    EXPECT_EQ(prompt.messages[0].buttons, MessageButtons::YesNo);
    // Six bytes were saved and eight are stored, as the two zeros are added again on the way back.
    EXPECT_EQ(Data(0), (ByteBuffer{'e', 'd', 'i', 't', 'e', 'd', 0, 0}));
    EXPECT_EQ(EntryNames(), (std::vector<std::string>{"a.txt", "b.txt"}));
    EXPECT_NE(Caption().find('*'), std::string::npos);
    window->commands().Undo();
    // One Undo is enough to restore the original. The zeros are appended singly because a C string
    // would end at the first one.
    EXPECT_EQ(Data(0), Bytes(std::string("content of a.txt") + '\0' + '\0'));
}

TEST_F(ExternalEdit, NoLeavesTheEntryAndTheNextChangeAsksAgain) {
    ShowActive();
    NewWith({"a.txt"});
    const std::string path = OpenEntry(0);
    const ByteBuffer before = Data(0);
    prompt.answers = {MessageAnswer::No};
    // Written in place, while the second save goes through a rename, so both ways of saving are
    // noticed for one opened file.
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
    // Row 2 becomes row 1 once row 0 is deleted, which is why the rename below uses 1.
    const std::string path = OpenEntry(2);
    // Rows move: the first entry goes, and the edited one is renamed.
    window->commands().Delete({0});
    ASSERT_TRUE(window->commands().Rename(1, "renamed.txt"));
    // Drops whatever the steps above recorded, so that the wait for one message means the one
    // about the file.
    prompt.ClearRecords();
    prompt.answers = {MessageAnswer::Yes};
    ASSERT_TRUE(WriteFile(path, Bytes("new c")));
    ASSERT_TRUE(WaitForMessages(1));
    EXPECT_EQ(EntryNames(), (std::vector<std::string>{"b.txt", "renamed.txt"}));
    EXPECT_EQ(Data(1), Bytes(std::string("new c") + '\0' + '\0'));
    EXPECT_EQ(Data(0), Bytes(std::string("content of b.txt") + '\0' + '\0'));
}

TEST_F(ExternalEdit, SaysSoWhenTheEntryWasDeleted) {
    ShowActive();
    NewWith({"a.txt", "b.txt"});
    const std::string path = OpenEntry(0);
    // The entry goes while its file stays open in the other program; the later save must give a
    // plain notice and must not bring the entry back.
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
    // Two zeros after the picture are not part of it, and must still be there after the edit.
    b15.push_back(0);
    b15.push_back(0);
    ASSERT_TRUE(WriteFile(package, PackageBuilder().Add("back.B15", b15).Build()));
    ASSERT_TRUE(window->commands().OpenPath(package));
    const std::string path = OpenEntry(0);
    EXPECT_EQ(FileNameOf(path), "back.B15.png");
    // Twice as wide as the original, so the size has to come from the edited file. With levels
    // eight apart, red 250 is nearest to 248, level 31, and blue 10 is nearest to 8, level 1.
    QImage image(2, 1, QImage::Format_ARGB32);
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
    // Opened from disk so that the document starts unmodified, which the last check relies on.
    ASSERT_TRUE(window->commands().OpenPath(package));
    const std::string path = OpenEntry(0);
    const ByteBuffer before = Data(0);
    prompt.answers = {MessageAnswer::Yes};
    ASSERT_TRUE(WriteFile(path, Bytes("not a png")));
    // The first message is the question, answered with Yes; the second reports the failure and
    // names the file.
    ASSERT_TRUE(WaitForMessages(2));
    EXPECT_NE(prompt.messages[1].text.find(path), std::string::npos) << prompt.messages[1].text;
    EXPECT_EQ(Data(0), before);
    EXPECT_FALSE(window->document().modified());
}

TEST_F(ExternalEdit, AsksWhenTheWindowIsNextActive) {
    ShowActive();
    NewWith({"a.txt"});
    const std::string path = OpenEntry(0);
    // A second window takes the activation away, so the change happens while the editor's window
    // is in the background.
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    ASSERT_TRUE(WriteFile(path, Bytes("meanwhile")));
    // Events are handled during this wait, so a question asked too early would be recorded and
    // caught by the next line.
    QTest::qWait(300);
    EXPECT_TRUE(prompt.messages.empty());
    prompt.answers = {MessageAnswer::Yes};
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    ASSERT_TRUE(WaitForMessages(1));
    EXPECT_EQ(Data(0), Bytes(std::string("meanwhile") + '\0' + '\0'));
}

TEST_F(ExternalEdit, OpenWithRunsTheProgramOnTheFile) {
    ShowActive();
    NewWith({"a.txt"});
    // A real program this time: it writes the file it is given, as an editor would.
    editor().SetLauncher({});
    Select({0});
    // The file's path reaches the script as its first argument, added after the command line that
    // the user typed.
    const std::string script = WriteLoose("edit.sh", "printf scripted > \"$1\"\n");
    const std::string command = "sh " + script;
    prompt.textResults = {command};
    prompt.answers = {MessageAnswer::Yes};
    Action("mnuOpenWith")->trigger();
    ASSERT_EQ(prompt.textQuestions.size(), 1U);
    // The second part of a recorded question is the text offered in the field, still empty the
    // first time.
    EXPECT_EQ(prompt.textQuestions[0].second, "");
    ASSERT_TRUE(WaitForMessages(1));
    EXPECT_EQ(prompt.messages[0].text, "a.txt" + kQuestion);
    EXPECT_EQ(Data(0), Bytes(std::string("scripted") + '\0' + '\0'));
    // The command line is offered again for the rest of the run.
    prompt.textResults = {std::nullopt};
    Action("mnuOpenWith")->trigger();
    ASSERT_EQ(prompt.textQuestions.size(), 2U);
    EXPECT_EQ(prompt.textQuestions[1].second, command);
}

TEST_F(ExternalEdit, NewOpenAndCloseRemoveTheFiles) {
    ShowActive();
    // NewWith leaves unsaved changes, so each command has to get past the close question before
    // the files go.
    for (const char* command : {"mnuNew", "mnuClose"}) {
        SCOPED_TRACE(command);
        NewWith({"a.txt"});
        const std::string path = OpenEntry(0);
        ASSERT_TRUE(fs::exists(path));
        // Taken before the command runs, so that the check afterwards looks at the folder that was
        // in use.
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
    // Destroying the window stands for the end of the run; the folder's path was copied above
    // because editor() needs the window.
    window.reset();
    EXPECT_FALSE(fs::exists(folder));
}

}  // namespace
}  // namespace skn::test
