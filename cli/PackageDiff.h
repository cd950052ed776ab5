#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/Package.h"
#include "core/PackageIo.h"

namespace skn::cli {

// One way in which two packages differ.
struct PackageDifference {
    enum class Kind {
        Id,            // the package IDs differ
        OnlyInFirst,   // an entry that the second package lacks
        OnlyInSecond,  // an entry that the first package lacks
        Data,          // an entry of both whose data differ
        Order,         // the entries of both stand in another order
    };
    Kind kind = Kind::Id;
    std::string name;             // the entry's name bytes; the first ID for Id
    std::string otherName;        // the second ID for Id
    std::size_t firstIndex = 0;   // the entry in the first package (not OnlyInSecond)
    std::size_t secondIndex = 0;  // the entry in the second package (not OnlyInFirst)
    // Data: each side's data size (for a damaged entry its packed size, marked damaged).
    std::uint64_t firstSize = 0;
    std::uint64_t secondSize = 0;
    bool firstDamaged = false;
    bool secondDamaged = false;
    // Data of a picture whose both sides decode: each side's width and height and, when the
    // sizes agree, the pixels that differ (two transparent pixels count as the same).
    bool pictures = false;
    int firstWidth = 0, firstHeight = 0, secondWidth = 0, secondHeight = 0;
    std::optional<std::uint64_t> differingPixels;
};

// How the second package differs from the first: the ID, then the entries only in the first
// (in its order), those only in the second (in its order), those whose data differ (in the
// first's order), then Order when the entries that both hold stand in another order.
// Entries are matched by name bytes; the k-th entry of a name in one package is matched with
// the k-th of that name in the other. Two entries agree when both are sound with equal data,
// or both damaged with equal packed bytes. Empty when the packages hold the same ID and
// entries. Never fails.
std::vector<PackageDifference> DiffPackages(const SkinPackage& first, const SkinPackage& second);

// DiffPackages over two packages that hold their directories only, each entry's data read
// through its package's reader as it is compared, so that memory follows the entries in hand.
// Fails with the first reader's failure, in the first package's order.
Result<std::vector<PackageDifference>> DiffPackages(const SkinPackage& first,
                                                    const EntryReader& firstReader,
                                                    const SkinPackage& second,
                                                    const EntryReader& secondReader);

}  // namespace skn::cli
