#include "document/EntryView.h"

#include <algorithm>
#include <cstdint>

#include "core/CodePage.h"
#include "pictures/PictureFormats.h"
#include "pictures/PictureSize.h"

namespace skn {

ViewerKind ViewerFor(const std::string& itemText) {
    const std::string value = ExtensionTestValue(itemText);
    if (value == ".INI" || value == ".TXT") return ViewerKind::Text;
    if (FormatForName(itemText)) return ViewerKind::Picture;
    return ViewerKind::None;
}

std::string EntryKindName(const SkinEntry& entry) {
    const std::string itemText = ToCharacterView(entry.name);
    if (const PictureFormatInfo* format = FormatForName(itemText)) return format->name;
    return ViewerFor(itemText) == ViewerKind::Text ? "text" : "other";
}

std::string EntrySummary(const SkinEntry& entry) {
    std::string text = "Size: " + std::to_string(entry.size) +
                       " bytes\nPacked: " + std::to_string(entry.packedSize) +
                       " bytes\nKind: " + EntryKindName(entry);
    if (IsPicture(entry)) {
        if (const Result<PictureSize> size = ReadPictureSize(entry.data); size) {
            text += "\nPicture: " + SizeText(size.value());
        }
    }
    if (entry.damaged()) text += "\ndamaged";
    return text;
}

std::string EntryText(const SkinEntry& entry) {
    // The entry's last byte is never text: an inserted file ends in two added zero bytes.
    if (entry.size <= 1) return {};
    const std::size_t wanted = static_cast<std::size_t>(entry.size) - 1;
    const std::size_t length = std::min(wanted, entry.data.size());
    const auto begin = entry.data.begin();
    const auto end = std::find(begin, begin + static_cast<std::ptrdiff_t>(length), 0);
    std::string text(begin, end);
    if (IsValidUtf8(text)) return text;
    return ToCharacterView(text);
}

}  // namespace skn
