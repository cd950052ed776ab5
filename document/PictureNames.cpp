/*
 * Derives a picture entry's name from an image file's path: ImportNameOf splits off the stem and
 * any format it names, EntryName completes it for the chosen format, and PictureEntryBytes encodes
 * and checks it for the package.
 */
#include "document/PictureNames.h"

#include "core/PackageIo.h"
#include "core/Paths.h"
#include "document/EntryView.h"
#include "document/NameRules.h"

namespace skn {

PictureFormat ImportName::FormatOf(const Image& image) const {
    return namedFormat ? *namedFormat : FormatFor(image);
}

std::string ImportName::EntryName(PictureFormat format) const {
    return namedFormat ? stem : stem + FormatInfo(format).extension;
}

ImportName ImportNameOf(const std::string& imagePath) {
    std::string name = FileNameOf(imagePath);
    const std::size_t dot = name.rfind('.');
    // A dot at position 0 stays, so ".png" keeps its whole name as the stem instead of becoming
    // empty.
    if (dot != std::string::npos && dot > 0) name.erase(dot);
    std::optional<PictureFormat> format;
    if (const PictureFormatInfo* named = FormatForName(name)) format = named->format;
    return {std::move(name), format};
}

Result<std::string> PictureEntryBytes(const std::string& utf8) {
    EncodedText bytes = EncodePackageText(utf8, PackageText::EntryName);
    if (!bytes.ok()) return RefusalStatus(*bytes.refusal, utf8, RefusalWords::PictureImport);
    // The check needs the encoded bytes, so it can only follow a successful encoding.
    if (Status check = CheckExtractName(bytes.bytes); !check) return check;
    return std::move(bytes.bytes);
}

}  // namespace skn
