#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "cli/PackageDiff.h"
#include "core/PackageIo.h"
#include "fuzz/FuzzSupport.h"

// Input: a two-byte length and a package file, then edits that make a second package from it,
// three bytes each (what, which entry, a value): flip a byte of an entry's data, remove an
// entry, swap two neighbours, add a copy of an entry at the end, give an entry another's name,
// lengthen the ID or a name (past the format's limits too), give an entry new data as Insert
// File packs it, or a negative size; a package past the limits is refused as FormatLimit. Checks:
// each package compared with itself differs in nothing; the two compared both ways give the same
// differences with the sides swapped; the comparison of the loaded packages and the one through
// each file's entry reader (the second package saved to bytes) agree field for field; the entries
// only on one side are, name by name, as many as that side holds more of the name; and the ID
// differs exactly when the IDs do.

namespace {

using skn::fuzz::Require;
using Difference = skn::cli::PackageDifference;
using Kind = skn::cli::PackageDifference::Kind;

bool Same(const Difference& a, const Difference& b) {
    return a.kind == b.kind && a.name == b.name && a.otherName == b.otherName &&
           a.firstIndex == b.firstIndex && a.secondIndex == b.secondIndex &&
           a.firstSize == b.firstSize && a.secondSize == b.secondSize &&
           a.firstDamaged == b.firstDamaged && a.secondDamaged == b.secondDamaged &&
           a.pictures == b.pictures && a.firstWidth == b.firstWidth &&
           a.firstHeight == b.firstHeight && a.secondWidth == b.secondWidth &&
           a.secondHeight == b.secondHeight && a.differingPixels == b.differingPixels;
}

// The difference as the comparison the other way round gives it.
Difference Swapped(Difference d) {
    if (d.kind == Kind::Id) std::swap(d.name, d.otherName);
    if (d.kind == Kind::OnlyInFirst) {
        d.kind = Kind::OnlyInSecond;
    } else if (d.kind == Kind::OnlyInSecond) {
        d.kind = Kind::OnlyInFirst;
    }
    std::swap(d.firstIndex, d.secondIndex);
    std::swap(d.firstSize, d.secondSize);
    std::swap(d.firstDamaged, d.secondDamaged);
    std::swap(d.firstWidth, d.secondWidth);
    std::swap(d.firstHeight, d.secondHeight);
    return d;
}

// The differences in the documented order, by kind: the ID, the first's only, the second's
// only, the data, the order. Within a kind the order follows one package, so that comparing
// the other way only exchanges the two lists of one-sided entries.
std::vector<Difference> OfKind(const std::vector<Difference>& all, Kind kind) {
    std::vector<Difference> some;
    for (const Difference& d : all) {
        if (d.kind == kind) some.push_back(d);
    }
    return some;
}

bool SameList(const std::vector<Difference>& a, const std::vector<Difference>& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), Same);
}

// Data differences go in the first package's order, so the swapped ones are sorted again.
std::vector<Difference> SortedByFirst(std::vector<Difference> list) {
    std::stable_sort(list.begin(), list.end(), [](const Difference& a, const Difference& b) {
        return a.firstIndex < b.firstIndex;
    });
    return list;
}

void CheckMirror(const std::vector<Difference>& forth, const std::vector<Difference>& back) {
    Require(forth.size() == back.size());
    std::vector<Difference> swapped;
    for (const Difference& d : back) swapped.push_back(Swapped(d));
    Require(SameList(OfKind(forth, Kind::Id), OfKind(swapped, Kind::Id)));
    Require(SameList(OfKind(forth, Kind::OnlyInFirst), OfKind(swapped, Kind::OnlyInFirst)));
    Require(SameList(OfKind(forth, Kind::OnlyInSecond), OfKind(swapped, Kind::OnlyInSecond)));
    Require(SameList(OfKind(forth, Kind::Data), SortedByFirst(OfKind(swapped, Kind::Data))));
    Require(OfKind(forth, Kind::Order).size() == OfKind(back, Kind::Order).size());
    // Kinds stand in the documented order.
    for (std::size_t i = 1; i < forth.size(); ++i) Require(forth[i - 1].kind <= forth[i].kind);
}

