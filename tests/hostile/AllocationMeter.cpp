/*
 * Replaces the global operator new and delete with versions that keep two shared atomics: the
 * bytes requested and not yet released, and the highest such total. The meter takes the current
 * total as its baseline and restarts the peak from it, so the meter constructed last decides where
 * the peak counts from.
 */
#include "tests/hostile/AllocationMeter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<std::size_t> live{0};
std::atomic<std::size_t> peak{0};

// Each block carries its size in front so that delete can subtract it.
constexpr std::size_t kHeader = alignof(std::max_align_t);

void* Allocate(std::size_t size) {
    void* block = std::malloc(size + kHeader);
    if (!block) throw std::bad_alloc();
    *static_cast<std::size_t*>(block) = size;
    const std::size_t now = live.fetch_add(size) + size;
    std::size_t seen = peak.load();
    // A failed exchange reloads seen, so the loop ends once this total is stored or another thread
    // has stored one at least as high.
    while (now > seen && !peak.compare_exchange_weak(seen, now)) {
    }
    return static_cast<char*>(block) + kHeader;
}

void Release(void* pointer) {
    if (!pointer) return;
    void* block = static_cast<char*>(pointer) - kHeader;
    live.fetch_sub(*static_cast<std::size_t*>(block));
    std::free(block);
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void operator delete(void* pointer) noexcept { Release(pointer); }
void operator delete[](void* pointer) noexcept { Release(pointer); }
void operator delete(void* pointer, std::size_t) noexcept { Release(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { Release(pointer); }

namespace skn::test {

AllocationMeter::AllocationMeter() : start_(live.load()) { peak.store(start_); }

std::size_t AllocationMeter::PeakBytes() const {
    const std::size_t top = peak.load();
    // A meter constructed later can set the shared peak below start_, and the unsigned difference
    // would then wrap.
    return top > start_ ? top - start_ : 0;
}

}  // namespace skn::test
