/*
 * Checks that skntool's convert, import and pack give the same encoded picture for a PNG of each
 * kind in the tested list. The pixels expected for the kind are encoded directly, and that
 * encoding is the yardstick for all three commands, which run in process. Convert must write
 * exactly those bytes, while the packages made by import and pack are loaded again and must hold
 * them with two zero bytes behind. Both package routes start from the same small in.skn.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/Package.h"
#include "core/PackageIo.h"
#include "pictures/Conversion.h"
#include "pictures/PictureFormats.h"
#include "tests/cli/RunTool.h"
#include "tests/support/PackageBuilder.h"
#include "tests/support/PngKinds.h"

namespace skn {
namespace {

namespace fs = std::filesystem;

// Gives the first match, or null when there is none. The pointer leads into package.entries, so it
// holds only while the package lives and its entries stay unchanged.
const SkinEntry* EntryNamed(const SkinPackage& package, const std::string& name) {
    for (const SkinEntry& entry : package.entries) {
        if (entry.name == name) return &entry;
    }
    return nullptr;
}

class PngKindEntries : public ::testing::TestWithParam<test::PngKind> {};

// convert, import and pack all read a PNG of any kind alike, to the entry its pixels make;
// a tRNS colour or key keeps its transparency.
TEST_P(PngKindEntries, AreTheSameThroughConvertImportAndPack) {
    test::TempDir dir;
    const Image expected = test::ExpectedKindImage(GetParam());
    const PictureFormatInfo& format = FormatInfo(FormatFor(expected));
    const ByteBuffer entry = format.encode(expected, {}).value();
    // A package entry holds the picture and the two zero bytes that insertion adds.
    ByteBuffer inserted = entry;
    inserted.insert(inserted.end(), {0, 0});
    // The extension comes from the expected pixels, not from the PNG kind. Import and pack must
    // therefore choose the same format themselves, or the lookup under this name finds nothing.
    const std::string entryName = std::string("kind") + format.extension;
    ASSERT_TRUE(test::WriteFile(dir.File("kind.png"), test::WriteKindPng(GetParam())));

    const test::Outcome converted =
        test::RunSkntool({"convert", dir.File("kind.png"), dir.File(entryName)});
    ASSERT_EQ(converted.code, 0) << converted.err;
    EXPECT_EQ(test::ReadFile(dir.File(entryName)), entry) << "convert";

    ASSERT_TRUE(
        test::WriteFile(dir.File("in.skn"), test::PackageBuilder().Add("skin.ini", {'a'}).Build()));
    // Import changes the package it is given, so it gets a copy and in.skn still holds just
    // skin.ini for the unpack below.
    ASSERT_TRUE(fs::copy_file(dir.File("in.skn"), dir.File("imported.skn")));
    const test::Outcome imported =
        test::RunSkntool({"import", dir.File("imported.skn"), dir.File("kind.png")});
    ASSERT_EQ(imported.code, 0) << imported.err;
    SkinPackage importedPackage;
    ASSERT_TRUE(LoadPackage(dir.File("imported.skn"), importedPackage).ok());
    const SkinEntry* importedEntry = EntryNamed(importedPackage, entryName);
    ASSERT_NE(importedEntry, nullptr);
    EXPECT_EQ(importedEntry->data, inserted) << "import";

    ASSERT_EQ(test::RunSkntool({"unpack", "-q", dir.File("in.skn"), dir.File("folder")}).code, 0);
    // The picture is put in after unpack wrote the folder, so pack meets it as a new file.
    fs::copy_file(dir.File("kind.png"), dir.File("folder/kind.png"));
    const test::Outcome packed =
        test::RunSkntool({"pack", "-q", dir.File("folder"), dir.File("packed.skn")});
    ASSERT_EQ(packed.code, 0) << packed.err;
    SkinPackage packedPackage;
    ASSERT_TRUE(LoadPackage(dir.File("packed.skn"), packedPackage).ok());
    const SkinEntry* packedEntry = EntryNamed(packedPackage, entryName);
    ASSERT_NE(packedEntry, nullptr);
    EXPECT_EQ(packedEntry->data, inserted) << "pack";

    if (GetParam().transparency && GetParam().colour != PNG_COLOR_TYPE_PALETTE) {
        EXPECT_EQ(format.format, PictureFormat::Tgf);
        EXPECT_EQ(format.view(entry).value().Pixel(0, 0).alpha, 0) << "the key is transparent";
    }
}

INSTANTIATE_TEST_SUITE_P(All, PngKindEntries, ::testing::ValuesIn(test::AllPngKinds()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace skn
