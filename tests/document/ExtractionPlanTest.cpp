/*
 * Checks extraction in its two stages: planning decides for each chosen entry whether it would be
 * written, is a duplicate or is refused, and extraction then carries the plan out. The fixture
 * saves a package into a folder and loads it back, and the tests put files, folders and links in
 * the way before or after planning. Because the disk can change between the stages, the last suite
 * checks that extraction does not rely on what the plan saw. Results are compared as entry indexes
 * and as full folder listings, so a leftover temporary file fails too.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/PackageIo.h"
#include "document/ExtractionPlan.h"
#include "tests/support/PackageBuilder.h"

namespace skn::test {
namespace {

namespace fs = std::filesystem;

class ExtractionPlanTest : public ::testing::Test {
  protected:
    // The package at out/p.skn, so that one of its entries would land on the package itself.
    void Load(const std::vector<std::string>& names) {
        // Fails if the folder is already there, so a test can call Load only once.
        ASSERT_EQ(::mkdir(dir.File("out").c_str(), 0755), 0);
        ASSERT_TRUE(WriteNamedPackage(packagePath, names));
        ASSERT_TRUE(LoadPackage(packagePath, package));
    }

    // Must stay declared before packagePath, whose initialiser uses it; members are initialised in
    // the order of declaration.
    TempDir dir;
    std::string packagePath = dir.File("out/p.skn");
    SkinPackage package;
};

// What the plan says of one entry among the others.
struct PlanCase {
    const char* name;
    // Serves as both the package index and the position in the plan, which agree here because the
    // indexes are asked for in order from 0.
    std::size_t index;
    ExtractionItem::Action action;
    // Whether something already stands at the target's name, even a link that leads nowhere.
    bool exists;
    ErrorCode refusal;
};

void PrintTo(const PlanCase& c, std::ostream* os) { *os << c.name; }

class PlanEntry : public ExtractionPlanTest, public ::testing::WithParamInterface<PlanCase> {};

TEST_P(PlanEntry, SaysWhatExtractingItWouldDo) {
    Load({"a.txt", "here.txt", "link.txt", "a.txt", "..", "p.skn"});
    ASSERT_TRUE(WriteFile(dir.File("out/here.txt"), "here"));
    // The link's target does not exist, so a check that follows links would call the name free.
    // The plan must still report it as taken.
    fs::create_symlink(dir.File("nothing"), dir.File("out/link.txt"));

    // 99 lies past the six entries and is dropped without an error, leaving items 0 to 5.
    const ExtractionPlan plan =
        PlanExtraction(package, packagePath, {0, 1, 2, 3, 4, 5, 99}, dir.File("out"));

    // The folder comes back with a slash at its end, so a target is simply the folder followed by
    // the file name.
    EXPECT_EQ(plan.folder, dir.File("out/"));
    ASSERT_EQ(plan.items.size(), 6u) << "an index outside the package is left out";
    const ExtractionItem& item = plan.items.at(GetParam().index);
    EXPECT_EQ(item.index, GetParam().index);
    EXPECT_EQ(item.fileName, ExtractFileName(package.entries[item.index].name));
    EXPECT_EQ(item.target, plan.folder + item.fileName);
    EXPECT_EQ(item.action, GetParam().action);
    EXPECT_EQ(item.exists, GetParam().exists);
    EXPECT_EQ(item.refusal.code(), GetParam().refusal);
}

// The second a.txt is a duplicate within the plan, not on disk, so exists stays false. The
// package's own file is refused with the code Exists, yet its exists flag is false as well: the
// flag does not explain a refusal.
INSTANTIATE_TEST_SUITE_P(
    Entries, PlanEntry,
    ::testing::Values(
        PlanCase{"Fresh", 0, ExtractionItem::Action::Write, false, ErrorCode::Ok},
        PlanCase{"OverAFile", 1, ExtractionItem::Action::Write, true, ErrorCode::Ok},
        PlanCase{"OverADanglingLink", 2, ExtractionItem::Action::Write, true, ErrorCode::Ok},
        PlanCase{"SecondOfOneName", 3, ExtractionItem::Action::Duplicate, false, ErrorCode::Ok},
        PlanCase{"UnsafeName", 4, ExtractionItem::Action::Refused, false, ErrorCode::NameRefused},
        PlanCase{"ThePackageItself", 5, ExtractionItem::Action::Refused, false, ErrorCode::Exists}),
    [](const auto& info) { return std::string(info.param.name); });

// Without an own file the package's name is a target like any other; so is it with a suffix.
TEST_F(ExtractionPlanTest, WithoutAnOwnFileThePackagesNameIsAnExistingTarget) {
    Load({"a.txt", "p.skn"});

    // An empty path stands for a package without a file of its own. Load still wrote p.skn into
    // the folder, so that entry counts as the one existing target.
    const ExtractionPlan plan = PlanExtraction(package, {}, {0, 1}, dir.File("out"));

    ASSERT_EQ(plan.items.size(), 2u);
    EXPECT_EQ(plan.items[1].action, ExtractionItem::Action::Write);
    EXPECT_TRUE(plan.items[1].exists);
    EXPECT_EQ(plan.ExistingCount(), 1u);
    const ExtractionPlan png = PlanExtraction(package, packagePath, {1}, dir.File("out"), ".png");
    EXPECT_EQ(png.items[0].target, dir.File("out/p.skn.png")) << "the suffix follows the name";
    // With the suffix the target is p.skn.png, which no longer meets the package's own file, so
    // the refusal does not apply.
    EXPECT_EQ(png.items[0].action, ExtractionItem::Action::Write);
}

// Stopping between files leaves every written file whole and no temporary file behind.
TEST_F(ExtractionPlanTest, ExtractionStopsBetweenFilesWhenAsked) {
    std::vector<std::string> names;
    std::vector<std::size_t> all;
    for (int i = 0; i < 200; ++i) {
        // Starting at 1000 keeps the numbers at four digits, f1000 to f1199, so the order by name
        // equals the package order and the listing can be compared with a prefix of names.
        names.push_back("f" + std::to_string(1000 + i) + ".txt");
        all.push_back(static_cast<std::size_t>(i));
    }
    Load(names);
    // A folder apart from the package's, so the listing holds nothing but extracted files.
    ASSERT_TRUE(fs::create_directory(dir.File("dest")));
    const ExtractionPlan plan = PlanExtraction(package, packagePath, all, dir.File("dest"));

    std::size_t asked = 0;
    // The callback receives the number of files done and returns whether to go on. It agrees at 0
    // and declines at the next call, so exactly one batch is written.
    const ExtractionReport report =
        ExtractPlanned(package, plan, ExistingFiles::Replace, [&](std::size_t done) {
            ++asked;
            return done == 0;
        });

    EXPECT_EQ(asked, 2u) << "asked before the first batch and stopped before the second";
    EXPECT_TRUE(report.stopped);
    ASSERT_FALSE(report.written.empty());
    // The batch size is not fixed here; the test only needs one batch to be smaller than the 200
    // files.
    ASSERT_LT(report.written.size(), names.size());
    const std::vector<std::size_t> prefix(
        all.begin(), all.begin() + static_cast<std::ptrdiff_t>(report.written.size()));
    EXPECT_EQ(report.written, prefix);
    const std::vector<std::string> expected(
        names.begin(), names.begin() + static_cast<std::ptrdiff_t>(report.written.size()));
    EXPECT_EQ(Listing(dir.File("dest")), expected);
    EXPECT_EQ(ReadFileText(dir.File("dest/f1000.txt")), "content of f1000.txt");
}

// A plan of an empty folder looks at no target; names that appear before the files are
// written are still met as a plan of a full folder meets them: a file replaced (or kept with
// Skip), a folder or a link at the name never written through, and no temporary file left.
struct AppearedCase {
    const char* name;
    ExistingFiles existing;
    // Package indexes expected in the report. In both cases the three lists together name each of
    // the four entries once.
    std::vector<std::size_t> written;
    std::vector<std::size_t> skipped;
    std::vector<std::size_t> failed;
    std::string fileAfter;  // what came.txt holds afterwards
};

void PrintTo(const AppearedCase& c, std::ostream* os) { *os << c.name; }

class NameAppears : public ExtractionPlanTest,
                    public ::testing::WithParamInterface<AppearedCase> {};

TEST_P(NameAppears, AfterThePlanOfAnEmptyFolder) {
    Load({"new.txt", "came.txt", "folder.txt", "link.txt"});
    ASSERT_TRUE(fs::create_directory(dir.File("dest")));
    const ExtractionPlan plan =
        PlanExtraction(package, packagePath, {0, 1, 2, 3}, dir.File("dest"));
    // Guards the premise: the plan must have seen an empty folder, or the names created next would
    // not come as a surprise to it.
    ASSERT_TRUE(plan.folderEmpty);
    ASSERT_TRUE(WriteFile(dir.File("dest/came.txt"), "someone's"));
    ASSERT_TRUE(fs::create_directory(dir.File("dest/folder.txt")));
    fs::create_symlink(dir.File("elsewhere"), dir.File("dest/link.txt"));

    const ExtractionReport report = ExtractPlanned(package, plan, GetParam().existing);

    EXPECT_EQ(report.written, GetParam().written);
    EXPECT_EQ(report.skipped, GetParam().skipped);
    std::vector<std::size_t> failed;
    for (const auto& failure : report.failures) failed.push_back(failure.first);
    EXPECT_EQ(failed, GetParam().failed);
    EXPECT_EQ(ReadFileText(dir.File("dest/new.txt")), "content of new.txt");
    EXPECT_EQ(ReadFileText(dir.File("dest/came.txt")), GetParam().fileAfter);
    // Uses symlink_status so that a link put in the folder's place would not pass for the folder.
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(dir.File("dest/folder.txt"))));
    EXPECT_FALSE(fs::exists(dir.File("elsewhere"))) << "the link is never written through";
    EXPECT_EQ(Listing(dir.File("dest")),
              (std::vector<std::string>{"came.txt", "folder.txt", "link.txt", "new.txt"}));
}

// With Replace the file and the link give way and count as written, while the folder cannot be
// replaced and is a failure. With Skip all three taken names are skipped, the folder included, and
// nothing fails.
INSTANTIATE_TEST_SUITE_P(
    Existing, NameAppears,
    ::testing::Values(
        AppearedCase{"Replace", ExistingFiles::Replace, {0, 1, 3}, {}, {2}, "content of came.txt"},
        AppearedCase{"Skip", ExistingFiles::Skip, {0}, {1, 2, 3}, {}, "someone's"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace skn::test
