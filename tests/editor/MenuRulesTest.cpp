/*
 * Checks which menu commands the editor enables, given the state of its document and the selected
 * rows. A table of cases supplies a situation, a list of rows and the groups of commands to
 * expect. The fixture first brings a real Document into the situation, then the one test body asks
 * EnabledCommandsFor about it and compares the whole command range, so a command missing from a
 * case's groups is expected to be disabled. Rows are indexes into the package built here, so the
 * order of its entries and the row numbers in the table must change together.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "editor/MenuRules.h"
#include "tests/support/PackageBuilder.h"

namespace skn {
namespace {

using C = MenuCommand;
using test::Bytes;

enum class Situation { NoDocument, NewEmpty, Loaded, OpenedFile, AfterAChange, AfterUndo };

// One row of the table: the situation and rows are the input, the groups are the expected outcome.
struct RuleCase {
    std::string name;
    Situation situation;
    std::vector<std::int32_t> rows;
    std::vector<std::vector<C>> enabled;  // groups joined; every other command is disabled

    // GoogleTest finds this through the argument's type and prints the case name instead of the
    // raw bytes of the struct.
    friend void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.name; }
};

const std::vector<C> kAlways = {C::New, C::Open, C::Exit, C::ExitKey, C::About};
const std::vector<C> kOpen = {C::Save,          C::SaveAs,       C::SaveAsKey,  C::Close,
                              C::CloseKey,      C::Properties,   C::InsertFile, C::SelectAll,
                              C::ImportPicture, C::CheckPackage, C::CheckKey};
const std::vector<C> kAnySelected = {C::Extract, C::Delete, C::ContextExtract, C::ContextDelete};
const std::vector<C> kOneSelected = {C::Rename, C::RenameKey, C::Replace};
const std::vector<C> kExternal = {C::EditExternal, C::OpenWith};

// Rows: 0 a text, 1 a picture, 2 binary data, 3 a damaged text, 4 text under a name without
// an extension.
SkinPackage Entries() {
    SkinPackage package;
    ResetPackage(package);
    auto add = [&package](std::string name, ByteBuffer data, int damage = 0) {
        SkinEntry entry;
        entry.name = std::move(name);
        entry.data = std::move(data);
        // The size is taken from the moved-to data, since the parameter may be empty after the
        // move.
        entry.size = static_cast<std::int32_t>(entry.data.size());
        entry.damageCode = damage;
        package.entries.push_back(std::move(entry));
    };
    // The explicit length keeps the two trailing zero bytes, which a plain C string would cut off:
    // three characters and two zeros make 5.
    add("a.ini", Bytes(std::string("[a]\0\0", 5)));
    add("logo.b15", {3, 0, 2, 0, 0, 0});
    add("data.bin", {1, 2, 0xFF, 0});
    add("broken.txt", {}, -3);
    add("notes", Bytes(std::string("plain words\0\0", 13)));
    return package;
}

// Prepare has to run before the document is queried; a fresh fixture, and so a fresh document, is
// made for each case.
class MenuRules : public ::testing::TestWithParam<RuleCase> {
  protected:
    void Prepare(Situation situation) {
        switch (situation) {
            case Situation::NoDocument:
                return;
            case Situation::NewEmpty:
                document.New();
                return;
            case Situation::Loaded:
                document.OpenLoaded(Entries());
                return;
            // This goes through a file on disk rather than a ready package. It holds a single
            // entry, so row 0 is the only one a case can select here.
            case Situation::OpenedFile: {
                const std::string path = dir.File("p.skn");
                test::PackageBuilder builder;
                builder.Add("a.ini", Bytes(std::string("[a]\0\0", 5)));
                ASSERT_TRUE(test::WriteFile(path, builder.Build()));
                ASSERT_TRUE(document.Open(path));
                ASSERT_EQ(document.state(), DocumentState::OpenedDocument);
                return;
            }
            case Situation::AfterAChange:
                document.OpenLoaded(Entries());
                ASSERT_TRUE(document.Rename(0, "b.ini"));
                return;
            // Undo takes back the only change, so the case expects Redo to be enabled and Undo to
            // be disabled again, the reverse of AfterAChange.
            case Situation::AfterUndo:
                document.OpenLoaded(Entries());
                ASSERT_TRUE(document.Rename(0, "b.ini"));
                document.Undo();
                return;
        }
    }

    test::TempDir dir;
    Document document;
};

TEST_P(MenuRules, EnableExactlyTheCommandsOfTheCase) {
    const RuleCase& c = GetParam();
    // A failed ASSERT inside Prepare only leaves Prepare, so the wrapper is needed to stop the
    // test as well.
    ASSERT_NO_FATAL_FAILURE(Prepare(c.situation));
    std::vector<C> expected;
    for (const auto& group : c.enabled) expected.insert(expected.end(), group.begin(), group.end());
    const EnabledCommands enabled = EnabledCommandsFor(document, c.rows);
    for (std::size_t i = 0; i < kMenuCommandCount; ++i) {
        const auto command = static_cast<C>(i);
        const bool wanted = std::find(expected.begin(), expected.end(), command) != expected.end();
        // EXPECT lets the loop go on, so one run names every command that differs.
        EXPECT_EQ(enabled[command], wanted) << MenuCommandName(command);
    }
}

// Pairs of cases show the rules. Rows {1, 0} lose the single-entry and external groups and
// EditText, but keep View and ExportPng because of the picture. Rows {99, 2} give the same result
// as {2}, since 99 is not counted as a selection. With five entries, 5 is the first index past the
// end.
INSTANTIATE_TEST_SUITE_P(
    Cases, MenuRules,
    ::testing::Values(
        RuleCase{"NoDocument", Situation::NoDocument, {}, {kAlways}},
        RuleCase{"NoDocumentIgnoresRows", Situation::NoDocument, {0, 1}, {kAlways}},
        RuleCase{"NewEmpty", Situation::NewEmpty, {}, {kAlways, kOpen}},
        RuleCase{"LoadedNothingSelected", Situation::Loaded, {}, {kAlways, kOpen}},
        RuleCase{"OpenedFileNothingSelected", Situation::OpenedFile, {}, {kAlways, kOpen}},
        RuleCase{"OneText",
                 Situation::OpenedFile,
                 {0},
                 {kAlways, kOpen, kAnySelected, kOneSelected, kExternal, {C::View, C::EditText}}},
        RuleCase{"OnePicture",
                 Situation::Loaded,
                 {1},
                 {kAlways, kOpen, kAnySelected, kOneSelected, kExternal, {C::View, C::ExportPng}}},
        RuleCase{"OneBinary",
                 Situation::Loaded,
                 {2},
                 {kAlways, kOpen, kAnySelected, kOneSelected, kExternal}},
        RuleCase{"OneDamagedText",
                 Situation::Loaded,
                 {3},
                 {kAlways, kOpen, kAnySelected, kOneSelected, {C::View}}},
        RuleCase{"OneTextWithoutExtension",
                 Situation::Loaded,
                 {4},
                 {kAlways, kOpen, kAnySelected, kOneSelected, kExternal, {C::EditText}}},
        RuleCase{"TextAndPicture",
                 Situation::Loaded,
                 {1, 0},
                 {kAlways, kOpen, kAnySelected, {C::View, C::ExportPng}}},
        RuleCase{"TwoUnviewable", Situation::Loaded, {2, 4}, {kAlways, kOpen, kAnySelected}},
        RuleCase{"EveryRow",
                 Situation::Loaded,
                 {0, 1, 2, 3, 4},
                 {kAlways, kOpen, kAnySelected, {C::View, C::ExportPng}}},
        RuleCase{"RowsOutOfRangeSelectNothing", Situation::Loaded, {-1, 5, 99}, {kAlways, kOpen}},
        RuleCase{"OutOfRangeBesideOneRow",
                 Situation::Loaded,
                 {99, 2},
                 {kAlways, kOpen, kAnySelected, kOneSelected, kExternal}},
        RuleCase{"AfterAChange", Situation::AfterAChange, {}, {kAlways, kOpen, {C::Undo}}},
        RuleCase{"AfterUndo", Situation::AfterUndo, {}, {kAlways, kOpen, {C::Redo}}}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace skn
