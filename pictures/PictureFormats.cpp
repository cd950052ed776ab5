#include "pictures/PictureFormats.h"

#include <array>

#include "core/CodePage.h"
#include "core/Utf8.h"
#include "pictures/B15.h"
#include "pictures/PictureViews.h"
#include "pictures/Tgf.h"

namespace skn {

namespace {

// In the enum's order, so that a format indexes its own row.
constexpr std::array<PictureFormatInfo, 2> kFormats{{
    // Bytes 4 to 7 of a B15 are its own.
    {PictureFormat::B15, ".B15", "B15", false, true, 4, 8, DrawB15, B15View, ProbeB15, EncodeB15,
     nullptr},
    {PictureFormat::Tgf, ".TGF", "TGF", true, false, 0, 0, DrawTgf, TgfView, ProbeTgf, EncodeTgf,
     InspectTgf},
}};

}  // namespace

std::span<const PictureFormatInfo> PictureFormats() { return kFormats; }

const PictureFormatInfo& FormatInfo(PictureFormat format) {
    // There is no bounds check, so a new enum value needs its row at the same position.
    return kFormats[static_cast<std::size_t>(format)];
}

const PictureFormatInfo* FormatForName(const std::string& itemText) {
    const std::string value = ExtensionTestValue(itemText);
    for (const PictureFormatInfo& info : kFormats) {
        if (value == info.extension) return &info;
    }
    return nullptr;
}

const PictureFormatInfo* FormatOfEntry(const SkinEntry& entry) {
    return FormatForName(ToCharacterView(entry.name));
}

}  // namespace skn
