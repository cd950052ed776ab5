/*
 * Checks when the private folders behind drags and external edits are made, removed or kept, using
 * real folders and real processes. The first test follows one folder through its object's life,
 * and the sweep cases build leftover folders by hand and run a static RemoveStale over them. The
 * signal tests start the helper program, read the folder paths it prints, end it with a signal and
 * look at the disk only once it has been waited for. Paths must be read before the signal goes
 * out, because a printed line is the proof that the folders exist.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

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
    // The sizes are asserted before the lists are indexed, so a failed Files call stops the test
    // instead of reading past the end.
    ASSERT_EQ(first.size(), 2);
    ASSERT_EQ(again.size(), 1);
    EXPECT_EQ(again[0], first[1]) << "the same entry is handed out as the same file";
    // A copy of the path, because the folder object is destroyed before the last check.
    const QString path = folder->path();
    EXPECT_EQ(QFileInfo(path).dir().path(), QDir::tempPath());
    // The process ID in the name is what lets a later sweep tell a leftover folder from one in
    // use.
    EXPECT_TRUE(QFileInfo(path).fileName().startsWith(
        QStringLiteral("skineditor-drag-%1-").arg(::getpid())));
    EXPECT_EQ(QFileInfo(path).permissions() & (QFile::ReadOther | QFile::ReadGroup), 0);
    EXPECT_TRUE(first[0].toLocalFile().startsWith(path + "/"));

    folder.reset();
    EXPECT_FALSE(QFileInfo::exists(path));
}

// One candidate path for a sweep: what it is called, whose process ID it carries and whether it
// should survive.
struct StaleCase {
    std::string name;
    std::string folderName;  // "PID" stands for the process ID of the case
    enum class Process { Dead, Parent, This } process;
    bool link;  // a symbolic link to a folder, named like a drag folder
    bool removed;
    // The sweep under test. Cases for edit folders replace this default with the one from
    // ExternalEditor.
    int (*sweep)(const QString& parent) = &DragFolder::RemoveStale;
    bool kept = false;  // the folder holds PrivateFolder::kKeptMarker

    // GoogleTest finds this by argument-dependent lookup and prints the case name instead of the
    // raw bytes of the struct.
    friend void PrintTo(const StaleCase& c, std::ostream* os) { *os << c.name; }
};

class StaleSweep : public ::testing::TestWithParam<StaleCase> {};

TEST_P(StaleSweep, RemovesOnlyTheFoldersOfDeadProcesses) {
    const StaleCase& c = GetParam();
    TempDir dir;
    // The parent stands for a process that is running but is not this one, so a sweep that spared
    // only its own folders would fail that case.
    const pid_t pid = c.process == StaleCase::Process::Dead     ? DeadProcess()
                      : c.process == StaleCase::Process::Parent ? ::getppid()
                                                                : ::getpid();
    std::string name = c.folderName;
    // With process ID 4321, "skineditor-drag-PID-aB3xYz" becomes "skineditor-drag-4321-aB3xYz".
    // The name in NoProcessId has no "PID" and stays as it is.
    if (const auto at = name.find("PID"); at != std::string::npos) {
        name.replace(at, 3, std::to_string(pid));
    }
    const std::string path = dir.File(name);
    // Present in each case, as the target of the link or as a bystander whose name matches no
    // sweep.
    const std::string inside = dir.File("kept");
    ASSERT_TRUE(std::filesystem::create_directory(inside));
    ASSERT_TRUE(WriteFile(inside + "/file", Bytes("x")));
    if (c.link) {
        std::filesystem::create_directory_symlink(inside, path);
    } else {
        ASSERT_TRUE(std::filesystem::create_directory(path));
        ASSERT_TRUE(WriteFile(path + "/a.ini", Bytes("a")));
        if (c.kept) {
            // The marker is written empty, so its presence alone has to stop the sweep.
            ASSERT_TRUE(WriteFile(path + "/" + PrivateFolder::kKeptMarker, ByteBuffer{}));
        }
    }

    // At most one item under the parent may go, so the sweep's count is 1 or 0.
    EXPECT_EQ(c.sweep(QString::fromStdString(dir.path())), c.removed ? 1 : 0);
    // symlink_status looks at the link itself. Following it would report on the target and miss a
    // removed link.
    EXPECT_EQ(std::filesystem::exists(std::filesystem::symlink_status(path)), !c.removed);
    // Guards against a sweep that deletes through the link into the folder it points to.
    EXPECT_TRUE(std::filesystem::exists(inside + "/file"));
}

// Most cases change one thing against DeadProcess: the owner, the kind of file or the name. The
// edit cases repeat this for the other sweep, which must also leave drag folders alone and respect
// the marker.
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
    // Serves twice: as the child's argument and as the middle part of the folder name that the
    // test expects.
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
    // The parent has closed its write end, so a child that ends without printing gives end of file
    // and an empty line here rather than a read that never returns.
    std::string line;
    char ch = 0;
    while (::read(out[0], &ch, 1) == 1 && ch != '\n') line += ch;
    ::close(out[0]);
    ASSERT_FALSE(line.empty()) << "the child printed no folder";
    // The first file handed out lies in a subfolder named 1, for drags and for edits alike.
    EXPECT_TRUE(std::filesystem::exists(line + "/1/a.ini"));
    // rfind with position 0 tests for a prefix. Exec keeps the process ID, so the ID from fork is
    // the one in the name: child 4321 gives "skineditor-drag-4321-".
    EXPECT_EQ(std::filesystem::path(line).filename().string().rfind(
                  "skineditor-" + std::string(c.folder) + "-" + std::to_string(child) + "-", 0),
              0U)
        << line;
    struct stat info {};
    ASSERT_EQ(::stat(line.c_str(), &info), 0);
    // The mask drops the file type bits. What is left must be access for the owner and nobody
    // else.
    EXPECT_EQ(info.st_mode & 0777, 0700U);

    ASSERT_EQ(::kill(child, c.signal), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // An ordinary exit after cleaning up is not enough: the program must really die by the signal,
    // so that whoever started it sees that.
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << status;
    EXPECT_EQ(WTERMSIG(status), c.signal);
    // Checked after waitpid, when the child can no longer be in the middle of removing it.
    EXPECT_FALSE(std::filesystem::exists(line));
}

INSTANTIATE_TEST_SUITE_P(Signals, EndingSignal,
                         ::testing::Values(SignalCase{"DragTerm", "drag", SIGTERM},
                                           SignalCase{"DragInterrupt", "drag", SIGINT},
                                           SignalCase{"EditTerm", "edit", SIGTERM},
                                           SignalCase{"EditInterrupt", "edit", SIGINT}),
                         [](const auto& info) { return info.param.name; });

// A child of this test with its standard output and error read through pipes.
class Child {
  public:
    // Runs SKN_FOLDER_CHILD with `arguments` and TMPDIR set to `temporary`.
    Child(const std::vector<std::string>& arguments, const std::string& temporary) {
        // Made before the fork: the child may only exec.
        std::vector<std::string> environment{"TMPDIR=" + temporary};
        for (char** variable = environ; *variable != nullptr; ++variable) {
            // An inherited TMPDIR is left out, since a second entry would make it unclear which
            // one the child reads. 7 is the length of "TMPDIR=".
            if (std::strncmp(*variable, "TMPDIR=", 7) != 0) environment.emplace_back(*variable);
        }
        std::vector<char*> envp;
        // These pointers lead into the strings of environment, which must not grow or change from
        // here until execve.
        for (std::string& variable : environment) envp.push_back(variable.data());
        envp.push_back(nullptr);
        std::vector<std::string> words{SKN_FOLDER_CHILD};
        words.insert(words.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        int out[2];
        int err[2];
        // With close-on-exec the new program keeps only the copies made by dup2, so the pipes
        // reach end of file when it ends. On failure pid_ stays -1 and started() reports it.
        if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            ::dup2(err[1], STDERR_FILENO);
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
        ::close(out[1]);
        ::close(err[1]);
        out_ = out[0];
        err_ = err[0];
        // Through syscall: glibc's header lacks C linkage for C++.
        if (pid_ > 0) pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
    }
    ~Child() {
        // Covers a test that stopped early. SIGKILL cannot be caught, so the wait returns; a
        // reaped child is skipped because its process ID may already belong to another process.
        if (pid_ > 0 && !reaped_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        for (const int fd : {out_, err_, pidfd_}) {
            if (fd >= 0) ::close(fd);
        }
    }
    // A copy would close the same descriptors and kill the same child a second time.
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // Both are needed: without the pidfd, Wait would have nothing to poll.
    bool started() const { return pid_ > 0 && pidfd_ >= 0; }
    pid_t pid() const { return pid_; }

    // The next line of standard output; nullopt at its end or after 60 s.
    std::optional<std::string> ReadLine() {
        std::string line;
        char ch = 0;
        while (Ready(out_)) {
            // Reading byte by byte leaves what follows the newline in the pipe for the next call.
            // Text cut off by end of file is dropped.
            if (::read(out_, &ch, 1) != 1) return std::nullopt;
            if (ch == '\n') return line;
            line += ch;
        }
        return std::nullopt;
    }

    // Waits up to 60 s for the child to end; its wait status, or nullopt when it did not end.
    std::optional<int> Wait() {
        // A pidfd becomes readable when its process ends, which gives the wait a time limit that
        // waitpid lacks.
        if (!Ready(pidfd_)) return std::nullopt;
        int status = 0;
        if (::waitpid(pid_, &status, 0) != pid_) return std::nullopt;
        reaped_ = true;
        return status;
    }

    // Stops reading standard error: the child's writes to it fail from then on.
    void CloseErrors() {
        ::close(err_);
        // Makes Errors return an empty text and keeps the destructor from closing the descriptor
        // again.
        err_ = -1;
    }

    // Standard error once the child has ended, to its end (60 s at most).
    std::string Errors() {
        std::string text;
        char buffer[4096];
        while (err_ >= 0 && Ready(err_)) {
            const ssize_t got = ::read(err_, buffer, sizeof buffer);
            // 0 is end of file, reached once no process holds the write end any more.
            if (got <= 0) break;
            text.append(buffer, static_cast<std::size_t>(got));
        }
        return text;
    }

  private:
    // True when fd can be read before the deadline.
    static bool Ready(int fd) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        pollfd ready{fd, POLLIN, 0};
        for (;;) {
            // The time left is worked out again on each round, so a poll interrupted by a signal
            // does not start the full 60 s over.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            const int got = ::poll(&ready, 1, static_cast<int>(left.count()));
            // A hang-up counts as ready too; the caller's read then returns 0 and sees the end.
            if (got > 0) return true;
            if (got < 0 && errno != EINTR) return false;
        }
    }

    pid_t pid_ = -1;
    int out_ = -1;
    int err_ = -1;
    int pidfd_ = -1;
    bool reaped_ = false;
};

struct KeepCase {
    std::string name;
    // One editor's folder per word, one handed-out file per letter (see PrivateFolderChild):
    // u unchanged, s the same bytes written again, c changed, d changed and declined, t changed
    // and taken back.
    std::vector<std::string> editors;
    // Runs parallel to editors: entry i tells whether the folder of editors[i] outlives the
    // signal.
    std::vector<bool> kept;  // by folder
    int signal = SIGTERM;
    bool errorsClosed = false;  // nothing reads the child's standard error when it is told

    friend void PrintTo(const KeepCase& c, std::ostream* os) { *os << c.name; }
};

class EndingSignalKeeps : public ::testing::TestWithParam<KeepCase> {};

// The files that hold "[after]" under folder.
int ChangedFiles(const std::string& folder) {
    int count = 0;
    for (const auto& item : std::filesystem::recursive_directory_iterator(folder)) {
        // The whole content must match, so files still holding "[before]" are not counted.
        if (item.is_regular_file() && ReadFileText(item.path().string()) == "[after]") ++count;
    }
    return count;
}

TEST_P(EndingSignalKeeps, OnlyFoldersWithChangesNotTakenBack) {
    const KeepCase& c = GetParam();
    ASSERT_EQ(c.editors.size(), c.kept.size());
    // The child's temporary folder, so the final sweep meets nothing from other runs.
    TempDir temporary;
    std::vector<std::string> arguments{"edits"};
    arguments.insert(arguments.end(), c.editors.begin(), c.editors.end());
    Child child(arguments, temporary.path());
    ASSERT_TRUE(child.started());
    std::vector<std::string> folders;
    // "ready" comes after every editor has played out its letters, so the signal cannot arrive
    // halfway through an edit. A child that fails earlier ends the loop with nullopt.
    for (std::optional<std::string> line = child.ReadLine(); line && *line != "ready";
         line = child.ReadLine()) {
        folders.push_back(*line);
    }
    // The streamed part is evaluated only on failure, so Errors does not wait here on a healthy
    // child.
    ASSERT_EQ(folders.size(), c.editors.size()) << child.Errors();
    for (const std::string& folder : folders) {
        ASSERT_EQ(std::filesystem::path(folder).parent_path(), temporary.path()) << folder;
    }

    // Closed before the signal, so the child's note meets a pipe without a reader. The check on
    // WTERMSIG then also shows that SIGPIPE did not end the child first.
    if (c.errorsClosed) child.CloseErrors();
    ASSERT_EQ(::kill(child.pid(), c.signal), 0);
    const std::optional<int> status = child.Wait();
    ASSERT_TRUE(status) << "the child did not end";
    ASSERT_TRUE(WIFSIGNALED(*status)) << "exit status " << *status;
    EXPECT_EQ(WTERMSIG(*status), c.signal);
    const std::string errors = child.Errors();

    for (std::size_t i = 0; i < folders.size(); ++i) {
        const std::string& folder = folders[i];
        const std::string note =
            "skn_private_folder_child: The files that the package did not take back stay in " +
            folder +
            ", where other programs may still save them; remove the folder when you "
            "no longer need it.\n";
        // With editors "u" and "c" only the second folder may be named. After CloseErrors the text
        // is empty, so no note is expected even for a kept folder.
        EXPECT_EQ(errors.find(note) != std::string::npos, c.kept[i] && !c.errorsClosed)
            << folder << "\n"
            << errors;
        EXPECT_EQ(std::filesystem::exists(folder), c.kept[i]) << folder;
        if (!c.kept[i]) continue;
        // The child is reaped by now, so its process ID no longer protects the folder from the
        // sweep below; the marker has to.
        EXPECT_TRUE(std::filesystem::exists(folder + "/" + PrivateFolder::kKeptMarker));
        const std::string& letters = c.editors[i];
        // Each of these letters wrote "[after]", while u and s leave "[before]". For "ud" the
        // count is 1.
        EXPECT_EQ(ChangedFiles(folder), std::count(letters.begin(), letters.end(), 'c') +
                                            std::count(letters.begin(), letters.end(), 'd') +
                                            std::count(letters.begin(), letters.end(), 't'));
    }
    // The next start's sweep leaves what was kept.
    EXPECT_EQ(ExternalEditor::RemoveStale(QString::fromStdString(temporary.path())), 0);
    for (std::size_t i = 0; i < folders.size(); ++i) {
        EXPECT_EQ(std::filesystem::exists(folders[i]), c.kept[i]) << folders[i];
    }
}

// One open change keeps a whole folder, and each folder is judged by itself. In {"tu", "ud"} the
// first folder's only change was taken back, so it goes; the second holds a declined one and
// stays.
INSTANTIATE_TEST_SUITE_P(
    Changes, EndingSignalKeeps,
    ::testing::Values(
        KeepCase{"NoChange", {"u"}, {false}}, KeepCase{"SameBytesWrittenAgain", {"s"}, {false}},
        KeepCase{"ChangedNotAskedYet", {"c"}, {true}},
        KeepCase{"ChangedAndDeclined", {"d"}, {true}}, KeepCase{"ChangedThenTaken", {"t"}, {false}},
        KeepCase{"ChangedByInterrupt", {"c"}, {true}, SIGINT},
        KeepCase{"OneOfTwoFilesChanged", {"uc"}, {true}},
        KeepCase{"TwoFoldersOneChanged", {"u", "c"}, {false, true}},
        KeepCase{"TwoFoldersOneTakenOneDeclined", {"tu", "ud"}, {false, true}},
        KeepCase{"NobodyReadsStandardError", {"c", "u"}, {true, false}, SIGTERM, true}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace skn::test