void CheckCounts(const skn::SkinPackage& first, const skn::SkinPackage& second,
                 const std::vector<Difference>& found) {
    std::map<std::string, std::ptrdiff_t> balance;
    for (const skn::SkinEntry& e : first.entries) ++balance[e.name];
    for (const skn::SkinEntry& e : second.entries) --balance[e.name];
    std::map<std::string, std::ptrdiff_t> onlyFirst, onlySecond;
    for (const Difference& d : found) {
        if (d.kind == Kind::OnlyInFirst) {
            Require(d.firstIndex < first.entries.size() &&
                    first.entries[d.firstIndex].name == d.name);
            ++onlyFirst[d.name];
        }
        if (d.kind == Kind::OnlyInSecond) {
            Require(d.secondIndex < second.entries.size() &&
                    second.entries[d.secondIndex].name == d.name);
            ++onlySecond[d.name];
        }
        if (d.kind == Kind::Data) {
            Require(d.firstIndex < first.entries.size() && d.secondIndex < second.entries.size());
            const skn::SkinEntry& a = first.entries[d.firstIndex];
            const skn::SkinEntry& b = second.entries[d.secondIndex];
            Require(a.name == d.name && b.name == d.name);
            const bool agree = a.damaged() == b.damaged() &&
                               (a.damaged() ? a.packedData == b.packedData : a.data == b.data);
            Require(!agree);
            if (d.differingPixels) {
                Require(d.pictures && d.firstWidth == d.secondWidth &&
                        d.firstHeight == d.secondHeight &&
                        *d.differingPixels <= std::uint64_t(d.firstWidth) * d.firstHeight);
            }
        }
    }
    for (const auto& [name, more] : balance) {
        Require(onlyFirst[name] == std::max<std::ptrdiff_t>(more, 0));
        Require(onlySecond[name] == std::max<std::ptrdiff_t>(-more, 0));
    }
    Require(OfKind(found, Kind::Id).size() == (first.id != second.id ? 1u : 0u));
}

// Packs an entry's changed data as insertion packs it, in its place.
void Repack(skn::SkinPackage& package, std::size_t index, skn::ByteBuffer data) {
    skn::Result<skn::SkinEntry> packed =
        skn::PackEntryData(package.entries[index].name, std::move(data));
    // Only a name lengthened past the limit cannot be packed.
    Require(packed.ok() == (package.entries[index].name.size() <= skn::kMaxNameBytes));
    if (!packed.ok()) return;
    skn::MoveEntryData(std::move(packed).value(), index, package);
}

