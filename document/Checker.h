#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/Package.h"
#include "core/Status.h"

namespace skn {

class EntryReader;

enum class Severity { Error, Warning };

// One problem that the player would meet in a package, tied to one entry.
struct Finding {
    Severity severity = Severity::Error;
    std::int32_t entryIndex = 0;  // 0-based, in package order
    std::string entryName;        // the name's character view (UTF-8)
    std::optional<int> line;      // 1-based line of a text entry, for a reference
    std::string message;
    std::optional<std::string> suggestion;  // a name (character view) to use instead

    friend bool operator==(const Finding&, const Finding&) = default;
};

// "error" or "warning".
const char* SeverityName(Severity severity);

// Checks the references between the package's entries, their names and their contents, and
// returns every finding ordered by entry index, then line (findings without a line first),
// then the order of the rules below. An empty list means no problem was found. Never fails;
// takes time near-linear in the size of the package's names, texts and picture bytes.
//
// Texts are the entries whose name the viewer opens as text (ViewerFor: ".INI", ".TXT");
// pictures are those whose test value (ExtensionTestValue) is ".B15", ".TGF", ".BMP" or
// ".PNG". Names are compared by their character views; "ignoring case" folds ASCII letters
// only.
//
// References. The text of an entry is what the viewer shows (EntryText), split into lines at
// LF, a CR before the LF dropped. On each line the value is what follows the first "=",
// trimmed of ASCII blanks (space, tab, CR, VT, FF), then stripped of one pair of matching
// double or single quotes around it. A value whose test value is ".B15", ".TGF", ".INI",
// ".TXT", ".BMP" or ".PNG" is a reference, and each one is checked:
// - no entry has the name, even ignoring case: error on the text's line, suggesting the
//   entry name of the smallest edit distance (Levenshtein over characters, ignoring case)
//   if that is at most 2, the first such entry on a tie; the searches of one check together
//   stop after a fixed amount of work (tens of millions of character comparisons), so in a
//   crafted package the later missing references may go without a suggestion;
// - an entry has the name only when case is ignored: warning on the line, suggesting the
//   first such entry's name.
// Damaged texts are not read.
//
// Rules for each entry, in order:
// - a name that an earlier entry has too: error; otherwise one that differs from an earlier
//   entry's only in letter case: warning (each naming the first such earlier entry);
// - a name whose character view holds U+FFFD: warning;
// - a stream that failed to unpack: error, and its contents are not looked at;
// - a ".B15" or ".TGF" entry with a width or height of 0: warning;
// - a ".B15" or ".TGF" entry that DrawB15 or DrawTgf refuses: error quoting the decoder
//   (a ".TGF" of width or height 0 is only warned about);
// - a ".TGF" entry whose rows overflow (InspectTgf): warning naming the first such row;
// - a text whose bytes (those EntryText reads) are not valid UTF-8 and hold a character that
//   the code page cannot map: warning;
// - the references of a text, by line;
// - a picture that no reference names, even ignoring case: warning.
std::vector<Finding> CheckPackage(const SkinPackage& package);

// The same findings in the same order, each given to `each` as soon as it is known: an
// entry's findings without a line once the entry is checked, a text's references as its lines
// are read. Memory then follows the package and one entry's findings without a line, not the
// count of findings, which a long text can make millions.
// `step`, when given, is told before each of 2 x the entry count steps (every entry is
// visited twice: once for the references of the texts, once for its own checks) how many are
// done; returning false stops the check there and makes it return false. True when the check
// ran to the end.
bool CheckPackage(const SkinPackage& package, const std::function<void(Finding&&)>& each,
                  const std::function<bool(std::size_t)>& step = {});

// The same findings in the same order for a package that holds only its directory, each
// entry's data coming from `reader` (see EntryReader), a few entries at a time: memory then
// follows the largest entries, not the package. Fails with the reader's status (the findings
// before it given) when it cannot give an entry.
Status CheckPackage(const SkinPackage& package, const EntryReader& reader,
                    const std::function<void(Finding&&)>& each);

}  // namespace skn
