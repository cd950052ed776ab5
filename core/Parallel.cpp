#include "core/Parallel.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace skn {

namespace {

std::atomic<std::size_t> gWorkerCount{0};

// Runs chunk c for every c below `chunks`; never throws (the callers catch per item).
using ChunkFunction = std::function<void(std::size_t)>;

// The process's helper threads. They sleep on a condition variable between jobs, so a job
// costs a wake-up rather than a thread start. The pool is never destroyed: its threads are
// idle whenever no job runs, and exit ends them.
class Pool {
  public:
    static Pool& Instance() {
        static Pool* const pool = new Pool;
        return *pool;
    }

    // Runs every chunk on the calling thread and up to `helpers` pool threads; false, with
    // nothing run, when the pool is busy with another job.
    bool Run(std::size_t chunks, const ChunkFunction& run, std::size_t helpers) {
        // A flag, not a mutex: a work item may call in again from the thread that holds it.
        if (busy_.exchange(true, std::memory_order_acquire)) return false;
        std::atomic<std::size_t> next{0};
        {
            const std::lock_guard<std::mutex> hold(lock_);
            while (threads_ < helpers) {
                try {
                    // Started as having seen the jobs before this one, so that it joins this.
                    std::thread(&Pool::Serve, this, generation_).detach();
                } catch (const std::system_error&) {
                    break;  // fewer threads than asked for: the ones there share the work
                }
                ++threads_;
            }
            job_ = {chunks, &run, &next, sched_getcpu()};
            seats_ = std::min(helpers, threads_);
            ++generation_;
        }
        wake_.notify_all();
        Take(job_);
        std::unique_lock<std::mutex> hold(lock_);
        seats_ = 0;  // no helper joins once the caller has seen every chunk taken
        finished_.wait(hold, [this] { return working_ == 0; });
        busy_.store(false, std::memory_order_release);
        return true;
    }

  private:
    struct Job {
        std::size_t chunks = 0;
        const ChunkFunction* run = nullptr;
        std::atomic<std::size_t>* next = nullptr;
        int callerCpu = -1;  // where the calling thread ran as it handed the job out
    };

    static void Take(const Job& job) {
        for (;;) {
            const std::size_t c = job.next->fetch_add(1, std::memory_order_relaxed);
            if (c >= job.chunks) return;
            (*job.run)(c);
        }
    }

    void Serve(std::uint64_t seen) {
        std::unique_lock<std::mutex> hold(lock_);
        for (;;) {
            wake_.wait(hold, [&] { return generation_ != seen && seats_ > 0; });
            seen = generation_;
            --seats_;
            ++working_;
            const Job job = job_;
            hold.unlock();
            // The scheduler may wake a helper on the processor of the thread that woke it and
            // leave both there, taking turns, for tens of milliseconds while another allowed
            // processor is idle: under taskset -c 2,3 that made verify of 10,000 small entries
            // take twice as long, in most runs.
            MoveOffProcessor(job.callerCpu);
            Take(job);
            hold.lock();
            if (--working_ == 0) finished_.notify_all();
        }
    }

    std::atomic<bool> busy_{false};  // set while a job runs
    std::mutex lock_;                // guards what follows
    std::condition_variable wake_;
    std::condition_variable finished_;
    std::size_t threads_ = 0;
    std::size_t seats_ = 0;    // helpers that may still join the current job
    std::size_t working_ = 0;  // helpers inside the current job
    std::uint64_t generation_ = 0;
    Job job_;
};

// Calls work(i) for every i of the chunks (chunk c covering [starts[c], starts[c + 1])) on
// `threads` threads, the calling one among them, rethrowing the lowest index's exception.
void RunChunks(const std::vector<std::size_t>& starts, const std::function<void(std::size_t)>& work,
               std::size_t threads) {
    std::mutex failureLock;
    std::exception_ptr failure;
    std::size_t failureIndex = 0;
    const ChunkFunction run = [&](std::size_t c) {
        for (std::size_t i = starts[c]; i < starts[c + 1]; ++i) {
            try {
                work(i);
            } catch (...) {
                const std::lock_guard<std::mutex> hold(failureLock);
                if (!failure || i < failureIndex) {
                    failureIndex = i;
                    failure = std::current_exception();
                }
            }
        }
    };
    const std::size_t chunks = starts.size() - 1;
    if (threads <= 1 || chunks <= 1 || !Pool::Instance().Run(chunks, run, threads - 1)) {
        for (std::size_t c = 0; c < chunks; ++c) run(c);
    }
    if (failure) std::rethrow_exception(failure);
}

}  // namespace

