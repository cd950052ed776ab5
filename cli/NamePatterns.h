#pragma once

#include <string_view>

namespace skn::cli {

// Shell-style patterns for entry names, as sh and tar take them.

// True when the text holds '*', '?' or '[', which make an operand a pattern.
bool IsNamePattern(std::string_view text);

// True when the whole UTF-8 text matches the pattern as glibc's fnmatch (no flags) matches it
// in the C.UTF-8 locale: '*' matches any run of characters (none too), '?' one character,
// "[...]" one character of the set (ranges as "a-z", by code point; '!' or '^' first takes
// the characters outside it; a ']' first is one of the set; "[:alpha:]" and the other POSIX
// classes, "[.x.]" and "[=x=]" for x), and '\' takes the next character as it is, in a set
// too. A '[' without its ']' stands for itself; a pattern that ends in a lone '\', or whose
// set names an unknown class or a "[.x.]" of several characters, matches nothing. Where this
// differs from fnmatch: a class holds ASCII characters only, whatever the locale; a byte
// that is no part of valid UTF-8 counts as one character; and a set holding an unknown
// class, a "[=" or "[." of another shape, or a range cut short by the pattern's end or a class
// is read one way wherever it stands (fnmatch reads it one way before the character that
// matched and another after it). Letter case counts. Time is at most
// the product of the two lengths.
bool MatchesNamePattern(std::string_view pattern, std::string_view text);

}  // namespace skn::cli
