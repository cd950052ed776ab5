#include <fnmatch.h>
#include <locale.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cli/NamePatterns.h"
#include "core/Utf8.h"
#include "fuzz/FuzzSupport.h"

// Input: a pattern, a zero byte, then a name (up to the next zero byte). A name matches the
// pattern exactly when glibc's fnmatch (no flags) says so in the C locale, once every
// character beyond ASCII (a code point, or a byte that is no part of valid UTF-8, which the
// documented rule counts as one character above every code point) is written as one byte of
// 0x80 or above, in the same order: so fnmatch sees characters as the rule does, ranges keep
// their order, and its classes hold ASCII only, as the rule's do. (glibc's own multi-byte
// matching in C.UTF-8 is not taken: it also gives what byte by byte matching gives, so that
// "??" matches a two-byte character.) Not compared: patterns with a "[=", "[." or "[:" of
// another shape than "[=x=]", "[.x.]" and a known class, which fnmatch reads differently by
// where the matching character stands (see HasOddElement).

namespace {

using skn::fuzz::Require;

// Whether the text holds a well-formed character of more than one byte.
// The characters of the text as the rule reads them: a code point, or a byte that is no
// part of valid UTF-8 as 0x110000 and up.
std::vector<std::uint32_t> Characters(std::string_view text) {
    std::vector<std::uint32_t> codes;
    for (std::size_t i = 0; i < text.size();) {
        const skn::Utf8Character c = skn::DecodeUtf8(text, i);
        codes.push_back(c.length ? static_cast<std::uint32_t>(c.code)
                                 : 0x110000u + static_cast<unsigned char>(text[i]));
        i += c.length ? c.length : 1;
    }
    return codes;
}

// Whether the pattern holds a "[=", "[." or "[:" that is not "[=x=]", "[.x.]" or a known
// "[:name:]", ends in a '-' after a '[', or has a range up to a class. fnmatch reads such a one one
// way before the character that matched in its set (a plain '[', or no match at all) and another
// way after it (skipped, or no match at all); the documented rule reads it one way wherever it
// stands.
bool HasOddElement(std::string_view pattern) {
    static constexpr std::string_view kClasses[] = {"alnum", "alpha", "blank", "cntrl",
                                                    "digit", "graph", "lower", "print",
                                                    "punct", "space", "upper", "xdigit"};
    // A '-' that ends the pattern inside a set: the same, a range without a top.
    if (pattern.ends_with('-') && pattern.find('[') != std::string_view::npos) return true;
    // A range whose top is a class or an equivalence class.
    if (pattern.find("-[:") != std::string_view::npos ||
        pattern.find("-[=") != std::string_view::npos) {
        return true;
    }
    for (std::size_t i = 0; i + 1 < pattern.size(); ++i) {
        if (pattern[i] != '[') continue;
        const char kind = pattern[i + 1];
        if (kind == '=' || kind == '.') {
            const std::size_t at = i + 2;
            if (at >= pattern.size()) return true;
            const skn::Utf8Character c = skn::DecodeUtf8(pattern, at);
            const std::size_t after = at + (c.length ? c.length : 1);
            if (pattern.substr(after, 2) != std::string{kind, ']'}) return true;
        } else if (kind == ':') {
            std::size_t k = i + 2;
            while (k < pattern.size() && pattern[k] >= 'a' && pattern[k] < 'z') ++k;
            const std::string_view name = pattern.substr(i + 2, k - i - 2);
            if (pattern.substr(k, 2) != ":]" ||
                std::find(std::begin(kClasses), std::end(kClasses), name) == std::end(kClasses)) {
                return true;
            }
        }
    }
    return false;
}

// fnmatch's answer for the pattern and text written one byte a character, or -1 where the
// documented rule differs from it.
int Oracle(const std::string& pattern, const std::string& text) {
    if (HasOddElement(pattern)) return -1;
    const std::vector<std::uint32_t> p = Characters(pattern);
    const std::vector<std::uint32_t> t = Characters(text);
    std::vector<std::uint32_t> beyond;
    for (const std::vector<std::uint32_t>* codes : {&p, &t}) {
        for (const std::uint32_t c : *codes) {
            if (c >= 0x80) beyond.push_back(c);
        }
    }
    std::sort(beyond.begin(), beyond.end());
    beyond.erase(std::unique(beyond.begin(), beyond.end()), beyond.end());
    Require(beyond.size() <= 128);
    const auto bytes = [&](const std::vector<std::uint32_t>& codes) {
        std::string out;
        for (const std::uint32_t c : codes) {
            out += static_cast<char>(
                c < 0x80
                    ? c
                    : 0x80 + (std::lower_bound(beyond.begin(), beyond.end(), c) - beyond.begin()));
        }
        return out;
    };
    static const locale_t plain = newlocale(LC_ALL_MASK, "C", nullptr);
    Require(plain != nullptr);
    const locale_t previous = uselocale(plain);
    const int result = fnmatch(bytes(p).c_str(), bytes(t).c_str(), 0);
    uselocale(previous);
    Require(result == 0 || result == FNM_NOMATCH);
    return result == 0 ? 1 : 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t zero = input.find('\0');
    const std::string pattern(input.substr(0, zero));
    const std::string_view rest = zero == std::string_view::npos ? "" : input.substr(zero + 1);
    const std::string text(rest.substr(0, rest.find('\0')));
    // A name is an entry's: its length is one byte in the package.
    if (text.size() > 255) return 0;

    const bool matches = skn::cli::MatchesNamePattern(pattern, text);
    // A name without '*', '?', '[' or '\\' is matched as it stands.
    if (!skn::cli::IsNamePattern(pattern) && pattern.find('\\') == std::string::npos) {
        Require(matches == (text == pattern));
    }
    // fnmatch tries each '*' at every place, so its time grows with the name's length to the
    // power of the stars: only short ones with few are asked.
    if (pattern.size() > 48 || text.size() > 48 ||
        std::count(pattern.begin(), pattern.end(), '*') > 3) {
        return 0;
    }
    const int expected = Oracle(pattern, text);
    if (expected >= 0) Require(matches == (expected == 1));
    return 0;
}
