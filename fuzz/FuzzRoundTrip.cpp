/*
 * Loads the input as a package, saves it, loads the saved bytes into a second package and saves
 * that one too. Input that the first load refuses ends the run quietly; after that, a refusal or a
 * difference traps through Require. The layout that the loader reports for the saved bytes is also
 * held against the one the saver plans.
 */
#include <cstdint>
#include <span>

#include "core/PackageIo.h"
#include "fuzz/FuzzSupport.h"

using skn::fuzz::Require;

// What loads must save, and what was saved must load back the same and save to the same bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    skn::fuzz::UseOneThread();
    constexpr std::uint64_t kBudget = skn::fuzz::kMemoryBudget;
    skn::SkinPackage first;
    if (!skn::LoadPackageFromBytes(std::span(data, size), "fuzz.skn", first, kBudget)) return 0;
    auto saved = skn::SerializePackage(first);
    Require(saved.ok());

    skn::SkinPackage second;
    skn::PackageLayout layout;
    Require(skn::LoadPackageFromBytes(saved.value(), "saved.skn", second, kBudget, &layout).ok());
    Require(second.id == first.id);
    // What the saver says it lays out is what the file holds.
    const auto planned = skn::SavedLayout(first);
    Require(planned.ok() && planned.value().idLength == layout.idLength &&
            planned.value().entryCount == layout.entryCount &&
            planned.value().directorySize == layout.directorySize &&
            planned.value().directory.size() == layout.directory.size());
    // Both directories have the same length by the check above, so one index is in range for both.
    for (std::size_t i = 0; i < layout.directory.size(); ++i) {
        const auto& p = planned.value().directory[i];
        const auto& r = layout.directory[i];
        Require(p.nameOffset == r.nameOffset && p.size == r.size && p.packedSize == r.packedSize &&
                p.dataOffset == r.dataOffset);
    }
    Require(second.entries.size() == first.entries.size());
    for (std::size_t i = 0; i < first.entries.size(); ++i) {
        const auto& a = first.entries[i];
        const auto& b = second.entries[i];
        Require(a.name == b.name && a.size == b.size);
        Require(a.packedData == b.packedData && a.data == b.data);
        Require(a.damageCode == b.damageCode);
    }

    // Saves the reloaded package, not the first, so a difference that the field checks do not
    // cover still shows in the bytes.
    auto again = skn::SerializePackage(second);
    Require(again.ok() && again.value() == saved.value());
    return 0;
}
