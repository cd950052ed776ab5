#include "cli/NamePatterns.h"

#include "core/Utf8.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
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

// The character classes that "[:name:]" names in a set, of ASCII characters only, so that a
// name matches alike whatever the locale.
constexpr const char* kClassNames[] = {"alnum", "alpha", "blank", "cntrl", "digit", "graph",
                                       "lower", "print", "punct", "space", "upper", "xdigit"};

bool InClass(std::size_t index, std::uint32_t c) {
    const bool lower = c >= 'a' && c <= 'z';
    const bool upper = c >= 'A' && c <= 'Z';
    const bool digit = c >= '0' && c <= '9';
    const bool graph = c > 0x20 && c < 0x7F;
    switch (index) {
        case 0:
            return lower || upper || digit;
        case 1:
            return lower || upper;
        case 2:
            return c == ' ' || c == '\t';
        case 3:
            return c < 0x20 || c == 0x7F;
        case 4:
            return digit;
        case 5:
            return graph;
        case 6:
            return lower;
        case 7:
            return graph || c == ' ';
        case 8:
            return graph && !lower && !upper && !digit;
        case 9:
            return c == ' ' || (c >= '\t' && c <= '\r');
        case 10:
            return upper;
        default:
            return digit || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    }
}

// One step of a pattern: a character, any one character, any run, or a set.
struct Token {
    enum class Kind { Literal, One, Run, Set } kind = Kind::Literal;
    std::uint32_t code = 0;                                       // Literal
    std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges;  // Set
    std::uint32_t classes = 0;                                    // Set: bit i, kClassNames[i]
    bool negated = false;                                         // Set

    bool Matches(std::uint32_t c) const {
        if (kind == Kind::One) return true;
        if (kind == Kind::Literal) return c == code;
        bool inside = false;
        for (const auto& [low, high] : ranges) inside = inside || (c >= low && c <= high);
        for (std::size_t i = 0; classes >> i; ++i) {
            inside = inside || (((classes >> i) & 1) != 0 && InClass(i, c));
        }
        return inside != negated;
    }
};

// What a set can make of the pattern at one place.
enum class SetPart { Character, Class, Unclosed, Invalid };

// The element of a set at codes[i], as glibc's fnmatch reads it: a character ("\x" the
// character x); "[.x.]" the character x, of one character only, as in a locale without
// collating elements of several; "[=x=]" the same; "[:name:]" a class. A range's top may be
// a character or "[.x.]". `i` moves past the element. Invalid for an unknown class name or a
// "[." of other than one character before ".]" (or of none), which makes the whole pattern
// match nothing; a "[:" or "[=" of some other shape is a plain '['.
SetPart ReadSetElement(const std::vector<std::uint32_t>& codes, std::size_t& i, bool rangeTop,
                       std::uint32_t& code, std::size_t& classIndex) {
    if (i >= codes.size()) return SetPart::Unclosed;
    const std::uint32_t c = codes[i];
    const std::uint32_t next = i + 1 < codes.size() ? codes[i + 1] : 0;
    if (c == '[' && next == '.') {
        std::size_t close = i + 2;
        while (close + 1 < codes.size() && !(codes[close] == '.' && codes[close + 1] == ']'))
            ++close;
        if (close + 1 >= codes.size() || close - (i + 2) != 1) return SetPart::Invalid;
        code = codes[i + 2];
        i = close + 2;
        return SetPart::Character;
    }
    if (c == '[' && next == '=' && !rangeTop && i + 4 < codes.size() && codes[i + 3] == '=' &&
        codes[i + 4] == ']') {
        code = codes[i + 2];
        i += 5;
        return SetPart::Character;
    }
    if (c == '[' && next == ':' && !rangeTop) {
        std::string name;
        std::size_t k = i + 2;
        while (k < codes.size() && codes[k] >= 'a' && codes[k] < 'z')
            name += static_cast<char>(codes[k++]);
        if (k + 1 < codes.size() && codes[k] == ':' && codes[k + 1] == ']') {
            i = k + 2;
            for (std::size_t n = 0; n < std::size(kClassNames); ++n) {
                if (name == kClassNames[n]) {
                    classIndex = n;
                    return SetPart::Class;
                }
            }
            return SetPart::Invalid;
        }
    }
    if (c == '\\') {
        if (i + 1 >= codes.size()) return SetPart::Unclosed;
        ++i;
    }
    code = codes[i++];
    return SetPart::Character;
}

