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
#include "gui/ExternalEditor.h"
#include "gui/PrivateFolder.h"
#include "tests/support/PackageBuilder.h"

namespace skn::test {
namespace {

TEST(DragFolder, IsOnePrivateFolderPerRunThatGoesWithIt) {
    Document document;
    document.New();
    ASSERT_TRUE(document.InsertFileBytes("a.ini", Bytes("[a]")));
    ASSERT_TRUE(document.InsertFileBytes("b.txt", Bytes("b")));
    auto folder = std::make_unique<DragFolder>();
    EXPECT_TRUE(folder->path().isEmpty()) << "nothing is made before the first drag";

    const QList<QUrl> first = folder->Files(document, {0, 1});
    const QList<QUrl> again = folder->Files(document, {1});
    ASSERT_EQ(first.size(), 2);
    ASSERT_EQ(again.size(), 1);
    EXPECT_EQ(again[0], first[1]) << "the same entry is handed out as the same file";
    const QString path = folder->path();
    EXPECT_EQ(QFileInfo(path).dir().path(), QDir::tempPath());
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
    bool removed;
    int (*sweep)(const QString& parent) = &DragFolder::RemoveStale;
    bool kept = false;  // the folder holds PrivateFolder::kKeptMarker

    friend void PrintTo(const StaleCase& c, std::ostream* os) { *os << c.name; }
};

class StaleSweep : public ::testing::TestWithParam<StaleCase> {};

TEST_P(StaleSweep, RemovesOnlyTheFoldersOfDeadProcesses) {
    const StaleCase& c = GetParam();
    TempDir dir;
    const pid_t pid = c.process == StaleCase::Process::Dead     ? DeadProcess()
                      : c.process == StaleCase::Process::Parent ? ::getppid()
                                                                : ::getpid();
    std::string name = c.folderName;
    if (const auto at = name.find("PID"); at != std::string::npos) {
        name.replace(at, 3, std::to_string(pid));
    }
    const std::string path = dir.File(name);
    const std::string inside = dir.File("kept");
    ASSERT_TRUE(std::filesystem::create_directory(inside));
    ASSERT_TRUE(WriteFile(inside + "/file", Bytes("x")));
    if (c.link) {
        std::filesystem::create_directory_symlink(inside, path);
    } else {
        ASSERT_TRUE(std::filesystem::create_directory(path));
        ASSERT_TRUE(WriteFile(path + "/a.ini", Bytes("a")));
        if (c.kept) {
            ASSERT_TRUE(WriteFile(path + "/" + PrivateFolder::kKeptMarker, ByteBuffer{}));
        }
    }

    EXPECT_EQ(c.sweep(QString::fromStdString(dir.path())), c.removed ? 1 : 0);
    EXPECT_EQ(std::filesystem::exists(std::filesystem::symlink_status(path)), !c.removed);
    EXPECT_TRUE(std::filesystem::exists(inside + "/file"));
}

INSTANTIATE_TEST_SUITE_P(
    Folders, StaleSweep,
    ::testing::Values(
        StaleCase{"DeadProcess", "skineditor-drag-PID-aB3xYz", StaleCase::Process::Dead, false,
                  true},
        StaleCase{"RunningProcess", "skineditor-drag-PID-aB3xYz", StaleCase::Process::Parent, false,
                  false},
        StaleCase{"ThisProcess", "skineditor-drag-PID-aB3xYz", StaleCase::Process::This, false,
                  false},
        StaleCase{"LinkNamedForADeadProcess", "skineditor-drag-PID-aB3xYz",
                  StaleCase::Process::Dead, true, false},
        StaleCase{"NoProcessId", "skineditor-drag-x-aB3xYz", StaleCase::Process::Dead, false,
                  false},
        StaleCase{"OtherProgram", "otherprogram-PID-aB3xYz", StaleCase::Process::Dead, false,
                  false},
        StaleCase{"EditFolderOfDeadProcess", "skineditor-edit-PID-aB3xYz", StaleCase::Process::Dead,
                  false, true, &ExternalEditor::RemoveStale},
        StaleCase{"EditFolderOfRunningProcess", "skineditor-edit-PID-aB3xYz",
                  StaleCase::Process::Parent, false, false, &ExternalEditor::RemoveStale},
        StaleCase{"DragFolderLeftByTheEditSweep", "skineditor-drag-PID-aB3xYz",
                  StaleCase::Process::Dead, false, false, &ExternalEditor::RemoveStale},
        StaleCase{"KeptEditFolderOfDeadProcess", "skineditor-edit-PID-aB3xYz",
                  StaleCase::Process::Dead, false, false, &ExternalEditor::RemoveStale, true}),
    [](const auto& info) { return info.param.name; });

struct SignalCase {
    std::string name;
    const char* folder;  // what the child makes: "drag" or "edit"
    int signal;

    friend void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }
};

class EndingSignal : public ::testing::TestWithParam<SignalCase> {};

// The child makes its folder, prints it and waits in its event loop.
TEST_P(EndingSignal, RemovesTheFolderAndEndsTheProgramByTheSignal) {
    const SignalCase& c = GetParam();
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        const char* program = SKN_FOLDER_CHILD;
        ::execl(program, program, c.folder, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    std::string line;
    char ch = 0;
    while (::read(out[0], &ch, 1) == 1 && ch != '\n') line += ch;
    ::close(out[0]);
    ASSERT_FALSE(line.empty()) << "the child printed no folder";
    EXPECT_TRUE(std::filesystem::exists(line + "/1/a.ini"));
    EXPECT_EQ(std::filesystem::path(line).filename().string().rfind(
                  "skineditor-" + std::string(c.folder) + "-" + std::to_string(child) + "-", 0),
              0U)
        << line;
    struct stat info {};
    ASSERT_EQ(::stat(line.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700U);

    ASSERT_EQ(::kill(child, c.signal), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << status;
    EXPECT_EQ(WTERMSIG(status), c.signal);
    EXPECT_FALSE(std::filesystem::exists(line));
}

INSTANTIATE_TEST_SUITE_P(Signals, EndingSignal,
                         ::testing::Values(SignalCase{"DragTerm", "drag", SIGTERM},
                                           SignalCase{"DragInterrupt", "drag", SIGINT},
                                           SignalCase{"EditTerm", "edit", SIGTERM},
                                           SignalCase{"EditInterrupt", "edit", SIGINT}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace skn::test
