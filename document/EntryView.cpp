#include "document/EntryView.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "core/CodePage.h"
#include "core/Translation.h"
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
    // Picture names have returned above, so ViewerFor can only tell text from the rest here.
    return ViewerFor(itemText) == ViewerKind::Text ? "text" : "other";
}

std::string EntrySummary(const SkinEntry& entry) {
    // The kind names stay as skntool prints them; the tooltip shows the two words translated.
    std::string kind = EntryKindName(entry);
    if (kind == "text") kind = Translate("EntryView", "text");
    if (kind == "other") kind = Translate("EntryView", "other");
    std::string text =
        FillIn(Translate("EntryView", "Size: %1 bytes\nPacked: %2 bytes\nKind: %3"),
               {std::to_string(entry.size), std::to_string(entry.packedData.size()), kind});
    if (IsPicture(entry)) {
        if (const Result<PictureSize> size = ReadPictureSize(entry.data); size) {
            text += "\n" + FillIn(Translate("EntryView", "Picture: %1"), {SizeText(size.value())});
        }
    }
    if (entry.damaged()) text += "\n" + Translate("EntryView", "damaged");
    return text;
}

std::string EntryText(const SkinEntry& entry) {
    // The entry's last byte is never text: an inserted file ends in two added zero bytes.
    if (entry.size <= 1) return {};
    // Cannot wrap below zero, since sizes 0 and 1 have returned. A size of 10 gives 9 wanted
    // bytes, but only 4 are read when the data holds 4.
    const std::size_t wanted = static_cast<std::size_t>(entry.size) - 1;
    const std::size_t length = std::min(wanted, entry.data.size());
    const char* begin = reinterpret_cast<const char*>(entry.data.data());
    // The search is skipped for no bytes, because the data pointer may then be null, which memchr
    // does not allow.
    const void* zero = length == 0 ? nullptr : std::memchr(begin, 0, length);
    std::string text(begin, zero ? static_cast<const char*>(zero) : begin + length);
    // Tested after the cut, so that bytes behind the first zero cannot change how the text is
    // read.
    if (IsValidUtf8(text)) return text;
    return ToCharacterView(text);
}

}  // namespace skn