// The set that starts after the '[' at codes[at]; `end` receives the index after its ']'.
// Unclosed when no ']' closes it (the '[' then stands for itself), Invalid as ReadSetElement
// tells.
SetPart ParseSet(const std::vector<std::uint32_t>& codes, std::size_t at, Token& set,
                 std::size_t& end, std::vector<bool>& unclosedFrom) {
    set.kind = Token::Kind::Set;
    // The elements read from here on, marked when the set turns out unclosed: a later set that
    // reaches one of them is unclosed too, so that a pattern of many '[' is read in linear time.
    std::vector<std::size_t> visited;
    const auto unclosed = [&] {
        for (const std::size_t v : visited) unclosedFrom[v] = true;
        return SetPart::Unclosed;
    };
    std::size_t i = at + 1;
    if (i < codes.size() && (codes[i] == '!' || codes[i] == '^')) {
        set.negated = true;
        ++i;
    }
    const std::size_t first = i;
    while (i >= codes.size() || codes[i] != ']' || i == first) {
        if (i < codes.size()) {
            // An element that is no ']' reads alike whether it comes first or not.
            if (unclosedFrom[i]) return unclosed();
            if (codes[i] != ']') visited.push_back(i);
        }
        std::uint32_t low = 0;
        std::size_t classIndex = 0;
        const SetPart part = ReadSetElement(codes, i, false, low, classIndex);
        if (part == SetPart::Class) {
            set.classes |= 1u << classIndex;
            continue;
        }
        if (part == SetPart::Unclosed) return unclosed();
        if (part != SetPart::Character) return part;
        std::uint32_t high = low;
        // A '-' that ends the pattern inside a set is a range without a top: fnmatch matches
        // nothing then.
        if (i + 1 == codes.size() && codes[i] == '-') return SetPart::Invalid;
        // A '-' before the closing ']' is itself; a backslash or a collating element may
        // give the range's top as its bottom.
        if (i + 1 < codes.size() && codes[i] == '-' && codes[i + 1] != ']') {
            std::size_t top = i + 1;
            const SetPart upper = ReadSetElement(codes, top, true, high, classIndex);
            if (upper == SetPart::Unclosed) return unclosed();
            if (upper != SetPart::Character) return upper;
            i = top;
        }
        if (low <= high) set.ranges.emplace_back(low, high);
    }
    end = i + 1;
    return SetPart::Character;
}

// The pattern's steps, or nullopt for a pattern that matches nothing: one with an invalid set,
// or one that ends in a backslash with nothing to take as it is, as fnmatch has it.
std::optional<std::vector<Token>> Tokens(std::string_view pattern) {
    const std::vector<std::uint32_t> codes = Characters(pattern);
    std::vector<bool> unclosedFrom(codes.size(), false);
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
            Token set;
            const SetPart part = ParseSet(codes, i, set, end, unclosedFrom);
            if (part == SetPart::Invalid) return std::nullopt;
            if (part != SetPart::Unclosed) {
                tokens.push_back(std::move(set));
                i = end;
                continue;
            }
            token.code = c;
        } else if (c == '\\') {
            if (i + 1 >= codes.size()) return std::nullopt;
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
    const std::optional<std::vector<Token>> parsed = Tokens(pattern);
    if (!parsed) return false;
    const std::vector<Token>& tokens = *parsed;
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
            t = *star + 1;
            c = ++starEnd;
        } else {
            return false;
        }
    }
    while (t < tokens.size() && tokens[t].kind == Token::Kind::Run) ++t;
    return t == tokens.size();
}

}  // namespace skn::cli
