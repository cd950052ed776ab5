#include "document/EntryView.h"

#include <algorithm>
#include <cstdint>

#include "core/CodePage.h"

namespace skn {

std::string ExtensionTestValue(const std::string& itemText) {
    // Walk back over four characters; a continuation byte belongs to the character before.
    std::size_t start = itemText.size();
    for (int characters = 0; characters < 4 && start > 0; ++characters) {
        const std::size_t last = start - 1;
        std::size_t k = last;
        while (k > 0 && start - k < 4 &&
               (static_cast<unsigned char>(itemText[k]) & 0xC0u) == 0x80u) {
            --k;
        }
        start = (k != last && static_cast<unsigned char>(itemText[k]) >= 0xC0u) ? k : last;
    }
    std::string value = itemText.substr(start);
    for (char& c : value) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return value;
}

ViewerKind ViewerFor(const std::string& itemText) {
    const std::string value = ExtensionTestValue(itemText);
    if (value == ".INI" || value == ".TXT") return ViewerKind::Text;
    if (value == ".B15") return ViewerKind::B15;
    if (value == ".TGF") return ViewerKind::Tgf;
    return ViewerKind::None;
}

bool IsValidUtf8(const std::string& bytes) {
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned b0 = static_cast<unsigned char>(bytes[i]);
        if (b0 < 0x80) {
            ++i;
            continue;
        }
        std::size_t length;
        std::uint32_t code;
        if (b0 >= 0xC2 && b0 <= 0xDF) {
            length = 2;
            code = b0 & 0x1Fu;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            length = 3;
            code = b0 & 0x0Fu;
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            length = 4;
            code = b0 & 0x07u;
        } else {
            return false;
        }
        if (n - i < length) return false;
        for (std::size_t k = 1; k < length; ++k) {
            const unsigned b = static_cast<unsigned char>(bytes[i + k]);
            if ((b & 0xC0u) != 0x80u) return false;
            code = (code << 6) | (b & 0x3Fu);
        }
        if ((length == 3 && code < 0x800) || (length == 4 && code < 0x10000) ||
            (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) {
            return false;
        }
        i += length;
    }
    return true;
}

std::string EntryKindName(const SkinEntry& entry) {
    switch (ViewerFor(ToCharacterView(entry.name))) {
        case ViewerKind::Text:
            return "text";
        case ViewerKind::B15:
            return "B15";
        case ViewerKind::Tgf:
            return "TGF";
        case ViewerKind::None:
            break;
    }
    return "other";
}

std::string EntrySummary(const SkinEntry& entry) {
    std::string text = "Size: " + std::to_string(entry.size) +
                       " bytes\nPacked: " + std::to_string(entry.packedSize) +
                       " bytes\nKind: " + EntryKindName(entry);
    const ViewerKind kind = ViewerFor(ToCharacterView(entry.name));
    if ((kind == ViewerKind::B15 || kind == ViewerKind::Tgf) && entry.data.size() >= 4) {
        const int width = entry.data[0] | (entry.data[1] << 8);
        const int height = entry.data[2] | (entry.data[3] << 8);
        text += "\nPicture: " + std::to_string(width) + " x " + std::to_string(height);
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
