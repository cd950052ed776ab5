#include "document/PictureNames.h"

#include "core/CodePage.h"
#include "core/PackageIo.h"
#include "core/Paths.h"
#include "document/EntryView.h"
#include "document/Translation.h"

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
    if (dot != std::string::npos && dot > 0) name.erase(dot);
    std::optional<PictureFormat> format;
    if (const PictureFormatInfo* named = FormatForName(name)) format = named->format;
    return {std::move(name), format};
}

Result<std::string> PictureEntryBytes(const std::string& utf8) {
    Result<std::string> bytes = FromCharacterView(utf8);
    if (!bytes) {
        return Status{
            ErrorCode::Encoding,
            FillIn(Translate("PictureNames", "the entry name \"%1\" cannot be stored in a package"),
                   {utf8})};
    }
    if (bytes.value().size() > kMaxNameBytes) {
        return Status{
            ErrorCode::FormatLimit,
            FillIn(Translate("PictureNames", "the entry name \"%1\" is longer than %2 bytes"),
                   {utf8, std::to_string(kMaxNameBytes)})};
    }
    if (Status check = CheckExtractName(bytes.value()); !check) return check;
    return bytes;
}

}  // namespace skn
