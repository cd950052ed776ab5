/*
 * Tests how pictures enter and leave a package: the naming of an import, the replacement of an
 * existing picture, and the export to image files. The fixture builds a package in memory, writes
 * it to a temporary folder and opens it through the document, so the planning functions work on
 * entries that were loaded from disk. Planning yields a target, and applying that target edits the
 * document as one step that can be undone. Targets and rows are positions in the package, so the
 * order in which a test adds its entries decides the numbers it expects.
 */
#include "document/PictureTransfer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "document/ExtractionPlan.h"
#include "pictures/Conversion.h"
#include "tests/support/PackageBuilder.h"
#include "tests/support/PictureBytes.h"

namespace skn {
namespace {

using test::Bytes;
using test::PackageBuilder;

class PictureTransfer : public ::testing::Test {
  protected:
    void Open(const PackageBuilder& builder) {
        ASSERT_TRUE(test::WriteFile(dir.File("p.skn"), builder.Build()));
        ASSERT_TRUE(document.Open(dir.File("p.skn")).ok());
    }
    // Names come in package order, so comparing the whole vector checks the position of an entry
    // as well as its presence.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const SkinEntry& entry : document.package().entries) names.push_back(entry.name);
        return names;
    }

    // Declared before the document because members are destroyed in reverse order: the folder has
    // to outlive the document that was opened from it.
    test::TempDir dir;
    Document document;
};

// What an image becomes: the name, the format (fixed or by opacity), the entry it would
// replace, or why it cannot be imported.
struct ImportCase {
    const char* name;
    const char* path;
    // With nullopt the name or the image's opacity decides. A format given here still loses to one
    // that the file name holds, as "x.TGF.png" shows.
    std::optional<PictureFormat> requested;
    bool translucent;
    std::optional<PictureFormat> format;  // nullopt: refused
    const char* entry;                    // the entry name, or the refusal's words
    // Position of the entry to replace, or -1 when the name is free.
    std::int32_t existing;
};

void PrintTo(const ImportCase& c, std::ostream* os) { *os << c.name; }

class PlanImport : public PictureTransfer, public ::testing::WithParamInterface<ImportCase> {};

TEST_P(PlanImport, NamesTheEntryAndFindsTheOneItReplaces) {
    const ImportCase& c = GetParam();
    // The picture stands second, so a match gives 1, which cannot be confused with the first
    // position or with the -1 of a free name.
    Open(PackageBuilder().Add("a.txt", Bytes("a")).Add("MAIN.B15", test::B15(1, 1, {0})));
    const PictureImportPlan plan = PlanPictureImport(c.path, c.requested);
    // Alpha is what separates the two kinds of image: 255 is fully opaque, while 99 makes FormatOf
    // choose Tgf when neither the name nor the request fixes a format.
    const Image image(2, 2, Rgba{10, 20, 30, static_cast<std::uint8_t>(c.translucent ? 99 : 255)});
    const PictureFormat format = plan.FormatOf(image);
    const Result<PictureImportTarget> target = plan.TargetIn(document.package(), format);
    if (!c.format) {
        ASSERT_FALSE(target.ok());
        EXPECT_NE(target.status().message().find(c.entry), std::string::npos)
            << target.status().message();
        return;
    }
    ASSERT_TRUE(target.ok()) << target.status().message();
    EXPECT_EQ(format, *c.format);
    EXPECT_EQ(target.value().format, *c.format);
    EXPECT_EQ(target.value().entryText, c.entry);
    EXPECT_EQ(target.value().existing, c.existing);
}

INSTANTIATE_TEST_SUITE_P(
    Images, PlanImport,
    ::testing::Values(ImportCase{"OpaqueIsB15", "art/logo.png", std::nullopt, false,
                                 PictureFormat::B15, "logo.B15", -1},
                      ImportCase{"TranslucentIsTgf", "glow.png", std::nullopt, true,
                                 PictureFormat::Tgf, "glow.TGF", -1},
                      ImportCase{"RequestedFormat", "glow.png", PictureFormat::B15, true,
                                 PictureFormat::B15, "glow.B15", -1},
                      ImportCase{"NameFixesTheFormatOverTheRequest", "x.TGF.png",
                                 PictureFormat::B15, false, PictureFormat::Tgf, "x.TGF", -1},
                      // The player finds names whatever their letter case, so this one is taken.
                      ImportCase{"TakenInAnotherCase", "main.png", std::nullopt, false,
                                 PictureFormat::B15, "main.B15", 1},
                      ImportCase{"OutsideTheCodePage", "\xF0\x9F\x98\x80.png", std::nullopt, false,
                                 std::nullopt, "cannot be stored in a package", -1},
                      ImportCase{"ControlCharacter", "tab\tname.png", std::nullopt, false,
                                 std::nullopt, "control character", -1},
                      ImportCase{"DeviceName", "NUL.TGF.png", std::nullopt, false, std::nullopt,
                                 "NUL", -1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PictureTransfer, AnImportAddsOrReplacesAndIsUndoneInOneStep) {
    Open(PackageBuilder().Add("a.txt", Bytes("a")).Add("pic.B15", test::B15(1, 1, {0})));
    // This pixel differs from the stored 0, so the new data can be told from the old.
    const ByteBuffer picture = test::B15(1, 1, {0x7C00});
    const PictureImportPlan plan = PlanPictureImport("pic.png");
    const PictureImportTarget target =
        plan.TargetIn(document.package(), PictureFormat::B15).value();
    // The target is planned before new.B15 is added and applied after it. It still fits, because
    // the add appends at position 2 and leaves pic.B15 at 1.
    ASSERT_EQ(target.existing, 1);

    // Without replacing, the name's entry is added, as a command that asked first would.
    const PictureImportPlan other = PlanPictureImport("new.png");
    ASSERT_EQ(
        ApplyPictureImport(document, other.TargetIn(document.package(), PictureFormat::B15).value(),
                           picture, false)
            .value(),
        2u);
    EXPECT_EQ(Names(), (std::vector<std::string>{"a.txt", "pic.B15", "new.B15"}));

    ASSERT_EQ(ApplyPictureImport(document, target, picture, true).value(), 1u);
    // The stored entry ends in two zero bytes that the picture itself lacks, so the expected data
    // is extended by them before the comparison.
    ByteBuffer stored = picture;
    stored.insert(stored.end(), {0, 0});
    EXPECT_EQ(document.package().entries[1].data, stored);
    EXPECT_EQ(Names(), (std::vector<std::string>{"a.txt", "pic.B15", "new.B15"}));

    // Undo runs backwards: the first call brings back the old pixel data, without the two added
    // zeros, and the second takes new.B15 away. The document then counts as unmodified, which
    // shows that each apply was a single step.
    document.Undo();
    EXPECT_EQ(document.package().entries[1].data, test::B15(1, 1, {0}));
    document.Undo();
    EXPECT_EQ(Names(), (std::vector<std::string>{"a.txt", "pic.B15"}));
    EXPECT_FALSE(document.modified());
}

TEST_F(PictureTransfer, ReplaceTargetsThePictureItselfInItsOwnFormat) {
    Open(PackageBuilder()
             .Add("a.txt", Bytes("a"))
             .Add("b.tgf", test::Tgf(1, 1).Run(0, {0}).bytes()));
    const Result<PictureImportTarget> target = PlanPictureReplace(document.package(), 1);
    ASSERT_TRUE(target.ok());
    EXPECT_EQ(target.value().format, PictureFormat::Tgf);
    EXPECT_EQ(target.value().entryText, "b.tgf");
    EXPECT_EQ(target.value().existing, 1);
    // Position 0 exists but holds a text, while position 2 is one past the end of the two entries,
    // so the two failures carry different codes.
    EXPECT_EQ(PlanPictureReplace(document.package(), 0).status().code(), ErrorCode::BadPicture);
    EXPECT_EQ(PlanPictureReplace(document.package(), 2).status().code(), ErrorCode::NotFound);
}

// Each planned export item gives its picture or its own failure, worded as Extract words it.
TEST_F(PictureTransfer, ExportPlansThroughExtractionAndGivesEachItemsPictureOrFailure) {
    Open(PackageBuilder()
             .Add("skin.ini", Bytes("[Skin]"))
             .Add("good.B15", test::B15(1, 1, {0x001F}))
             .Add("glow.TGF", test::Tgf(1, 1).Run(4, {0x0001}).bytes())
             .Add("../escape.B15", test::B15(1, 1, {0}))
             .Add("cut.TGF", test::Tgf(2, 1).Run(0, {0}).bytes())
             .AddPacked("broken.TGF", ByteBuffer{0x78, 0x01, 0xFF, 0xFF, 0xFF}, 10)
             .Add("GOOD.B15", test::B15(1, 1, {0})));
    ASSERT_TRUE(std::filesystem::create_directory(dir.File("out")));
    // Ten rows go in and seven come out: 0 is skin.ini and no picture, 99 and -1 lie outside the
    // package. Order is kept, and so is the repeated 1, which becomes a clash further down.
    const std::vector<std::size_t> rows =
        PictureRows(document.package(), {0, 1, 2, 3, 4, 5, 6, 1, 99, -1});
    EXPECT_EQ(rows, (std::vector<std::size_t>{1, 2, 3, 4, 5, 6, 1}));
    const ExtractionPlan plan = PlanPictureExport(document, rows, dir.File("out"));
    ASSERT_EQ(plan.items.size(), 7u);
    // ".png" is added after the whole entry name, so the original extension stays readable in the
    // file name.
    EXPECT_EQ(plan.items[0].target, dir.File("out/good.B15.png"));

    std::vector<std::string> outcomes;
    for (const ExtractionItem& item : plan.items) {
        // A failing item gives its own status and leaves the others alone, so one pass collects
        // seven outcomes. They are numbered by plan item: outcome 0 belongs to row 1 of the
        // package.
        const Result<PictureToWrite> picture = PictureForExport(document.package(), item);
        if (picture) {
            outcomes.push_back(std::string("alpha ") + (picture.value().withAlpha ? "1" : "0") +
                               " " + std::to_string(picture.value().image.width()));
        } else {
            outcomes.push_back(picture.status().message());
        }
    }
    EXPECT_EQ(outcomes[0], "alpha 0 1");
    EXPECT_EQ(outcomes[1], "alpha 1 1");
    EXPECT_NE(outcomes[2].find("entry \"../escape.B15\": refused as a file name"),
              std::string::npos)
        << outcomes[2];
    // rfind with position 0 tests for a prefix. The message goes on after the row, and the part
    // that follows is left open.
    EXPECT_EQ(outcomes[3].rfind("entry \"cut.TGF\": row 0", 0), 0u) << outcomes[3];
    EXPECT_EQ(outcomes[4], "entry \"broken.TGF\": its stream is damaged (zlib error -3)");
    EXPECT_EQ(outcomes[5], "alpha 0 1") << "a name in other letters is another file";
    // A file name that an earlier item takes is a clash, as Extract reports it.
    EXPECT_EQ(outcomes[6], "entry \"good.B15\": another selected entry has the same name");
}

}  // namespace
}  // namespace skn