bool MoveOffProcessor(int cpu) {
    if (cpu < 0 || sched_getcpu() != cpu) return false;
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0 || CPU_COUNT(&allowed) < 2 ||
        !CPU_ISSET(cpu, &allowed)) {
        return false;
    }
    cpu_set_t others = allowed;
    CPU_CLR(cpu, &others);
    // The thread moves as the narrower mask takes effect, and stays where it went when the
    // whole mask comes back.
    if (sched_setaffinity(0, sizeof others, &others) != 0) return false;
    sched_setaffinity(0, sizeof allowed, &allowed);
    return true;
}

std::size_t WorkerCount() {
    const std::size_t chosen = gWorkerCount.load(std::memory_order_relaxed);
    if (chosen != 0) return chosen;
    // The affinity mask, not the machine's count: under taskset -c 2,3 two threads is all
    // that can run at once, and more only take turns.
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
        const int count = CPU_COUNT(&allowed);
        if (count > 0) return static_cast<std::size_t>(count);
    }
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
    if (count == 0) return;
    std::size_t threads = std::min(WorkerCount(), count);
    if (maxThreads != 0) threads = std::min(threads, maxThreads);
    // Small batches keep the threads evenly loaded when items differ in cost, while the
    // shared counter is touched only once a batch.
    const std::size_t batch =
        threads <= 1 ? count : std::max<std::size_t>(1, count / (threads * 32));
    std::vector<std::size_t> starts;
    starts.reserve(count / batch + 2);
    for (std::size_t i = 0; i < count; i += batch) starts.push_back(i);
    starts.push_back(count);
    RunChunks(starts, work, threads);
}

void ParallelForBytes(std::size_t count, const std::function<std::uint64_t(std::size_t)>& bytes,
                      const std::function<void(std::size_t)>& work) {
    if (WorkerCount() <= 1) {
        // One thread: no sizes to weigh and no chunks to deal, only RunChunks' promise that
        // every item runs and the lowest index's exception comes out.
        std::exception_ptr failure;
        for (std::size_t i = 0; i < count; ++i) {
            try {
                work(i);
            } catch (...) {
                if (!failure) failure = std::current_exception();
            }
        }
        if (failure) std::rethrow_exception(failure);
        return;
    }
    // Every item costs a little whatever its size: its allocations and its call.
    constexpr std::uint64_t kItemCost = 256;
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < count; ++i) total += bytes(i) + kItemCost;
    const std::size_t threads = std::min(ThreadsForBytes(total), std::max<std::size_t>(count, 1));
    std::vector<std::size_t> starts{0};
    if (threads <= 1) {
        starts.push_back(count);
        RunChunks(starts, work, 1);
        return;
    }
    // About 16 chunks a thread: a thread that meets a slow chunk still finds others to take.
    const std::uint64_t target = std::max<std::uint64_t>(total / (threads * 16), 16 * 1024);
    std::uint64_t filled = 0;
    for (std::size_t i = 0; i < count; ++i) {
        filled += bytes(i) + kItemCost;
        if (filled >= target && i + 1 < count) {
            starts.push_back(i + 1);
            filled = 0;
        }
    }
    starts.push_back(count);
    RunChunks(starts, work, threads);
}

}  // namespace skn
