/*
 * Decides whether a name fits a shell-style pattern. Characters decodes pattern and text alike
 * into code points, Tokens turns the pattern into steps with the help of ParseSet, and
 * MatchesNamePattern walks both lists side by side. The pattern is parsed again on every call.
 */
#include "cli/NamePatterns.h"

#include "core/Utf8.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace skn::cli {

namespace {

std::vector<std::uint32_t> Characters(std::string_view text) {
    std::vector<std::uint32_t> codes;
    for (std::size_t i = 0; i < text.size();) {
        // An invalid byte stands alone, as a code above U+10FFFF that nothing valid can equal.
        const Utf8Character c = DecodeUtf8(text, i);
        const auto lead = static_cast<unsigned char>(text[i]);
        // The byte's value is kept, so 0xFF becomes 0x1100FF and still equals the same stray byte
        // in the other text.
        codes.push_back(c.length ? static_cast<std::uint32_t>(c.code) : 0x110000u + lead);
        i += c.length ? c.length : 1;
    }
    return codes;
}

// One step of a pattern: a character, any one character, any run, or a set.
struct Token {
    enum class Kind { Literal, One, Run, Set } kind = Kind::Literal;
    std::uint32_t code = 0;                                       // Literal
    std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges;  // Set
    bool negated = false;                                         // Set

    // Not meant for a Run, which the matching loop handles before it calls this.
    bool Matches(std::uint32_t c) const {
        if (kind == Kind::One) return true;
        if (kind == Kind::Literal) return c == code;
        bool inside = false;
        for (const auto& [low, high] : ranges) inside = inside || (c >= low && c <= high);
        return inside != negated;
    }
};

// The set that starts after the '[' at codes[at], or nullopt when no ']' closes it; `end`
// receives the index after the ']'.
std::optional<Token> ParseSet(const std::vector<std::uint32_t>& codes, std::size_t at,
                              std::size_t& end) {
    Token set;
    set.kind = Token::Kind::Set;
    std::size_t i = at + 1;
    if (i < codes.size() && (codes[i] == '!' || codes[i] == '^')) {
        set.negated = true;
        ++i;
    }
    const std::size_t first = i;
    // A ']' in first place does not close the set: "[]a]" holds ']' and 'a'.
    while (i < codes.size() && (codes[i] != ']' || i == first)) {
        std::uint32_t low = codes[i];
        if (low == '\\' && i + 1 < codes.size()) low = codes[++i];
        std::uint32_t high = low;
        // A '-' makes a range only with an end after it; in "[a-]" it is a plain member.
        if (i + 2 < codes.size() && codes[i + 1] == '-' && codes[i + 2] != ']') {
            high = codes[i + 2];
            i += 2;
        }
        // A reversed range such as "z-a" adds nothing, so "[z-a]" matches no character and
        // "[!z-a]" matches any one.
        if (low <= high) set.ranges.emplace_back(low, high);
        ++i;
    }
    if (i >= codes.size()) return std::nullopt;
    end = i + 1;
    return set;
}

std::vector<Token> Tokens(std::string_view pattern) {
    const std::vector<std::uint32_t> codes = Characters(pattern);
    std::vector<Token> tokens;
    for (std::size_t i = 0; i < codes.size();) {
        Token token;
        const std::uint32_t c = codes[i];
        if (c == '*') {
            token.kind = Token::Kind::Run;
        } else if (c == '?') {
            token.kind = Token::Kind::One;
        } else if (c == '[') {
            std::size_t end = 0;
            if (std::optional<Token> set = ParseSet(codes, i, end)) {
                tokens.push_back(std::move(*set));
                i = end;
                continue;
            }
            // Only the '[' becomes a literal; the characters after it are read as ordinary pattern
            // text.
            token.code = c;
        } else if (c == '\\' && i + 1 < codes.size()) {
            token.code = codes[++i];
        } else {
            token.code = c;
        }
        tokens.push_back(std::move(token));
        ++i;
    }
    return tokens;
}

}  // namespace

bool IsNamePattern(std::string_view text) {
    return text.find_first_of("*?[") != std::string_view::npos;
}

bool MatchesNamePattern(std::string_view pattern, std::string_view text) {
    const std::vector<Token> tokens = Tokens(pattern);
    const std::vector<std::uint32_t> codes = Characters(text);
    // Greedy with one point to return to: the last '*' and where its run ended.
    std::size_t t = 0;
    std::size_t c = 0;
    std::optional<std::size_t> star;
    std::size_t starEnd = 0;
    while (c < codes.size()) {
        if (t < tokens.size() && tokens[t].kind == Token::Kind::Run) {
            star = t++;
            starEnd = c;
        } else if (t < tokens.size() && tokens[t].Matches(codes[c])) {
            ++t;
            ++c;
        } else if (star) {
            // Lets the last '*' take one more character and tries again behind it. For "a*bc" and
            // "abbc" the first try takes the first b and fails at the second; the run then grows
            // to one character and the rest fits. Earlier stars need no retry, as the last one can
            // absorb whatever they would.
            t = *star + 1;
            c = ++starEnd;
        } else {
            return false;
        }
    }
    while (t < tokens.size() && tokens[t].kind == Token::Kind::Run) ++t;
    // With the text used up, only stars may be left over, since they match nothing too.
    return t == tokens.size();
}

}  // namespace skn::cli
