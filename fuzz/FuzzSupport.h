#pragma once

#include <malloc.h>

#include <cstdint>
#include <span>
#include <string>

#include "core/PackageIo.h"
#include "core/Parallel.h"

namespace skn::fuzz {

// A broken property stops the run where libFuzzer sees it, in every build.
inline void Require(bool holds) {
    if (!holds) __builtin_trap();
}

// Fuzzing runs one input at a time on one core: threads started for an input cost far more
// than the work they would share, and results never depend on their number.
inline void UseOneThread() {
    static const bool once = [] {
        SetWorkerCount(1);
        return true;
    }();
    (void)once;
}

// Keeps the memory that an input freed for the next one: the PNG library's and zlib's
// states are freed at the top of the heap, and handing that back to the system and taking
// it again each input costs a target that converts pictures half its time.
inline void KeepFreedMemory() {
    static const bool once = [] {
        mallopt(M_TRIM_THRESHOLD, 256 << 20);
        mallopt(M_MMAP_THRESHOLD, 64 << 20);
        return true;
    }();
    (void)once;
}

// What a target may allocate for one input: 64 MiB, well inside the 256 MiB that an input
// may use with the sanitizers' own memory.
inline constexpr std::uint64_t kMemoryBudget = std::uint64_t{64} << 20;

// The most pixels of a picture that a target draws: 4 Mi, 16 MiB as RGBA and a few times
// that in a picture's conversions, inside the sanitizers' memory for one input.
inline constexpr std::uint64_t kMostPixels = std::uint64_t{1} << 22;

// Whether a picture's header (width and height, two bytes each) asks for at most kMostPixels.
inline bool PictureWithinFuzzMemory(std::span<const std::uint8_t> picture) {
    if (picture.size() < 4) return true;
    const std::uint64_t width = picture[0] | (picture[1] << 8);
    const std::uint64_t height = picture[2] | (picture[3] << 8);
    return width * height <= kMostPixels;
}

// Whether no entry of a package loaded within kMemoryBudget is a picture of more than
// kMostPixels: for a target that loads the package itself.
inline bool PicturesWithinFuzzMemory(const SkinPackage& package) {
    for (const SkinEntry& entry : package.entries) {
        // Pictures are told by their names; a ".B15" or ".TGF" in any letter case.
        std::string last = entry.name.size() >= 4 ? entry.name.substr(entry.name.size() - 4) : "";
        for (char& c : last) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
        if ((last == ".B15" || last == ".TGF") && !PictureWithinFuzzMemory(entry.data)) {
            return false;
        }
    }
    return true;
}

// Whether the product's work on this package stays inside the sanitizers' memory for one
// input: it loads within kMemoryBudget (or is refused, at no cost) and no entry is a picture
// of more than kMostPixels. The product's own memory budget is half the machine's memory,
// so a package that it would take (many entries sharing one large stream, an 8192 x 8192
// picture) is left to the tests of its bounds.
inline bool PackageWithinFuzzMemory(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return true;
    SkinPackage package;
    const Status loaded = LoadPackageFromBytes(bytes, "fuzz.skn", package, kMemoryBudget);
    // Refused by the budget, or else by the product too, at no cost.
    if (!loaded.ok()) return loaded.code() != ErrorCode::OutOfMemory;
    return PicturesWithinFuzzMemory(package);
}

}  // namespace skn::fuzz
