#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace skn {

// The number of threads that parallel work may use: the count set by SetWorkerCount, or else
// the processors this process may run on (its affinity mask, as taskset sets it; at least 1).
std::size_t WorkerCount();

// Sets the number of threads for the parallel work that starts afterwards; 0 goes back to the
// machine's count. Results never depend on it; tests and benchmarks compare counts with it.
void SetWorkerCount(std::size_t count);

// Moves the calling thread to another processor of its affinity mask when it runs on `cpu`
// and the mask allows another, then gives it its whole mask back, and returns true; otherwise
// does nothing and returns false. A mask that cannot be set leaves the thread where it is.
bool MoveOffProcessor(int cpu);

// Calls work(i) once for every i from 0 to count - 1, on up to WorkerCount() threads (the
// calling thread among them), at most maxThreads of them unless it is 0, and returns when
// every call has returned. The calls may run in any order and at the same time, so each must
// touch only what belongs to its i. When calls throw, the others still run and the exception
// of the lowest i is rethrown here. The helper threads belong to one pool for the process,
// started when first needed; a call made while the pool is busy (from inside a work item, or
// from a second thread) runs on its calling thread alone.
void ParallelFor(std::size_t count, const std::function<void(std::size_t)>& work,
                 std::size_t maxThreads = 0);

// ParallelFor over items of different sizes: `bytes(i)` is about how much memory item i
// works over. The items are dealt out in runs of consecutive indexes of about equal bytes,
// and as many threads take part as the total is worth (ThreadsForBytes), so that a few large
// items spread as well as many small ones and small work stays on the calling thread.
void ParallelForBytes(std::size_t count, const std::function<std::uint64_t(std::size_t)>& bytes,
                      const std::function<void(std::size_t)>& work);

// The threads that work over about `bytes` bytes of memory is worth, as ParallelFor's
// maxThreads: one for each 64 KiB, and at least one. Waking a thread costs about what
// unpacking that much does, so small packages (and fuzzing) stay on the calling thread.
std::size_t ThreadsForBytes(std::uint64_t bytes);

}  // namespace skn
