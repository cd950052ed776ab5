#pragma once

#include <cstdint>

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

// What a target may allocate for one input: 64 MiB, well inside the 256 MiB that an input
// may use with the sanitizers' own memory.
inline constexpr std::uint64_t kMemoryBudget = std::uint64_t{64} << 20;

}  // namespace skn::fuzz