void Edit(skn::SkinPackage& package, std::uint8_t what, std::uint8_t which, std::uint8_t value) {
    const std::size_t count = package.entries.size();
    const std::size_t i = count == 0 ? 0 : which % count;
    switch (what % 9) {
        case 0: {
            if (count == 0 || package.entries[i].damaged()) return;
            skn::ByteBuffer data = package.entries[i].data;
            if (data.empty()) {
                data.push_back(value);
            } else {
                data[(std::size_t{value} * 131) % data.size()] ^=
                    static_cast<std::uint8_t>(value | 1);
            }
            Repack(package, i, std::move(data));
            return;
        }
        case 1:
            skn::RemoveEntry(static_cast<std::int32_t>(which), package);
            return;
        case 2:
            if (i + 1 >= count) return;
            std::swap(package.entries[i], package.entries[i + 1]);
            return;
        case 3: {
            if (count == 0 || count >= 64) return;
            skn::SkinEntry copy = package.entries[i];
            Require(skn::AppendEntry(std::move(copy), package).ok());
            return;
        }
        case 4:
            if (count == 0) return;
            package.entries[i].name = package.entries[value % count].name;
            return;
        case 5:
            // Up to a few bytes past what a package can hold, which saving must refuse.
            if (package.id.size() < skn::kMaxIdBytes + 4) {
                package.id.push_back(static_cast<char>(value));
            }
            return;
        case 6: {
            // New data as Insert File packs it: the bytes and two zeros.
            const skn::ByteBuffer bytes(value % 8, value);
            const skn::Status replaced = skn::ReplaceEntryData(which, bytes, package);
            if (which >= count) {
                Require(replaced.code() == skn::ErrorCode::NotFound);
                return;
            }
            // A name lengthened past the limit cannot be stored.
            if (package.entries[which].name.size() > skn::kMaxNameBytes) {
                Require(replaced.code() == skn::ErrorCode::FormatLimit);
                return;
            }
            Require(replaced.ok());
            skn::ByteBuffer expected = bytes;
            expected.resize(bytes.size() + 2, 0);
            Require(package.entries[which].data == expected && !package.entries[which].damaged());
            return;
        }
        case 7:
            if (count == 0 || package.entries[i].name.size() > skn::kMaxNameBytes + 4) return;
            package.entries[i].name.push_back(static_cast<char>(value));
            return;
        default:
            if (count == 0) return;
            package.entries[i].size = -1 - value;
            return;
    }
}

std::unique_ptr<skn::EntryReader> Reader(skn::ByteBuffer bytes, skn::SkinPackage& package) {
    skn::Result<std::unique_ptr<skn::EntryReader>> opened =
        skn::EntryReader::FromBytes(std::move(bytes), "fuzz.skn", package);
    Require(opened.ok());
    return std::move(opened).value();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    skn::fuzz::UseOneThread();
    if (size < 2) return 0;
    const std::size_t length = std::min<std::size_t>(data[0] | (data[1] << 8), size - 2);
    const std::span<const std::uint8_t> bytes(data + 2, length);
    skn::SkinPackage first;
    if (!skn::LoadPackageFromBytes(bytes, "fuzz.skn", first, skn::fuzz::kMemoryBudget).ok() ||
        !skn::fuzz::PicturesWithinFuzzMemory(first)) {
        return 0;
    }
    skn::SkinPackage second = first;
    for (const std::uint8_t* at = data + 2 + length; data + size - at >= 3; at += 3) {
        Edit(second, at[0], at[1], at[2]);
    }
    // The second package as a file, read back, so that both go through the same loading.
    skn::Result<skn::ByteBuffer> saved = skn::SerializePackage(second);
    if (!saved.ok()) {
        // An edit took it past the format's limits.
        Require(saved.status().code() == skn::ErrorCode::FormatLimit &&
                !saved.status().message().empty());
        return 0;
    }
    second = {};
    const skn::Status loaded =
        skn::LoadPackageFromBytes(saved.value(), "second.skn", second, skn::fuzz::kMemoryBudget);
    // Copies of a large entry may take it past the fuzzing's memory.
    if (loaded.code() == skn::ErrorCode::OutOfMemory) return 0;
    Require(loaded.ok());

    Require(skn::cli::DiffPackages(first, first).empty());
    Require(skn::cli::DiffPackages(second, second).empty());
    const std::vector<Difference> forth = skn::cli::DiffPackages(first, second);
    const std::vector<Difference> back = skn::cli::DiffPackages(second, first);
    CheckMirror(forth, back);
    CheckCounts(first, second, forth);

    skn::SkinPackage firstDirectory, secondDirectory;
    const auto firstReader = Reader(skn::ByteBuffer(bytes.begin(), bytes.end()), firstDirectory);
    const auto secondReader = Reader(std::move(saved).value(), secondDirectory);
    const skn::Result<std::vector<Difference>> read =
        skn::cli::DiffPackages(firstDirectory, *firstReader, secondDirectory, *secondReader);
    Require(read.ok() && SameList(read.value(), forth));
    return 0;
}
