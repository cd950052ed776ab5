/*
 * Checks how a path string is cut into its folder and its file name, with Windows and POSIX
 * separators alike, whatever platform runs the tests. Each table row goes through one
 * parameterised test that passes the style explicitly, and a separate test covers the calls that
 * leave the style out. The folder keeps its trailing separator, so folder plus name gives the path
 * back, except when the path holds no separator of its style: both functions then return the whole
 * string.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "core/Paths.h"

namespace skn {
namespace {

using namespace std::string_literals;

struct SplitCase {
    const char* name;
    PathStyle style;
    std::string path;
    std::string fileName;
    std::string folder;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }

class PathSplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P(PathSplit, FileNameOfAndFolderOf) {
    const SplitCase& c = GetParam();
    EXPECT_EQ(FileNameOf(c.path, c.style), c.fileName);
    EXPECT_EQ(FolderOf(c.path, c.style), c.folder);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PathSplit,
    ::testing::Values(
        SplitCase{"WindowsNested", PathStyle::Windows, R"(C:\Skins\theme.skn)", "theme.skn",
                  R"(C:\Skins\)"},
        SplitCase{"WindowsRoot", PathStyle::Windows, R"(C:\theme.skn)", "theme.skn", R"(C:\)"},
        SplitCase{"WindowsBareName", PathStyle::Windows, "theme.skn", "theme.skn", "theme.skn"},
        SplitCase{"WindowsTrailingSeparator", PathStyle::Windows, R"(C:\Skins\)", "",
                  R"(C:\Skins\)"},
        SplitCase{"WindowsForwardSlashIsOrdinary", PathStyle::Windows, "C:/Skins/theme.skn",
                  "C:/Skins/theme.skn", "C:/Skins/theme.skn"},
        SplitCase{"WindowsEmpty", PathStyle::Windows, "", "", ""},
        SplitCase{"PosixNested", PathStyle::Posix, "/home/x/Skins/theme.skn", "theme.skn",
                  "/home/x/Skins/"},
        SplitCase{"PosixRoot", PathStyle::Posix, "/theme.skn", "theme.skn", "/"},
        SplitCase{"PosixBareName", PathStyle::Posix, "theme.skn", "theme.skn", "theme.skn"},
        SplitCase{"PosixTrailingSeparator", PathStyle::Posix, "/home/x/Skins/", "",
                  "/home/x/Skins/"},
        SplitCase{"PosixBackslashIsOrdinary", PathStyle::Posix, R"(C:\Skins\theme.skn)",
                  R"(C:\Skins\theme.skn)", R"(C:\Skins\theme.skn)"},
        SplitCase{"PosixEmpty", PathStyle::Posix, "", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Holds only on a platform whose native separator is a slash. The table above is registered as
// Cases/PathSplit, so this plain TEST can use the same name without sharing its fixture.
TEST(PathSplit, NativeStyleSplitsAtSlash) {
    EXPECT_EQ(FileNameOf("/home/x/skin.ini"), "skin.ini");
    EXPECT_EQ(FolderOf("/home/x/skin.ini"), "/home/x/");
    EXPECT_EQ(PathSeparator(), '/');
}

}  // namespace
}  // namespace skn
