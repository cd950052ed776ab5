#include "core/Parallel.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace skn {

namespace {

std::atomic<std::size_t> gWorkerCount{0};

}  // namespace

std::size_t WorkerCount() {
    const std::size_t chosen = gWorkerCount.load(std::memory_order_relaxed);
    if (chosen != 0) return chosen;
    return std::max(1u, std::thread::hardware_concurrency());
}

void SetWorkerCount(std::size_t count) { gWorkerCount.store(count, std::memory_order_relaxed); }

std::size_t ThreadsForBytes(std::uint64_t bytes) {
    constexpr std::uint64_t kBytesPerThread = 64 * 1024;
    const std::uint64_t threads = bytes / kBytesPerThread;
    if (threads < 1) return 1;
    return threads > WorkerCount() ? WorkerCount() : static_cast<std::size_t>(threads);
}

void ParallelFor(std::size_t count, const std::function<void(std::size_t)>& work,
                 std::size_t maxThreads) {
    std::size_t threads = std::min(WorkerCount(), count);
    if (maxThreads != 0) threads = std::min(threads, maxThreads);
    if (threads <= 1) {
        std::exception_ptr first;
        for (std::size_t i = 0; i < count; ++i) {
            try {
                work(i);
            } catch (...) {
                if (!first) first = std::current_exception();
            }
        }
        if (first) std::rethrow_exception(first);
        return;
    }

    // Small batches keep the threads evenly loaded when items differ in cost, while the
    // shared counter is touched only once a batch.
    const std::size_t batch = std::max<std::size_t>(1, count / (threads * 32));
    std::atomic<std::size_t> next{0};
    std::mutex failureLock;
    std::exception_ptr failure;
    std::size_t failureIndex = count;
    auto run = [&] {
        for (;;) {
            const std::size_t start = next.fetch_add(batch, std::memory_order_relaxed);
            if (start >= count) return;
            const std::size_t end = std::min(count, start + batch);
            for (std::size_t i = start; i < end; ++i) {
                try {
                    work(i);
                } catch (...) {
                    const std::lock_guard<std::mutex> hold(failureLock);
                    if (i < failureIndex) {
                        failureIndex = i;
                        failure = std::current_exception();
                    }
                }
            }
        }
    };

    std::vector<std::thread> helpers;
    helpers.reserve(threads - 1);
    for (std::size_t t = 1; t < threads; ++t) {
        try {
            helpers.emplace_back(run);
        } catch (const std::system_error&) {
            break;  // fewer threads than asked for: the ones there share the work
        }
    }
    run();
    for (std::thread& helper : helpers) helper.join();
    if (failure) std::rethrow_exception(failure);
}

}  // namespace skn
