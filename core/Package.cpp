/*
 * Works on a package held in memory: it empties it, describes its damaged entries and finds
 * entries by name as the player compares names. Folding and comparing walk the bytes by the same
 * rule, in which a byte of 0x80 or above takes the next one with it. A change to one walk must be
 * made in the other too, or equal folded names would no longer mean equal names.
 */
#include "core/Package.h"

#include "core/Paths.h"
#include "core/Translation.h"

namespace skn {

void ResetPackage(SkinPackage& package) {
    package.id = kDefaultPackageId;
    package.entries.clear();
}

std::vector<std::int32_t> DamagedEntries(const SkinPackage& package) {
    std::vector<std::int32_t> damaged;
    for (std::size_t i = 0; i < package.entries.size(); ++i) {
        if (package.entries[i].damaged()) damaged.push_back(static_cast<std::int32_t>(i));
    }
    return damaged;
}

std::string FoldedEntryName(std::string_view nameBytes) {
    std::string folded(nameBytes);
    for (std::size_t i = 0; i < folded.size(); ++i) {
        const char c = folded[i];
        // The bytes 0x83 0x41 0x41 become 0x83 0x41 0x61: the first 0x41 is a trail byte and
        // stays, the second is the letter A.
        if (static_cast<unsigned char>(c) >= 0x80) {
            // The trail byte belongs to the double-byte character, letter-like or not.
            ++i;
        } else if (c >= 'A' && c <= 'Z') {
            folded[i] = static_cast<char>(c - 'A' + 'a');
        }
    }
    return folded;
}

std::string DamageCause(const SkinEntry& entry) {
    return FillIn(Translate("Package", "its stream is damaged (zlib error %1)"),
                  {std::to_string(entry.damageCode)});
}

Status DamagedEntryFault(const SkinEntry& entry) {
    return {ErrorCode::Damaged,
            FillIn(Translate("Package", "entry %1"), {QuotedEntryName(entry.name)}),
            DamageCause(entry)};
}

bool SameNameForPlayer(std::string_view a, std::string_view b) {
    // Folding keeps the length, so names of different lengths cannot match, and one index serves
    // both below.
    if (a.size() != b.size()) return false;
    auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; };
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto x = static_cast<unsigned char>(a[i]);
        const auto y = static_cast<unsigned char>(b[i]);
        if (x >= 0x80 || y >= 0x80) {
            // A double-byte character, compared whole and as it stands.
            if (x != y) return false;
            // A lead byte at the very end has no trail byte; the bound keeps the read inside both
            // names.
            if (i + 1 < a.size() && a[i + 1] != b[i + 1]) return false;
            ++i;
            continue;
        }
        if (lower(x) != lower(y)) return false;
    }
    return true;
}

std::optional<std::size_t> FindEntryForPlayer(const SkinPackage& package,
                                              std::string_view nameBytes, std::size_t from) {
    // A start at or past the end finds nothing. To go on to a further match, pass the index after
    // the last one found.
    for (std::size_t i = from; i < package.entries.size(); ++i) {
        if (SameNameForPlayer(package.entries[i].name, nameBytes)) return i;
    }
    return std::nullopt;
}

}  // namespace skn
