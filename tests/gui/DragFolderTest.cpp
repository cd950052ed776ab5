/*
 * These tests check how DragFolder makes and removes the temporary folder that holds dragged
 * entries. The first works in this process and ties the folder's life to the object. StaleSweep
 * lays out one folder or link per case in a fresh directory and runs RemoveStale over it.
 * EndingSignal needs a process that can be killed, so it runs a child program, reads the folder's
 * path through a pipe, and sends the signal once that path has arrived.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <csignal>
#include <filesystem>
#include <string>

#include "document/Document.h"
#include "gui/DragFolder.h"
#include "tests/support/PackageBuilder.h"

namespace skn::test {
namespace {

// The ID of a process that has ended and been reaped.
pid_t DeadProcess() {
    // An ended child keeps its ID as a zombie until waitpid reaps it, so without the wait the
    // process would still seem to exist.
    const pid_t child = ::fork();
    // _exit skips the exit handlers and the buffered output that the child inherited from the test
    // program.
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

TEST(DragFolder, IsOnePrivateFolderPerRunThatGoesWithIt) {
    Document document;
    document.New();
    ASSERT_TRUE(document.InsertFileBytes("a.ini", Bytes("[a]")));
    ASSERT_TRUE(document.InsertFileBytes("b.txt", Bytes("b")));
    auto folder = std::make_unique<DragFolder>();
    EXPECT_TRUE(folder->path().isEmpty()) << "nothing is made before the first drag";

    // Entry 0 becomes first[0] and entry 1 becomes first[1], so the later request for entry 1
    // alone must match first[1].
    const QList<QUrl> first = folder->Files(document, {0, 1});
    const QList<QUrl> again = folder->Files(document, {1});
    ASSERT_EQ(first.size(), 2);
    ASSERT_EQ(again.size(), 1);
    EXPECT_EQ(again[0], first[1]) << "the same entry is handed out as the same file";
    const QString path = folder->path();
    EXPECT_EQ(QFileInfo(path).dir().path(), QDir::tempPath());
    // The dash after the ID makes the match exact: ID 412 does not pass for 4123.
    EXPECT_TRUE(QFileInfo(path).fileName().startsWith(
        QStringLiteral("skineditor-drag-%1-").arg(::getpid())));
    EXPECT_EQ(QFileInfo(path).permissions() & (QFile::ReadOther | QFile::ReadGroup), 0);
    EXPECT_TRUE(first[0].toLocalFile().startsWith(path + "/"));

    folder.reset();
    EXPECT_FALSE(QFileInfo::exists(path));
}

struct StaleCase {
    std::string name;
    std::string folderName;  // "PID" stands for the process ID of the case
    enum class Process { Dead, Parent, This } process;
    bool link;  // a symbolic link to a folder, named like a drag folder
    // Whether the sweep must take the path away; both the returned count and the check on disk
    // follow from it.
    bool removed;

    friend void PrintTo(const StaleCase& c, std::ostream* os) { *os << c.name; }
};

class StaleSweep : public ::testing::TestWithParam<StaleCase> {};

TEST_P(StaleSweep, RemovesOnlyTheFoldersOfDeadProcesses) {
    const StaleCase& c = GetParam();
    TempDir dir;
    // The parent is a running process other than this one, so the two live cases differ.
    const pid_t pid = c.process == StaleCase::Process::Dead     ? DeadProcess()
                      : c.process == StaleCase::Process::Parent ? ::getppid()
                                                                : ::getpid();
    std::string name = c.folderName;
    // With ID 4321, "skineditor-drag-PID-aB3xYz" becomes "skineditor-drag-4321-aB3xYz"; a name
    // without "PID" is used as it stands.
    if (const auto at = name.find("PID"); at != std::string::npos) {
        name.replace(at, 3, std::to_string(pid));
    }
    const std::string path = dir.File(name);
    // This folder is the link's target in the link case and a bystander in the others. Its file
    // must survive each time, which shows that the sweep does not delete through a link.
    const std::string inside = dir.File("kept");
    ASSERT_TRUE(std::filesystem::create_directory(inside));
    ASSERT_TRUE(WriteFile(inside + "/file", Bytes("x")));
    if (c.link) {
        std::filesystem::create_directory_symlink(inside, path);
    } else {
        // The file inside means that the folder can go only if its contents are removed too.
        ASSERT_TRUE(std::filesystem::create_directory(path));
        ASSERT_TRUE(WriteFile(path + "/a.ini", Bytes("a")));
    }

    EXPECT_EQ(DragFolder::RemoveStale(QString::fromStdString(dir.path())), c.removed ? 1 : 0);
    // symlink_status looks at the link itself; following it would report on the target instead.
    EXPECT_EQ(std::filesystem::exists(std::filesystem::symlink_status(path)), !c.removed);
    EXPECT_TRUE(std::filesystem::exists(inside + "/file"));
}

// The first case is the one that is removed. Each of the others changes one thing about it, the
// process, the link or the folder's name, and that alone must keep the path.
INSTANTIATE_TEST_SUITE_P(Folders, StaleSweep,
                         ::testing::Values(StaleCase{"DeadProcess", "skineditor-drag-PID-aB3xYz",
                                                     StaleCase::Process::Dead, false, true},
                                           StaleCase{"RunningProcess", "skineditor-drag-PID-aB3xYz",
                                                     StaleCase::Process::Parent, false, false},
                                           StaleCase{"ThisProcess", "skineditor-drag-PID-aB3xYz",
                                                     StaleCase::Process::This, false, false},
                                           StaleCase{"LinkNamedForADeadProcess",
                                                     "skineditor-drag-PID-aB3xYz",
                                                     StaleCase::Process::Dead, true, false},
                                           StaleCase{"NoProcessId", "skineditor-drag-x-aB3xYz",
                                                     StaleCase::Process::Dead, false, false},
                                           StaleCase{"OtherProgram", "otherprogram-PID-aB3xYz",
                                                     StaleCase::Process::Dead, false, false}),
                         [](const auto& info) { return info.param.name; });

class EndingSignal : public ::testing::TestWithParam<int> {};

// The child drags an entry, prints its folder and waits in its event loop.
TEST_P(EndingSignal, RemovesTheFolderAndEndsTheProgramByTheSignal) {
    const int signal = GetParam();
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        // If the program cannot be run, the child exits with 127 and prints nothing, so the parent
        // reads an empty line.
        const char* program = SKN_DRAG_CHILD;
        ::execl(program, program, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    // Reading stops at the newline or at the end of the pipe. The end is seen only because the
    // parent has closed its own writing end; otherwise a child that failed early would leave this
    // loop waiting forever. A full line also means that the folder exists, as the child prints
    // after making it.
    std::string line;
    char c = 0;
    while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(out[0]);
    ASSERT_FALSE(line.empty()) << "the child printed no folder";
    EXPECT_TRUE(std::filesystem::exists(line + "/1/a.ini"));

    ASSERT_EQ(::kill(child, signal), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // This holds only if the signal itself ended the child; cleaning up and then calling exit
    // would fail here.
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << status;
    EXPECT_EQ(WTERMSIG(status), signal);
    // The child has been reaped by now, so its removal of the folder cannot still be under way.
    EXPECT_FALSE(std::filesystem::exists(line));
}

INSTANTIATE_TEST_SUITE_P(Signals, EndingSignal, ::testing::Values(SIGTERM, SIGINT),
                         [](const auto& info) {
                             return std::string(info.param == SIGTERM ? "Term" : "Interrupt");
                         });

}  // namespace
}  // namespace skn::test
