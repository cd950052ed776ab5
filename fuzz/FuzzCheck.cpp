/*
 * Loads the input as a package, runs the checker on it and compares the findings with a second,
 * simpler reading of the same entries. Input that does not load ends the run at once. The findings
 * are first tested one by one, and their errors that carry a line are collected; then the text
 * entries are read line by line, and each reference without an entry is looked up among those
 * errors. A final comparison of counts covers the other direction, errors that no line accounts
 * for.
 */
#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_set>
#include <vector>

#include "core/CodePage.h"
#include "core/PackageIo.h"
#include "document/Checker.h"
#include "document/EntryView.h"
#include "fuzz/FuzzSupport.h"

// Input: a package file. The checker must neither crash nor hang on whatever loads; every
// finding must name an entry of the package, say something, and stand in order; every
// reference to a name that no entry has, even ignoring case, must be reported on its line,
// and every suggestion must be an entry's name within two edits of the reference.

namespace {

using skn::fuzz::Require;

// Folds ASCII letters only; bytes of 0x80 and above pass unchanged, so UTF-8 sequences stay whole.
std::string Folded(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// The reference on a line as the checker's rules define it, or "" for none.
std::string Reference(std::string_view line) {
    // The first '=' splits the line, so "a=b=c.txt" has the value "b=c.txt".
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) return {};
    std::string_view value = line.substr(equals + 1);
    constexpr std::string_view kBlanks = " \t\r\v\f";
    while (!value.empty() && kBlanks.find(value.front()) != std::string_view::npos) {
        value.remove_prefix(1);
    }
    while (!value.empty() && kBlanks.find(value.back()) != std::string_view::npos) {
        value.remove_suffix(1);
    }
    // The size test keeps a lone quote from counting as both ends. Blanks inside the quotes stay,
    // as trimming is already done.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
    }
    // The converted form only decides whether this is a reference; the value is returned in its
    // own spelling, which the expected message quotes.
    const std::string test = skn::ExtensionTestValue(std::string(value));
    for (const char* known : {".B15", ".TGF", ".INI", ".TXT", ".BMP", ".PNG"}) {
        if (test == known) return std::string(value);
    }
    return {};
}

// Plain Levenshtein distance over code points, the whole table.
std::size_t Distance(const std::u32string& a, const std::u32string& b) {
    // One row stands for the table: after round i, row[j] is the distance from a's first i
    // characters to b's first j. `diagonal` saves the previous round's row[j - 1], already
    // overwritten. For "ab" and "b", row goes from {0, 1} to {1, 1} to {2, 1}, giving 1.
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t up = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = up;
        }
    }
    return row[b.size()];
}

// Decoding first makes a character of several bytes count as one edit. A stray continuation byte,
// or a sequence cut off by the end, goes in byte by byte.
std::u32string Codes(const std::string& utf8) {
    std::u32string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const unsigned b0 = static_cast<unsigned char>(utf8[i]);
        const std::size_t n = b0 < 0xC0 ? 1 : b0 < 0xE0 ? 2 : b0 < 0xF0 ? 3 : 4;
        if (n == 1 || utf8.size() - i < n) {
            out.push_back(b0);
            ++i;
            continue;
        }
        // The shift leaves the lead byte's payload bits: for C3 A9, n is 2 and the mask 0x1F, so 3
        // becomes (3 << 6) | 0x29 = 0xE9.
        char32_t code = b0 & (0x7Fu >> n);
        for (std::size_t k = 1; k < n; ++k) code = (code << 6) | (utf8[i + k] & 0x3Fu);
        out.push_back(code);
        i += n;
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    skn::fuzz::UseOneThread();
    skn::SkinPackage package;
    if (!skn::LoadPackageFromBytes(std::span(data, size), "fuzz.skn", package,
                                   skn::fuzz::kMemoryBudget)
             .ok()) {
        return 0;
    }
    const std::vector<skn::Finding> findings = skn::CheckPackage(package);
    std::vector<std::string> views;
    std::unordered_set<std::string> folded;
    for (const skn::SkinEntry& entry : package.entries) {
        // One view per entry, in order, so an entry's index also finds its view.
        views.push_back(skn::ToCharacterView(entry.name));
        folded.insert(Folded(views.back()));
    }
    // (entry, line, message) of every missing reference that a finding reports.
    std::set<std::tuple<std::int32_t, int, std::string>> reported;
    for (std::size_t i = 0; i < findings.size(); ++i) {
        const skn::Finding& f = findings[i];
        // Checked before the index is used to read `views` below.
        Require(f.entryIndex >= 0 && static_cast<std::size_t>(f.entryIndex) < views.size());
        Require(!f.message.empty() && (!f.line || *f.line >= 1));
        Require(f.entryName == views[static_cast<std::size_t>(f.entryIndex)]);
        if (i > 0) {
            const skn::Finding& e = findings[i - 1];
            Require(std::tuple(f.entryIndex, f.line.value_or(0)) >=
                    std::tuple(e.entryIndex, e.line.value_or(0)));
        }
        if (f.line && f.severity == skn::Severity::Error) {
            reported.emplace(f.entryIndex, *f.line, f.message);
        }
    }
    // Each missing reference is found; each suggestion is near and names an entry.
    std::size_t missing = 0;
    for (std::size_t i = 0; i < package.entries.size(); ++i) {
        const skn::SkinEntry& entry = package.entries[i];
        if (skn::ViewerFor(views[i]) != skn::ViewerKind::Text || entry.damaged()) continue;
        const std::string text = skn::EntryText(entry);
        int line = 0;
        for (std::size_t from = 0; from <= text.size();) {
            std::size_t end = text.find('\n', from);
            if (end == std::string::npos) end = text.size();
            std::string_view content(text.data() + from, end - from);
            // A CR is dropped here only as part of a CR LF; one at the very end of the text is
            // left to the trimming in Reference.
            if (content.ends_with('\r') && end < text.size()) content.remove_suffix(1);
            ++line;
            from = end + 1;
            const std::string value = Reference(content);
            if (value.empty() || folded.contains(Folded(value))) continue;
            ++missing;
            Require(reported.contains(
                {static_cast<std::int32_t>(i), line, "no entry named \"" + value + "\""}));
        }
    }
    std::size_t errors = 0;
    for (const skn::Finding& f : findings) {
        if (!f.line || f.severity != skn::Severity::Error) continue;
        ++errors;
        if (!f.suggestion) continue;
        const std::string prefix = "no entry named \"";
        Require(f.message.starts_with(prefix) && f.message.ends_with("\""));
        // Cut out by length rather than by searching for quotes, so a value that holds quotes
        // itself comes out whole.
        const std::string value =
            f.message.substr(prefix.size(), f.message.size() - prefix.size() - 1);
        Require(folded.contains(Folded(*f.suggestion)));
        // Both sides are folded, so a difference in ASCII case costs no edit.
        Require(Distance(Codes(Folded(value)), Codes(Folded(*f.suggestion))) <= 2);
    }
    // Each missing reference has its own entry and line and was found among the errors, so equal
    // counts leave no room for an extra or repeated one.
    Require(errors == missing);
    return 0;
}
