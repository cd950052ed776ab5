/*
 * Compares two packages in memory and lists their differences in a fixed order. Entries are first
 * paired by name, then each pair is compared by content, and pictures also by pixel. The pairs are
 * made in the first package's order, which lets one pass over them find both the data differences
 * and a changed order.
 */
#include "document/PackageDiff.h"

#include <map>

#include "core/CodePage.h"
#include "document/PictureNames.h"
#include "pictures/Conversion.h"
#include "pictures/PictureFormats.h"

namespace skn {

namespace {

// Damage is compared first because it decides which bytes count: the packed stream of a damaged
// entry, the data of a sound one. Two sound entries packed differently are still the same when
// their data agree.
bool SameEntry(const SkinEntry& a, const SkinEntry& b) {
    if (a.damaged() != b.damaged()) return false;
    return a.damaged() ? a.packedData == b.packedData : a.data == b.data;
}

std::uint64_t ShownSize(const SkinEntry& entry) {
    return entry.damaged() ? entry.packedData.size() : entry.data.size();
}

// A pixel with alpha 0 shows nothing, so its colour is ignored when both sides have alpha 0.
bool SamePixel(const Rgba& a, const Rgba& b) { return a == b || (a.alpha == 0 && b.alpha == 0); }

// Fills in the pictures' sizes and the count of differing pixels when both sides decode.
void ComparePictures(const SkinEntry& a, const SkinEntry& b, PackageDifference& difference) {
    const PictureFormatInfo* format = FormatOfEntry(a);
    if (!format || a.damaged() || b.damaged()) return;
    const Result<Image> left = format->view(a.data);
    const Result<Image> right = format->view(b.data);
    if (!left || !right) return;
    difference.pictures = true;
    difference.firstWidth = left.value().width();
    difference.firstHeight = left.value().height();
    difference.secondWidth = right.value().width();
    difference.secondHeight = right.value().height();
    // With unequal sizes the count stays unset, which callers can tell from a count of 0. The
    // check also keeps the loop below from indexing past the smaller picture.
    if (difference.firstWidth != difference.secondWidth ||
        difference.firstHeight != difference.secondHeight) {
        return;
    }
    std::uint64_t differing = 0;
    const std::vector<Rgba>& l = left.value().pixels();
    const std::vector<Rgba>& r = right.value().pixels();
    // The result can be 0 although the entries' data differ, for instance when only the colour of
    // transparent pixels changed.
    for (std::size_t i = 0; i < l.size(); ++i) differing += SamePixel(l[i], r[i]) ? 0 : 1;
    difference.differingPixels = differing;
}

}  // namespace

std::vector<PackageDifference> DiffPackages(const SkinPackage& first, const SkinPackage& second) {
    std::vector<PackageDifference> differences;
    if (first.id != second.id) {
        PackageDifference id;
        id.kind = PackageDifference::Kind::Id;
        id.name = first.id;
        id.otherName = second.id;
        differences.push_back(std::move(id));
    }

    // The second's entries of each name, in order, taken from the front as they are matched.
    std::map<std::string, std::vector<std::size_t>> unmatched;
    // Filling from the last entry backwards leaves the lowest index at the back of each list,
    // where it can be popped cheaply. A name at positions 0 and 2 gives {2, 0}, so the first match
    // takes 0 and the next takes 2.
    for (std::size_t i = second.entries.size(); i-- > 0;) {
        unmatched[second.entries[i].name].push_back(i);
    }
    std::vector<std::pair<std::size_t, std::size_t>> pairs;
    std::vector<PackageDifference> onlyFirst;
    std::vector<bool> secondMatched(second.entries.size(), false);
    for (std::size_t i = 0; i < first.entries.size(); ++i) {
        // For a name the second package lacks, operator[] makes an empty list, which then reads as
        // unmatched.
        std::vector<std::size_t>& candidates = unmatched[first.entries[i].name];
        if (candidates.empty()) {
            PackageDifference only;
            only.kind = PackageDifference::Kind::OnlyInFirst;
            only.name = first.entries[i].name;
            only.firstIndex = i;
            onlyFirst.push_back(std::move(only));
            continue;
        }
        pairs.emplace_back(i, candidates.back());
        secondMatched[candidates.back()] = true;
        candidates.pop_back();
    }
    differences.insert(differences.end(), onlyFirst.begin(), onlyFirst.end());
    for (std::size_t j = 0; j < second.entries.size(); ++j) {
        if (secondMatched[j]) continue;
        PackageDifference only;
        only.kind = PackageDifference::Kind::OnlyInSecond;
        only.name = second.entries[j].name;
        only.secondIndex = j;
        differences.push_back(std::move(only));
    }
    bool inOrder = true;
    for (std::size_t k = 0; k < pairs.size(); ++k) {
        const auto [i, j] = pairs[k];
        // First indices rise from pair to pair, so the order is the same exactly when the second
        // indices rise too. The pairs (0,1) and (1,0) break this at the second one. The test
        // stands before the check for equal data, so identical entries count towards the order as
        // well.
        if (k > 0 && j < pairs[k - 1].second) inOrder = false;
        const SkinEntry& a = first.entries[i];
        const SkinEntry& b = second.entries[j];
        if (SameEntry(a, b)) continue;
        PackageDifference data;
        data.kind = PackageDifference::Kind::Data;
        data.name = a.name;
        data.firstIndex = i;
        data.secondIndex = j;
        data.firstSize = ShownSize(a);
        data.secondSize = ShownSize(b);
        data.firstDamaged = a.damaged();
        data.secondDamaged = b.damaged();
        ComparePictures(a, b, data);
        differences.push_back(std::move(data));
    }
    if (!inOrder) {
        PackageDifference order;
        order.kind = PackageDifference::Kind::Order;
        differences.push_back(std::move(order));
    }
    return differences;
}

}  // namespace skn
