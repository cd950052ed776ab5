#pragma once

#include <string_view>

namespace skn::cli {

// Shell-style patterns for entry names, as sh and tar take them.

// True when the text holds '*', '?' or '[', which make an operand a pattern.
bool IsNamePattern(std::string_view text);

// True when the whole UTF-8 text matches the pattern: '*' matches any run of characters
// (none too), '?' one character, "[...]" one character of the set (ranges as "a-z"; '!' or
// '^' first takes the characters outside it; a ']' first is one of the set), and '\' takes
// the next character as it is. A '[' without its ']' stands for itself. Characters are code
// points; a byte that is no part of valid UTF-8 counts as one. Letter case counts. Time is at
// most the product of the two lengths.
bool MatchesNamePattern(std::string_view pattern, std::string_view text);

}  // namespace skn::cli
