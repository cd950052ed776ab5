/*
 * Decodes, validates and encodes UTF-8, and cuts an upper-cased tail of four characters off a
 * name. DecodeUtf8 reads one character and reports bad bytes by a zero length, so a caller walking
 * a text must step over such a byte itself. IsValidUtf8 applies the same rules to a whole text,
 * with FirstNonAscii skipping the ASCII runs, so a change to one must be made in the other.
 */
#include "core/Utf8.h"

#include <cstdint>
#include <cstring>

namespace skn {

Utf8Character DecodeUtf8(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned lead = byte(at);
    if (lead < 0x80) return {lead, 1};
    std::size_t length = 0;
    char32_t code = 0;
    // C0 and C1 could only start overlong forms, so they fail like a stray continuation byte.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07u;
    } else {
        return {};
    }
    // Must precede the loop, which reads the later bytes unchecked; the subtraction cannot wrap
    // while `at` lies inside the text.
    if (text.size() - at < length) return {};
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(at + k) & 0xC0u) != 0x80u) return {};
        // Each continuation byte adds six bits: C3 A9 starts as 3 and becomes 3 * 64 + 0x29 =
        // 0xE9.
        code = (code << 6) | (byte(at + k) & 0x3Fu);
    }
    // The lead byte alone lets E0 80 80 through; it decodes to 0, below the 0x800 that three bytes
    // must reach.
    const char32_t least = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return {};
    return {code, length};
}

std::size_t FirstNonAscii(std::string_view bytes, std::size_t from) {
    constexpr std::uint64_t kHighBits = 0x8080808080808080u;
    const std::size_t end = bytes.size();
    std::size_t i = from;
    for (; i + 8 <= end; i += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, bytes.data() + i, 8);
        // Some byte of these eight is high; the loop below finds which, and also covers a tail
        // shorter than eight.
        if ((word & kHighBits) != 0) break;
    }
    for (; i < end; ++i) {
        if (static_cast<std::uint8_t>(bytes[i]) >= 0x80) return i;
    }
    return end;
}

bool IsValidUtf8(std::string_view bytes) {
    // DecodeUtf8's rules, written out for speed: the lead byte gives the length and the range
    // of the second byte (which rules out overlong forms, surrogates and codes beyond
    // U+10FFFF); later bytes are continuation bytes.
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    for (std::size_t i = 0; i < n;) {
        i = FirstNonAscii(bytes, i);
        if (i == n) break;
        const unsigned lead = p[i];
        std::size_t length = 0;
        unsigned low = 0x80;
        unsigned high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        } else {
            return false;
        }
        // The length test comes first, so that p[i + 1] is read only when it exists.
        if (n - i < length || p[i + 1] < low || p[i + 1] > high) return false;
        for (std::size_t k = 2; k < length; ++k) {
            if ((p[i + k] & 0xC0u) != 0x80u) return false;
        }
        i += length;
    }
    return true;
}

void AppendUtf8(std::uint32_t c, std::string& out) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

std::string ExtensionTestValue(const std::string& itemText) {
    // Walk back over four characters; a continuation byte belongs to the character before.
    std::size_t start = itemText.size();
    for (int characters = 0; characters < 4 && start > 0; ++characters) {
        const std::size_t last = start - 1;
        std::size_t k = last;
        // Looks at four bytes at most, the longest UTF-8 character.
        while (k > 0 && start - k < 4 &&
               (static_cast<unsigned char>(itemText[k]) & 0xC0u) == 0x80u) {
            --k;
        }
        // Without a lead byte before it, the last byte counts alone, so `start` moves back every
        // round.
        start = (k != last && static_cast<unsigned char>(itemText[k]) >= 0xC0u) ? k : last;
    }
    std::string value = itemText.substr(start);
    for (char& c : value) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return value;
}

}  // namespace skn
