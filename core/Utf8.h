#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace skn {

// One character read from UTF-8 text.
struct Utf8Character {
    char32_t code = 0;
    // The bytes it takes; 0 when the bytes there are not a well-formed character (a stray
    // continuation byte, a sequence cut short, an overlong form, a surrogate or a code above
    // U+10FFFF).
    std::size_t length = 0;
};

// The character that starts at text[at], which must lie inside the text. A byte below 0x80 is
// its own character.
Utf8Character DecodeUtf8(std::string_view text, std::size_t at);

// The position of the first byte of 0x80 or above in bytes from `from` on, or bytes.size()
// when there is none. Eight bytes at a time, as most texts are ASCII.
std::size_t FirstNonAscii(std::string_view bytes, std::size_t from = 0);

// True when the bytes are well-formed UTF-8 throughout.
bool IsValidUtf8(std::string_view bytes);

// Appends the UTF-8 form of the code, which must be at most U+10FFFF.
void AppendUtf8(std::uint32_t code, std::string& out);

// The last four characters of an item's UTF-8 text, upper-cased (ASCII letters only); a
// shorter text whole. Never fails; invalid UTF-8 bytes count as one character each. Names
// are told apart by it: ".B15", ".TGF", ".INI", ".TXT", ".PNG".
std::string ExtensionTestValue(const std::string& itemText);

}  // namespace skn
