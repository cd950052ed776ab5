/*
 * Checks how DragFiles turns package entries into files on disk for a drag, and when it may hand
 * out a file made earlier. Each test builds a small package in memory, calls Files with entry
 * indices in row order and compares the returned paths, flags and file contents. The reuse test
 * drags one entry three times through the same DragFiles object, because what that object and its
 * folder keep from one call decides the result of the next.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "core/FileSystem.h"
#include "editor/DragFiles.h"
#include "tests/support/PackageBuilder.h"

namespace skn {
namespace {

using test::Bytes;
using test::ReadFileText;

// Derives size from the converted bytes, so the entry's stated length and its data agree.
SkinEntry Entry(std::string name, const std::string& data) {
    SkinEntry entry;
    entry.name = std::move(name);
    entry.data = Bytes(data);
    entry.size = static_cast<std::int32_t>(entry.data.size());
    return entry;
}

SkinPackage PackageOf(std::vector<SkinEntry> entries) {
    SkinPackage package;
    ResetPackage(package);
    package.entries = std::move(entries);
    return package;
}

TEST(DragFiles, HandOutEachPlannedEntryOnceInTheRowsOrder) {
    test::TempDir dir;
    DragFiles files(dir.path());
    SkinPackage package = PackageOf({Entry("a.ini", "first"), Entry("odd\x81\x20", "odd"),
                                     Entry("a.ini", "second"), Entry("../up", "refused")});
    package.entries.push_back(Entry("broken.txt", ""));
    package.entries.back().damageCode = -3;

    // Rows are taken left to right: 1 is handed out, 2 claims the name a.ini, 0 then loses it as a
    // duplicate, 3 has a refused name, 4 carries a damage code and the final 1 is a repeat.
    const std::vector<DragFile> handed = files.Files(package, {1, 2, 0, 3, 4, 1});
    ASSERT_EQ(handed.size(), 2u) << "the second a.ini, the refused, damaged and repeated go";
    EXPECT_EQ(handed[0].index, 1u);
    // The bytes 0x81 and 0x20 of the entry name appear as %81 and %20 in the file name.
    EXPECT_EQ(handed[0].path, dir.path() + "/1/odd%81%20");
    EXPECT_EQ(handed[1].index, 2u);
    EXPECT_EQ(handed[1].path, dir.path() + "/1/a.ini");
    // Entry 2 stands before entry 0 in the rows, so its text wins although entry 0 comes first in
    // the package.
    EXPECT_EQ(ReadFileText(handed[1].path), "second");
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "/1/broken.txt"));
}

// What happens between two drags of the same entry.
struct ReuseCase {
    std::string name;
    enum class Between { Nothing, EntryChanged, FileChanged, FileRemoved } between;
    bool reused;
    std::string secondPath;  // under the folder
    bool firstFileKept;      // the first file still holds the first data

    friend void PrintTo(const ReuseCase& c, std::ostream* os) { *os << c.name; }
};

class DragAgain : public ::testing::TestWithParam<ReuseCase> {};

TEST_P(DragAgain, ReusesTheFileOnlyWhileItHoldsTheEntrysData) {
    const ReuseCase& c = GetParam();
    test::TempDir dir;
    DragFiles files(dir.path());
    SkinPackage package = PackageOf({Entry("a.ini", "first")});
    const std::vector<DragFile> first = files.Files(package, {0});
    ASSERT_EQ(first.size(), 1u);
    EXPECT_FALSE(first[0].reused);
    // Taken before the change below, so that a later rewrite can be noticed even if it left the
    // same bytes.
    const std::optional<FileIdentity> before = IdentityOf(first[0].path);

    using B = ReuseCase::Between;
    // Both replacement texts, here and on disk below, have five bytes like "first", so a
    // comparison of lengths alone would miss the change.
    if (c.between == B::EntryChanged) package.entries[0] = Entry("a.ini", "other");
    if (c.between == B::FileChanged) {
        ASSERT_TRUE(test::WriteFile(first[0].path, Bytes("fiRst")));
    }
    if (c.between == B::FileRemoved) std::filesystem::remove(first[0].path);

    // Planning first shows what would be written; the Files call after it must still reach the
    // same decision.
    const DragFiles::Plan plan = files.PlanDrag(package, {0});
    ASSERT_EQ(plan.files.size(), 1u);
    EXPECT_EQ(plan.toWrite.items.size(), c.reused ? 0u : 1u);
    const std::vector<DragFile> second = files.Files(package, {0});
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].reused, c.reused);
    EXPECT_EQ(second[0].path, dir.path() + "/" + c.secondPath);
    EXPECT_EQ(ReadFileText(second[0].path),
              std::string(package.entries[0].data.begin(), package.entries[0].data.end()));
    if (c.reused) {
        EXPECT_EQ(IdentityOf(second[0].path), before) << "not written again";
    }
    if (c.firstFileKept) {
        EXPECT_EQ(ReadFileText(first[0].path), "first");
    }

    // A third drag of the same data finds the second file.
    const std::vector<DragFile> third = files.Files(package, {0});
    ASSERT_EQ(third.size(), 1u);
    EXPECT_TRUE(third[0].reused);
    EXPECT_EQ(third[0].path, second[0].path);
}

// A differing file stays in place and the new one goes to folder 2; once the file is removed, its
// path in folder 1 is used again.
INSTANTIATE_TEST_SUITE_P(
    Cases, DragAgain,
    ::testing::Values(
        ReuseCase{"Unchanged", ReuseCase::Between::Nothing, true, "1/a.ini", true},
        ReuseCase{"EntryChanged", ReuseCase::Between::EntryChanged, false, "2/a.ini", true},
        ReuseCase{"FileChangedOnDisk", ReuseCase::Between::FileChanged, false, "2/a.ini", false},
        ReuseCase{"FileRemoved", ReuseCase::Between::FileRemoved, false, "1/a.ini", false}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace skn
