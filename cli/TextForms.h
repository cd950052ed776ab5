#pragma once

#include <string>
#include <string_view>

#include "core/Paths.h"

namespace skn::cli {

// How package texts appear in skntool's output.

// The escaped form that every line of output and every message uses (core/Paths.h).
using skn::EscapedForLine;

// The bytes as lower-case hex digits, two a byte: "82a0".
std::string HexBytes(std::string_view bytes);

// True when the UTF-8 text holds U+FFFD, the character view's mark for bytes that the
// code page does not map.
bool HoldsReplacement(std::string_view utf8);

}  // namespace skn::cli
