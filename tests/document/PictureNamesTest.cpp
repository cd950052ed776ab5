/*
 * Checks how an imported picture gets its entry name and format, and whether such a name can be
 * stored. The file name supplies a stem and sometimes a format; without one, the picture's opacity
 * decides. The last test takes finished entry names to their stored bytes or to a refusal.
 */
#include "document/PictureNames.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace skn {
namespace {

struct NameCase {
    const char* name;
    const char* path;
    const char* stem;
    std::optional<PictureFormat> named;
    const char* asB15;  // the entry name for B15
    const char* asTgf;
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

class ImportNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(ImportNames, FollowTheFileName) {
    const NameCase& c = GetParam();
    const ImportName name = ImportNameOf(c.path);
    EXPECT_EQ(name.stem, c.stem);
    EXPECT_EQ(name.namedFormat, c.named);
    EXPECT_EQ(name.EntryName(PictureFormat::B15), c.asB15);
    EXPECT_EQ(name.EntryName(PictureFormat::Tgf), c.asTgf);
}

// Only the last extension is removed. If what is left ends in .B15 or .TGF, in either letter case,
// that settles the format and nothing is added: play.TGF.png gives play.TGF even when B15 is asked
// for. A leading dot does not start an extension, so .png is a stem as it stands.
INSTANTIATE_TEST_SUITE_P(
    Files, ImportNames,
    ::testing::Values(
        NameCase{"Plain", "art/logo.png", "logo", std::nullopt, "logo.B15", "logo.TGF"},
        NameCase{"NamedTgf", "/tmp/play.TGF.png", "play.TGF", PictureFormat::Tgf, "play.TGF",
                 "play.TGF"},
        NameCase{"NamedB15AnyCase", "x.b15.BMP", "x.b15", PictureFormat::B15, "x.b15", "x.b15"},
        NameCase{"OnlyTheLastExtensionGoes", "a.b.c.gif", "a.b.c", std::nullopt, "a.b.c.B15",
                 "a.b.c.TGF"},
        NameCase{"NoExtension", "dir/pic", "pic", std::nullopt, "pic.B15", "pic.TGF"},
        NameCase{"LeadingDotKept", ".png", ".png", std::nullopt, ".png.B15", ".png.TGF"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ImportNames, TheFormatIsTheNamedOneOrFollowsTheOpacity) {
    Image opaque(2, 1, {1, 2, 3, 255});
    Image translucent = opaque;
    // One pixel at 254 instead of 255 is enough to make the picture count as translucent.
    translucent.SetPixel(1, 0, {1, 2, 3, 254});
    EXPECT_EQ(ImportNameOf("a.png").FormatOf(opaque), PictureFormat::B15);
    EXPECT_EQ(ImportNameOf("a.png").FormatOf(translucent), PictureFormat::Tgf);
    // A format in the name wins over the pixels, in both directions.
    EXPECT_EQ(ImportNameOf("a.B15.png").FormatOf(translucent), PictureFormat::B15);
    EXPECT_EQ(ImportNameOf("a.tgf.png").FormatOf(opaque), PictureFormat::Tgf);
}

struct BytesCase {
    const char* name;
    std::string utf8;
    ErrorCode code;
};

void PrintTo(const BytesCase& c, std::ostream* os) { *os << c.name; }

class EntryBytes : public ::testing::TestWithParam<BytesCase> {};

TEST_P(EntryBytes, HoldOnlyNamesThePackageAndAFolderCanTake) {
    const BytesCase& c = GetParam();
    const Result<std::string> bytes = PictureEntryBytes(c.utf8);
    EXPECT_EQ(bytes.status().code(), c.code) << bytes.status().message();
    // Only a refusal has a message to check, and it must contain the name as given.
    if (c.code != ErrorCode::Ok) {
        EXPECT_NE(bytes.status().message().find(c.utf8), std::string::npos)
            << bytes.status().message();
    }
}

// In LongestThatFits, 251 + 4 bytes make 255, which is still accepted. The colon and the device
// name NUL are refused even though their bytes are plain ASCII.
INSTANTIATE_TEST_SUITE_P(
    Names, EntryBytes,
    ::testing::Values(BytesCase{"Ascii", "logo.B15", ErrorCode::Ok},
                      BytesCase{"Chinese", "\xE5\x9B\xBE.TGF", ErrorCode::Ok},
                      BytesCase{"LongestThatFits", std::string(251, 'a') + ".B15", ErrorCode::Ok},
                      BytesCase{"Colon", "a:b.B15", ErrorCode::NameRefused},
                      BytesCase{"DeviceName", "NUL.TGF", ErrorCode::NameRefused}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace skn
