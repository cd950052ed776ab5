/*
 * Checks whether a path counts as an existing plain file under two rules: one treats the last part
 * as a Windows search pattern, the other takes it literally. A temporary folder with a few files
 * and one subfolder is built for each test, and a table gives the expected answer under both
 * rules. A separate test covers bare names, which depend on the current folder of the process.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>

#include "core/FileSystem.h"

namespace skn {
namespace {

namespace fs = std::filesystem;

// A folder holding theme1.skn, .hidden.skn, 1*2.skn and the folder sub.
class FileExistsFixture {
  public:
    FileExistsFixture() {
        std::string pattern = (fs::temp_directory_path() / "skn-exists-XXXXXX").string();
        // mkdtemp overwrites the X characters in place, so it needs the string's own writable
        // buffer.
        root_ = ::mkdtemp(pattern.data());
        // Each temporary stream closes at the end of its statement, so the files are complete
        // before a test looks for them.
        std::ofstream(root_ / "theme1.skn") << "x";
        std::ofstream(root_ / ".hidden.skn") << "x";
        std::ofstream(root_ / "1*2.skn") << "x";
        fs::create_directory(root_ / "sub");
    }
    ~FileExistsFixture() {
        // The overload with an error code does not throw, which matters in a destructor.
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    std::string Path(const std::string& relative) const { return (root_ / relative).string(); }

  private:
    fs::path root_;
};

// Holds one path with the answers for both rules; the name also becomes the end of the test name.
struct ExistsCase {
    const char* name;
    std::string relative;  // "" for the empty path itself
    bool expected;         // by the Windows search rule
    bool literal;          // by the literal rule, this system's
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const ExistsCase& c, std::ostream* os) { *os << c.name; }

class FileExistsTest : public ::testing::TestWithParam<ExistsCase> {
  protected:
    FileExistsFixture files_;
};

TEST_P(FileExistsTest, AnswersForPlainFilesOnly) {
    const ExistsCase& c = GetParam();
    // Path("") would give the folder itself, so the empty path has to be passed on unchanged.
    const std::string path = c.relative.empty() ? std::string() : files_.Path(c.relative);
    EXPECT_EQ(FileExists(path, ExistsRule::SearchPattern), c.expected) << path;
    EXPECT_EQ(FileExists(path, ExistsRule::Literal), c.literal) << path;
    // Called without a rule, FileExists must answer as the literal rule does.
    EXPECT_EQ(FileExists(path), c.literal) << path;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FileExistsTest,
    ::testing::Values(ExistsCase{"Empty", "", false, false},
                      ExistsCase{"PlainFile", "theme1.skn", true, true},
                      ExistsCase{"Folder", "sub", false, false},
                      ExistsCase{"FolderTrailingSeparator", "sub/", false, false},
                      ExistsCase{"HiddenFile", ".hidden.skn", false, true},
                      ExistsCase{"MissingFile", "theme2.skn", false, false},
                      ExistsCase{"MissingFolder", "nowhere/theme1.skn", false, false},
                      ExistsCase{"QuestionMarkMatches", "theme?.skn", true, false},
                      ExistsCase{"QuestionMarkNeedsOneChar", "theme??.skn", false, false},
                      ExistsCase{"StarMatches", "*.skn", true, false},
                      ExistsCase{"StarMatchesNameWithStar", "1*", true, false},
                      ExistsCase{"StarSkipsHidden", ".hid*", false, false},
                      ExistsCase{"StarSkipsFolders", "su*", false, false},
                      ExistsCase{"CaseDiffers", "THEME1.SKN", false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FileExistsRelative, BareNameSearchesCurrentFolder) {
    FileExistsFixture files;
    const fs::path before = fs::current_path();
    // Path("") yields the fixture's folder with a trailing separator, which becomes the current
    // folder.
    fs::current_path(files.Path(""));
    EXPECT_TRUE(FileExists("theme1.skn"));
    EXPECT_TRUE(FileExists("theme?.skn", ExistsRule::SearchPattern));
    EXPECT_FALSE(FileExists("theme?.skn", ExistsRule::Literal));
    EXPECT_FALSE(FileExists("sub"));
    // EXPECT checks let the test go on after a failure, so this line is still reached and the
    // folder is left before the fixture removes it.
    fs::current_path(before);
}

}  // namespace
}  // namespace skn
