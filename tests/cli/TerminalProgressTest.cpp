#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/cli/RunTool.h"
#include "tests/support/PackageBuilder.h"

namespace skn {
namespace {

using test::Bytes;
using test::PackageBuilder;
using test::RunSkntool;
using test::TempDir;

constexpr int kEntries = 300;

struct Captured {
    int code = -1;
    std::string out;
    std::string err;  // the bytes that reached the terminal or the pipe
};

// Runs skntool here with standard error put on a raw pseudo-terminal (or a pipe) meanwhile,
// and std::cerr as the commands' error stream, as the program has it. Not in a child: the
// thread pool of the parent would not be there. A thread reads, with a deadline.
Captured RunWithStandardError(const std::vector<std::string>& args, bool terminal) {
    Captured captured;
    int reader = -1;
    int writer = -1;
    if (terminal) {
        if (::openpty(&reader, &writer, nullptr, nullptr, nullptr) != 0) {
            ADD_FAILURE() << "openpty: " << std::strerror(errno);
            return captured;
        }
        // Bytes as written: no "\n" made "\r\n" on the way.
        termios mode{};
        ::tcgetattr(writer, &mode);
        ::cfmakeraw(&mode);
        ::tcsetattr(writer, TCSANOW, &mode);
    } else {
        int ends[2];
        if (::pipe(ends) != 0) {
            ADD_FAILURE() << "pipe: " << std::strerror(errno);
            return captured;
        }
        reader = ends[0];
        writer = ends[1];
    }
    bool late = false;
    std::thread reading([&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd ready{reader, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
                late = true;
                return;
            }
            char buffer[4096];
            const ssize_t n = ::read(reader, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            // 0 at a pipe's end, EIO once the terminal's last writer closed it.
            if (n <= 0) return;
            captured.err.append(buffer, static_cast<std::size_t>(n));
        }
    });
    std::cerr.flush();
    const int saved = ::dup(STDERR_FILENO);
    ::dup2(writer, STDERR_FILENO);
    ::close(writer);
    {
        const cli::CommandTable table = test::SkntoolTable();
        std::istringstream in;
        std::ostringstream out;
        captured.code = cli::Run(table, args, in, out, std::cerr);
        captured.out = out.str();
    }
    std::cerr.flush();
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    reading.join();
    ::close(reader);
    EXPECT_FALSE(late) << "the output did not end within the deadline";
    return captured;
}

struct ProgressCase {
    std::string name;
    // @pkg, @folder (unpacked from @pkg), @new (no such folder yet), @out and @x (an empty
    // folder) stand for paths of the test's folder.
    std::vector<std::string> args;
    bool terminal = true;
    std::string line;  // how the progress line starts ("unpack: "), or "" for none
    std::string unit;
    std::string out;        // what standard output gets, with the same words for paths
    bool link = false;      // @folder holds a symbolic link, which pack warns of
    std::string message{};  // what standard error gets besides the line, after it
};

// Every "@name" in `text` (a letter after "@" up to the next non-letter) as dir.File(name).
std::string Substituted(const std::string& text, const TempDir& dir) {
    std::string result;
    for (std::size_t at = 0; at < text.size();) {
        if (text[at] != '@') {
            result += text[at++];
            continue;
        }
        std::size_t end = at + 1;
        while (end < text.size() && std::islower(static_cast<unsigned char>(text[end]))) ++end;
        result += dir.File(text.substr(at + 1, end - at - 1));
        at = end;
    }
    return result;
}

class TerminalProgressTable : public ::testing::TestWithParam<ProgressCase> {};

TEST_P(TerminalProgressTable, ShowsAndClearsTheLineOnlyOnATerminal) {
    const ProgressCase& row = GetParam();
    TempDir dir;
    PackageBuilder package;
    for (int i = 0; i < kEntries; ++i) {
        package.Add("entry" + std::to_string(i) + ".txt", Bytes("text " + std::to_string(i)));
    }
    ASSERT_TRUE(test::WriteFile(dir.File("pkg"), package.Build()));
    ASSERT_EQ(RunSkntool({"unpack", dir.File("pkg"), dir.File("folder")}).code, 0);
    std::filesystem::create_directory(dir.File("x"));
    if (row.link) std::filesystem::create_symlink("entry0.txt", dir.File("folder/zlink"));
    std::vector<std::string> args;
    for (const std::string& arg : row.args) args.push_back(Substituted(arg, dir));

    Captured run = RunWithStandardError(args, row.terminal);
    EXPECT_EQ(run.code, 0) << run.err;
    // Standard output is as without a terminal.
    EXPECT_EQ(run.out, Substituted(row.out, dir));
    const std::string message = Substituted(row.message, dir);
    if (row.line.empty()) {
        EXPECT_EQ(run.err, message);
        return;
    }
    // The line is gone before any message.
    ASSERT_TRUE(run.err.ends_with("\r" + message)) << run.err;
    run.err.resize(run.err.size() - message.size());
    // "\rLINE\rLINE...\r<spaces>\r": each piece a progress line or the spaces that clear it.
    ASSERT_TRUE(run.err.starts_with("\r" + row.line + "0/" + std::to_string(kEntries))) << run.err;
    ASSERT_TRUE(run.err.ends_with("\r")) << run.err;
    const std::regex progress(row.line + "[0-9]+/" + std::to_string(kEntries) + " " + row.unit +
                              " *");
    std::vector<std::string> pieces;
    std::stringstream split(run.err.substr(1, run.err.size() - 2));
    for (std::string piece; std::getline(split, piece, '\r');) pieces.push_back(piece);
    ASSERT_GE(pieces.size(), 2u);
    std::size_t widest = 0;
    for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
        EXPECT_TRUE(std::regex_match(pieces[i], progress)) << pieces[i];
        widest = std::max(widest, pieces[i].size());
    }
    EXPECT_EQ(pieces.back(), std::string(widest, ' '));
}

INSTANTIATE_TEST_SUITE_P(
    Commands, TerminalProgressTable,
    ::testing::Values(
        ProgressCase{"UnpackOnATerminal",
                     {"unpack", "@pkg", "@new"},
                     true,
                     "unpack: ",
                     "entries",
                     "unpacked 300 entries into @new\n"},
        ProgressCase{"UnpackToAPipe",
                     {"unpack", "@pkg", "@new"},
                     false,
                     "",
                     "",
                     "unpacked 300 entries into @new\n"},
        ProgressCase{"UnpackQuietOnATerminal", {"unpack", "-q", "@pkg", "@new"}, true, "", "", ""},
        ProgressCase{"PackOnATerminal",
                     {"pack", "@folder", "@out"},
                     true,
                     "pack: ",
                     "files",
                     "@out: 300 kept, 0 changed, 0 added, 0 removed\n"},
        ProgressCase{"PackToAPipe",
                     {"pack", "@folder", "@out"},
                     false,
                     "",
                     "",
                     "@out: 300 kept, 0 changed, 0 added, 0 removed\n"},
        ProgressCase{"PackWithAWarningOnATerminal",
                     {"pack", "@folder", "@out"},
                     true,
                     "pack: ",
                     "files",
                     "@out: 300 kept, 0 changed, 0 added, 0 removed\n",
                     true,
                     "skntool: @folder/zlink: warning: is a symbolic link, which is not "
                     "followed; not packed\n"},
        ProgressCase{"PackWithAWarningToAPipe",
                     {"pack", "@folder", "@out"},
                     false,
                     "",
                     "",
                     "@out: 300 kept, 0 changed, 0 added, 0 removed\n",
                     true,
                     "skntool: @folder/zlink: warning: is a symbolic link, which is not "
                     "followed; not packed\n"},
        ProgressCase{"PackQuietOnATerminal", {"pack", "-q", "@folder", "@out"}, true, "", "", ""},
        ProgressCase{"ExtractOnATerminal",
                     {"extract", "--directory=@x", "@pkg"},
                     true,
                     "extract: ",
                     "entries",
                     ""},
        ProgressCase{"ExtractToAPipe", {"extract", "--directory=@x", "@pkg"}, false, "", "", ""},
        ProgressCase{"ExtractQuietOnATerminal",
                     {"extract", "-q", "--directory=@x", "@pkg"},
                     true,
                     "",
                     "",
                     ""}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace skn
