#pragma once

#include <string>
#include <string_view>

namespace skn::cli {

// How package texts appear in skntool's output.

// The text with every character that would break a line or a tab-separated column written
// as a C-style escape: "\n", "\t", "\r", "\\" for the backslash itself, and "\xHH" (two
// lower-case hex digits) for every other byte below 0x20 and for 0x7F. Other bytes pass
// unchanged, so a text without these characters is returned as it is.
std::string EscapedForLine(std::string_view text);

// The bytes as lower-case hex digits, two a byte: "82a0".
std::string HexBytes(std::string_view bytes);

// True when the UTF-8 text holds U+FFFD, the character view's mark for bytes that the
// code page does not map.
bool HoldsReplacement(std::string_view utf8);

}  // namespace skn::cli
