/*
 * Compares two packages and lists how they differ: first the ID, then entries found on one side
 * only, then matched entries whose data differ, and last a change of order. Diff pairs the entries
 * by name and passes the pairs to a comparer, the one part in which the two DiffPackages differ.
 * One compares data already held in the packages; the other unpacks each pair through readers, on
 * several threads. Both end in ComparePair, so their findings have the same form.
 */
#include "cli/PackageDiff.h"

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <span>

#include "core/CodePage.h"
#include "core/Parallel.h"
#include "document/PictureNames.h"
#include "pictures/Conversion.h"
#include "pictures/PictureFormats.h"

namespace skn::cli {

namespace {

// One side of a compared pair: what loading would hold of the entry.
struct Side {
    // The name and both spans are borrowed, so a Side must not outlive the entry or the Unpack
    // callback that it was made from.
    const std::string& name;
    std::int32_t damageCode;
    std::span<const std::uint8_t> data;
    std::span<const std::uint8_t> packed;

    bool damaged() const { return damageCode != 0; }
};

Side SideOf(const SkinEntry& entry) {
    return {entry.name, entry.damageCode, entry.data, entry.packedData};
}

// Passing both ends makes std::equal treat ranges of different length as unequal, without reading
// past the shorter one.
bool Same(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

// A damaged entry never equals an intact one. Two damaged ones are compared by their packed bytes,
// whatever their damage codes; two intact ones by their unpacked data, so a mere difference in
// compression does not count.
bool SameEntry(const Side& a, const Side& b) {
    if (a.damaged() != b.damaged()) return false;
    return a.damaged() ? Same(a.packed, b.packed) : Same(a.data, b.data);
}

// Measures the bytes that stand for the entry: packed when damaged, unpacked otherwise. In a pair
// with one damaged side, the two sizes are therefore of different kinds.
std::uint64_t ShownSize(const Side& entry) {
    return entry.damaged() ? entry.packed.size() : entry.data.size();
}

// Fully transparent pixels look alike whatever colour they carry, so red and blue both with alpha
// 0 count as the same.
bool SamePixel(const Rgba& a, const Rgba& b) { return a == b || (a.alpha == 0 && b.alpha == 0); }

// Fills in the pictures' sizes and the count of differing pixels when both sides decode.
void ComparePictures(const Side& a, const Side& b, PackageDifference& difference) {
    SkinEntry named;
    // A scratch entry with nothing but the name is enough to ask for the format, and one serves
    // both sides because paired entries share their name.
    named.name = a.name;
    const PictureFormatInfo* format = FormatOfEntry(named);
    if (!format || a.damaged() || b.damaged()) return;
    const Result<Image> left = format->view(a.data);
    const Result<Image> right = format->view(b.data);
    // When either side fails to decode, the pair remains a plain data difference, with no picture
    // details.
    if (!left || !right) return;
    difference.pictures = true;
    difference.firstWidth = left.value().width();
    difference.firstHeight = left.value().height();
    difference.secondWidth = right.value().width();
    difference.secondHeight = right.value().height();
    if (difference.firstWidth != difference.secondWidth ||
        difference.firstHeight != difference.secondHeight) {
        // Pictures of different size have no pixel-by-pixel match, so only the sizes are reported.
        return;
    }
    std::uint64_t differing = 0;
    const std::vector<Rgba>& l = left.value().pixels();
    const std::vector<Rgba>& r = right.value().pixels();
    for (std::size_t i = 0; i < l.size(); ++i) differing += SamePixel(l[i], r[i]) ? 0 : 1;
    // Can be 0: the data may differ while every pixel matches, as when only the colour of
    // transparent pixels changed.
    difference.differingPixels = differing;
}

// The Data difference of a matched pair, or nothing when the two agree.
std::optional<PackageDifference> ComparePair(std::size_t i, std::size_t j, const Side& a,
                                             const Side& b) {
    // Equal pairs leave here, so pictures are decoded only for pairs already known to differ.
    if (SameEntry(a, b)) return std::nullopt;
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
    return data;
}

using PairComparer = std::function<Status(std::span<const std::pair<std::size_t, std::size_t>>,
                                          std::vector<std::optional<PackageDifference>>&)>;

// The differences of two packages, the matched pairs compared by `compare`.
Result<std::vector<PackageDifference>> Diff(const SkinPackage& first, const SkinPackage& second,
                                            const PairComparer& compare) {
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
    // Filled from the last entry to the first, so that back() is the lowest index left and can be
    // removed cheaply. With "a" at 0 and 2 the list is {2, 0}: the first package's first "a" gets
    // 0, its second gets 2. Testing before the decrement keeps the unsigned index from wrapping,
    // also when there are no entries.
    for (std::size_t i = second.entries.size(); i-- > 0;) {
        unmatched[second.entries[i].name].push_back(i);
    }
    std::vector<std::pair<std::size_t, std::size_t>> pairs;
    std::vector<PackageDifference> onlyFirst;
    // Lets the unmatched entries be reported in the second package's order, not in the map's order
    // by name.
    std::vector<bool> secondMatched(second.entries.size(), false);
    for (std::size_t i = 0; i < first.entries.size(); ++i) {
        // A name that the second package lacks gets an empty list here, and so falls into the same
        // branch as a name whose entries are used up.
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
    // The pairs ascend by first index as they are built, so the order agrees exactly when the
    // second indexes ascend too. A B C against C A B gives 1, 2, 0, and the drop to 0 marks a
    // change. A B against A X B gives 0, 2: an added entry alone is no change of order.
    for (std::size_t k = 1; k < pairs.size(); ++k) {
        if (pairs[k].second < pairs[k - 1].second) inOrder = false;
    }
    // One slot for each pair, so the differences come out in the first package's order, whatever
    // order the comparer works in.
    std::vector<std::optional<PackageDifference>> found(pairs.size());
    // A failed comparison discards the differences gathered so far; the caller gets the failure
    // alone.
    if (Status s = compare(pairs, found); !s) return s;
    for (std::optional<PackageDifference>& data : found) {
        if (data) differences.push_back(std::move(*data));
    }
    if (!inOrder) {
        // Reported at most once, without names or indexes, however many entries moved.
        PackageDifference order;
        order.kind = PackageDifference::Kind::Order;
        differences.push_back(std::move(order));
    }
    return differences;
}

}  // namespace

std::vector<PackageDifference> DiffPackages(const SkinPackage& first, const SkinPackage& second) {
    return Diff(first, second,
                [&](std::span<const std::pair<std::size_t, std::size_t>> pairs,
                    std::vector<std::optional<PackageDifference>>& found) {
                    for (std::size_t k = 0; k < pairs.size(); ++k) {
                        const auto [i, j] = pairs[k];
                        found[k] =
                            ComparePair(i, j, SideOf(first.entries[i]), SideOf(second.entries[j]));
                    }
                    // This comparer reports no failure, and a comparer's failure is the only one
                    // Diff passes on, so value() can be taken unchecked.
                    return Status{};
                })
        .value();
}

// Names and pairing come from the packages, contents from the readers, so each reader must number
// its entries as its package does.
Result<std::vector<PackageDifference>> DiffPackages(const SkinPackage& first,
                                                    const EntryReader& firstReader,
                                                    const SkinPackage& second,
                                                    const EntryReader& secondReader) {
    return Diff(
        first, second,
        [&](std::span<const std::pair<std::size_t, std::size_t>> pairs,
            std::vector<std::optional<PackageDifference>>& found) {
            // Sized beforehand, like `found`: each task writes only the slots of its own pair, so
            // the threads need no lock.
            std::vector<Status> failures(pairs.size());
            // Each pair is unpacked and compared on one thread; the readers bound how many
            // entries are in hand at once.
            ParallelForBytes(
                pairs.size(),
                [&](std::size_t k) {
                    const DirectoryRecord& a = firstReader.layout().directory[pairs[k].first];
                    const DirectoryRecord& b = secondReader.layout().directory[pairs[k].second];
                    // A pair's weight is the packed size plus the unpacking capacity of both
                    // entries: 100 and 400 on one side, 120 and 500 on the other make 1120. The
                    // casts make the sum 64 bits wide.
                    return static_cast<std::uint64_t>(a.packedSize) + EntryCapacity(a) +
                           static_cast<std::uint64_t>(b.packedSize) + EntryCapacity(b);
                },
                [&](std::size_t k) {
                    // Plain names, not a structured binding: clang 14 (the fuzz build) cannot
                    // capture a binding in the lambdas below.
                    const std::size_t i = pairs[k].first;
                    const std::size_t j = pairs[k].second;
                    // The second entry is unpacked inside the first one's callback, so that the
                    // bytes of both are at hand when ComparePair runs. The inner Unpack's status
                    // is returned to the outer one, whose own result is kept for this pair.
                    failures[k] = firstReader.Unpack(i, [&](std::int32_t codeA,
                                                            std::span<const std::uint8_t> dataA,
                                                            std::span<const std::uint8_t> packedA) {
                        return secondReader.Unpack(j, [&](std::int32_t codeB,
                                                          std::span<const std::uint8_t> dataB,
                                                          std::span<const std::uint8_t> packedB) {
                            found[k] =
                                ComparePair(i, j, {first.entries[i].name, codeA, dataA, packedA},
                                            {second.entries[j].name, codeB, dataB, packedB});
                            return Status{};
                        });
                    });
                });
            // Searched in pair order, so of several failures the one of the earliest pair is
            // returned, not the one that happened first.
            for (const Status& failure : failures) {
                if (!failure) return failure;
            }
            return Status{};
        });
}

}  // namespace skn::cli
