// The parallel paths give what one thread gives: the same entries, damage codes, files,
// order and refusals, whatever the number of threads.
#include <gtest/gtest.h>
#include <sched.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/Compression.h"
#include "core/Package.h"
#include "core/PackageIo.h"
#include "core/Parallel.h"
#include "tests/support/PackageBuilder.h"

namespace fs = std::filesystem;

namespace skn {
namespace {

using test::Bytes;
using test::PackageBuilder;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Thread counts that the parallel results are compared at, against one thread.
const std::size_t kThreadCounts[] = {2, 3, 8, 32};

// How a load is made: threads and inflater.
struct LoadSetting {
    std::size_t threads;
    Inflater inflater;
};

// The loads compared with one thread of zlib alone: libdeflate at 1, 2 and many threads, and
// zlib at many.
const LoadSetting kLoadSettings[] = {{1, Inflater::Fast},  {2, Inflater::Fast},
                                     {3, Inflater::Fast},  {8, Inflater::Fast},
                                     {32, Inflater::Fast}, {8, Inflater::Zlib}};

// The text ExpectSameLoad puts in its trace, so that a failure inside the shared comparison
// helpers says which load it came from. For example {3, Inflater::Fast} gives "3 threads,
// libdeflate".
std::string Label(const LoadSetting& setting) {
    return std::to_string(setting.threads) + " threads, " +
           (setting.inflater == Inflater::Fast ? "libdeflate" : "zlib");
}

// Fixture for tests that change the worker count or the inflater. Both settings outlive a test, so
// they are put back after it; the plain TESTs below, which lack this fixture, end with their own
// SetWorkerCount(0).
class Threads : public ::testing::Test {
  protected:
    void TearDown() override {
        // Zero removes the override, so WorkerCount() goes back to the machine's count.
        SetWorkerCount(0);
        SetInflater(Inflater::Fast);
    }

    // What `load` gives with one thread of zlib, and then at each of kLoadSettings.
    template <class Load>
    auto AtEachSetting(Load load) {
        // The reference has to be made under its own settings before the loop changes them. The
        // results in `others` keep the order of kLoadSettings, and callers rely on that: they
        // label others[k] with kLoadSettings[k].
        SetWorkerCount(1);
        SetInflater(Inflater::Zlib);
        auto truth = load();
        std::vector<decltype(truth)> others;
        for (const LoadSetting& setting : kLoadSettings) {
            SetWorkerCount(setting.threads);
            SetInflater(setting.inflater);
            others.push_back(load());
        }
        return std::make_pair(std::move(truth), std::move(others));
    }

    // What `work` gives with one thread, and then with each count of kThreadCounts.
    template <class Work>
    auto AtEachCount(Work work) {
        // Unlike in AtEachSetting, the one-thread result is not the truth here. The insertion and
        // extraction tests compare it, like the others, with a truth made one item at a time. The
        // inflater is left as it is.
        SetWorkerCount(1);
        auto one = work();
        std::vector<decltype(one)> many;
        for (const std::size_t count : kThreadCounts) {
            SetWorkerCount(count);
            many.push_back(work());
        }
        return std::make_pair(std::move(one), std::move(many));
    }
};

// Contents that pack in different ways and differ from entry to entry.
ByteBuffer Content(std::size_t i) {
    ByteBuffer out;
    // Sizes run from 0 to 4999: entry 0 is empty, entry 1 has 977 bytes, and entry 6 has 5862 %
    // 5000 = 862. As 977 and 5000 share no factor, indexes below 5000 all get different sizes.
    const std::size_t size = (i * 977) % 5000;
    unsigned state = static_cast<unsigned>(i) * 2654435761u + 1;
    for (std::size_t k = 0; k < size; ++k) {
        // Unsigned arithmetic wraps on overflow, so the sequence is well defined and the same in
        // each run. That matters because Content is called again for the same index and must give
        // the same bytes.
        state = state * 1103515245u + 12345u;
        // Indexes divisible by 3 take the top byte of the generator, which hardly compresses; the
        // others repeat "abcdefg", which compresses very well. Packed sizes therefore vary much
        // more than unpacked ones.
        out.push_back(static_cast<std::uint8_t>(i % 3 == 0 ? state >> 24 : 'a' + k % 7));
    }
    return out;
}

// Many entries with damaged streams, short streams and odd sizes among the sound ones.
PackageBuilder Mixed(std::size_t count) {
    PackageBuilder builder;
    for (std::size_t i = 0; i < count; ++i) {
        // Even indexes end in .b15 and odd ones in .ini, as in e2.b15 and e1.ini. Targets relies
        // on these names for its extra paths, so a change here must be followed there.
        const std::string name = "e" + std::to_string(i) + (i % 2 ? ".ini" : ".b15");
        // The remainder by 11 picks the kind of entry. Remainders 3, 5 and 7 are the ones
        // LoadingAFileGivesWhatOneThreadGives counts as damaged; 8 and 9 are odd but load without
        // damage. A change to the cases must be carried into that count.
        switch (i % 11) {
            case 3:
                builder.AddPacked(name, Bytes("not a zlib stream " + std::to_string(i)), 40);
                break;
            case 5: {
                // Half a stream breaks off before its end. The declared 9000 is also more than
                // Content can give, whose largest size is 4999.
                ByteBuffer cut = test::PackLikeInsertion(Content(i + 1));
                cut.resize(cut.size() / 2);
                builder.AddPacked(name, cut, 9000);
                break;
            }
            case 7:  // unpacks to more than size + 1
                builder.AddPacked(name, test::PackLikeInsertion(Bytes("0123456789")), 3);
                break;
            case 8:
                builder.AddPacked(name, {0x41}, 1);
                break;
            case 9:  // a declared size far above what the stream holds
                builder.Add(name, Content(i));
                // The size is overwritten after Add has taken the content, so the stream stays
                // sound and just the declared size is out of proportion.
                builder.Last().size = 0x7FFFFFF0;
                break;
            default:
                builder.Add(name, Content(i));
        }
    }
    return builder;
}

// Reads a little-endian value: bytes 34 12 00 00 (hex) give 0x1234. The last byte is widened to
// unsigned before the shift, because as an int a byte of 0x80 or more would run into the sign bit.
// The caller must make sure that at + 3 lies inside the buffer.
std::uint32_t Get32(const ByteBuffer& bytes, std::size_t at) {
    return bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) |
           (static_cast<std::uint32_t>(bytes[at + 3]) << 24);
}

// What one load leaves behind, kept together so that two loads can be compared as values after the
// settings have changed.
struct Loaded {
    Status status;
    SkinPackage package;
    PackageLayout layout;
};

Loaded LoadBytes(const ByteBuffer& bytes) {
    Loaded loaded;
    // A marker put in before the load. ExpectSamePackage compares the id, so if one setting
    // overwrote it on a refusal and another did not, the difference would show.
    loaded.package.id = "untouched";
    // The one is made 64 bits wide before the shift, since shifting a 32-bit int by 32 is
    // undefined.
    loaded.status = LoadPackageFromBytes(bytes, "test.skn", loaded.package, std::uint64_t{1} << 32,
                                         &loaded.layout);
    return loaded;
}

// Every field that loading or inserting fills, entry by entry.
void ExpectSamePackage(const SkinPackage& actual, const SkinPackage& expected) {
    EXPECT_EQ(actual.id, expected.id);
    // The ASSERT ends just this helper, not the test that called it. It has to come before the
    // loop, which indexes both vectors by the expected size.
    ASSERT_EQ(actual.entries.size(), expected.entries.size());
    for (std::size_t i = 0; i < expected.entries.size(); ++i) {
        SCOPED_TRACE("entry " + std::to_string(i));
        const SkinEntry& a = actual.entries[i];
        const SkinEntry& e = expected.entries[i];
        EXPECT_EQ(a.name, e.name);
        EXPECT_EQ(a.size, e.size);
        EXPECT_EQ(a.data, e.data);
        EXPECT_EQ(a.packedData, e.packedData);
        EXPECT_EQ(a.damageCode, e.damageCode);
    }
}

void ExpectSameLayout(const PackageLayout& actual, const PackageLayout& expected) {
    EXPECT_EQ(actual.idLength, expected.idLength);
    EXPECT_EQ(actual.entryCount, expected.entryCount);
    EXPECT_EQ(actual.directorySize, expected.directorySize);
    // As for the entries, the sizes must agree before records are read from both sides.
    ASSERT_EQ(actual.directory.size(), expected.directory.size());
    for (std::size_t i = 0; i < expected.directory.size(); ++i) {
        SCOPED_TRACE("record " + std::to_string(i));
        EXPECT_EQ(actual.directory[i].size, expected.directory[i].size);
        EXPECT_EQ(actual.directory[i].packedSize, expected.directory[i].packedSize);
        EXPECT_EQ(actual.directory[i].nameOffset, expected.directory[i].nameOffset);
        EXPECT_EQ(actual.directory[i].dataOffset, expected.directory[i].dataOffset);
    }
}

void ExpectSameLoad(const Loaded& actual, const Loaded& expected, const LoadSetting& setting) {
    SCOPED_TRACE(Label(setting));
    EXPECT_EQ(actual.status.code(), expected.status.code());
    // The message is compared as well as the code, so a refusal must also be worded the same
    // whichever thread found it.
    EXPECT_EQ(actual.status.message(), expected.status.message());
    ExpectSamePackage(actual.package, expected.package);
    ExpectSameLayout(actual.layout, expected.layout);
}

TEST(ParallelFor, CallsEveryIndexOnceAtEveryCount) {
    for (const std::size_t threads : {1, 2, 5, 64}) {
        SetWorkerCount(threads);
        for (const std::size_t count : {0, 1, 2, 7, 1000}) {
            // A vector made with a size starts its counters at zero. Atomics can be neither copied
            // nor moved, so the vector gets its full length here and is not grown later.
            std::vector<std::atomic<int>> calls(count);
            // The counters are atomic because, were an index handed out twice, two threads could
            // raise the same one at once; a plain int might lose a count and hide the error.
            ParallelFor(count, [&](std::size_t i) { ++calls[i]; });
            for (std::size_t i = 0; i < count; ++i) {
                EXPECT_EQ(calls[i].load(), 1) << "index " << i << " of " << count;
            }
        }
    }
    SetWorkerCount(0);
}

// The exception must be chosen by index, not by time: 499 or 321 may well throw before 123 on
// several threads, yet 123 is the one the caller sees.
TEST(ParallelFor, RethrowsTheExceptionOfTheLowestIndexAfterEveryCall) {
    using Work = std::function<void(std::size_t)>;
    // Both ways of dealing out the items, each on one thread and on several; the items' sizes
    // are large enough for ParallelForBytes to use every thread.
    const std::vector<std::function<void(const Work&)>> runners = {
        [](const Work& work) { ParallelFor(500, work); },
        [](const Work& work) {
            ParallelForBytes(
                500, [](std::size_t) { return std::uint64_t{1} << 20; }, work);
        }};
    for (const auto& run : runners) {
        for (const std::size_t threads : {1, 4}) {
            SetWorkerCount(threads);
            std::atomic<int> calls{0};
            try {
                run([&](std::size_t i) {
                    // Counted before the throw, so the three throwing items are among the 500
                    // expected below. A runner that stopped at the first exception would fall
                    // short.
                    ++calls;
                    if (i == 499 || i == 123 || i == 321) {
                        throw std::runtime_error(std::to_string(i));
                    }
                });
                // Reached if the runner swallows the exceptions; without it such a runner would
                // pass this part unnoticed.
                ADD_FAILURE() << "nothing was thrown";
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "123");
            }
            EXPECT_EQ(calls.load(), 500);
        }
    }
    SetWorkerCount(0);
}

TEST(ParallelForBytes, CallsEveryIndexOnceWhateverTheSizes) {
    // Sizes of every spread: all empty, all alike, one huge among tiny ones, rising.
    const std::vector<std::function<std::uint64_t(std::size_t)>> sizes = {
        [](std::size_t) { return 0; }, [](std::size_t) { return 3000; },
        [](std::size_t i) { return i == 5 ? std::uint64_t{1} << 30 : 10; },
        [](std::size_t i) { return i * 1000; }};
    for (const std::size_t threads : {1, 2, 7, 64}) {
        SetWorkerCount(threads);
        for (const auto& size : sizes) {
            // With 6 items the huge one, index 5, is the last; with 5000 it is near the front;
            // with 1 it is absent. Counts below the number of threads leave some threads without
            // an item.
            for (const std::size_t count : {0, 1, 6, 5000}) {
                std::vector<std::atomic<int>> calls(count);
                ParallelForBytes(count, size, [&](std::size_t i) { ++calls[i]; });
                for (std::size_t i = 0; i < count; ++i) {
                    ASSERT_EQ(calls[i].load(), 1) << "index " << i << " of " << count;
                }
            }
        }
    }
    SetWorkerCount(0);
}

// The pool runs one job at a time; a call from inside a job, or from a second thread while a
// job runs, does its work on its own thread and still finishes.
TEST(ParallelFor, CallsFromInsideAndBesideAJobFinish) {
    SetWorkerCount(4);
    // One slot for each pair of round and item: round * 64 + i runs from 0 to 49 * 64 + 63 = 3199,
    // so no two calls share a slot and each must end at exactly 1.
    std::vector<std::atomic<int>> inner(64 * 50);
    std::vector<std::atomic<int>> beside(64 * 50);
    // Started before the main thread's own loop, so that the two compete for the pool. Which of
    // them gets it in a given round is left to chance, and the result must not depend on it.
    std::thread other([&] {
        for (int round = 0; round < 50; ++round) {
            ParallelFor(64, [&](std::size_t i) { ++beside[round * 64 + i]; });
        }
    });
    // Each of the 50 outer items makes a parallel call of its own. If that inner call waited for
    // the pool its own job is holding, the test would hang here.
    ParallelFor(50, [&](std::size_t round) {
        ParallelFor(64, [&](std::size_t i) { ++inner[round * 64 + i]; });
    });
    // Joined before the counters are read, so that the other thread's work is complete and
    // visible, and before the vectors it refers to go out of scope.
    other.join();
    for (std::size_t i = 0; i < inner.size(); ++i) {
        ASSERT_EQ(inner[i].load(), 1) << i;
        ASSERT_EQ(beside[i].load(), 1) << i;
    }
    SetWorkerCount(0);
}

// Helpers take part in the job that starts them: items that each wait for all the others to
// start finish only when they all run at the same time. More of them than any other test
// asks for, so that most of the helpers are new.
TEST(ParallelFor, NewHelpersJoinTheJobThatStartsThem) {
    // The worker count must be at least this number, or the items could not all be running
    // together; it is therefore set from the same constant.
    constexpr std::size_t kItems = 256;
    SetWorkerCount(kItems);
    std::mutex lock;
    std::condition_variable all;
    std::size_t started = 0;
    std::atomic<bool> met{true};
    ParallelFor(kItems, [&](std::size_t) {
        // The lock guards `started`. wait_for gives it up while waiting, which is what lets the
        // other items come in and be counted.
        std::unique_lock<std::mutex> hold(lock);
        ++started;
        all.notify_all();
        // Returns the value of the condition when it ends, so false means that 20 seconds passed
        // without the full number. The test is >= because items arriving after a timeout raise the
        // count beyond kItems.
        if (!all.wait_for(hold, std::chrono::seconds(20), [&] { return started >= kItems; })) {
            met = false;
            // Raising the count to the goal frees the items already waiting and lets later ones
            // pass straight through, so a failure costs one timeout instead of one after another.
            started = kItems;  // the rest need not wait as well
            all.notify_all();
        }
    });
    // On a timeout the items still return normally, so this flag is what makes the test fail.
    EXPECT_TRUE(met.load());
    SetWorkerCount(0);
}

TEST(WorkerCount, FollowsTheAffinityMask) {
    // With no count set, WorkerCount() is left to follow the mask; an override from an earlier
    // test would hide it.
    SetWorkerCount(0);
    cpu_set_t before;
    ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
    // The search needs no upper bound, since the mask of a running thread holds at least one
    // processor.
    int first = 0;
    while (!CPU_ISSET(first, &before)) ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    // A pid of 0 means the calling thread. WorkerCount() must answer 1 straight afterwards, so a
    // count remembered from before the change would not do.
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    EXPECT_EQ(WorkerCount(), 1u);
    // The mask is restored before the last check, so a failure there does not leave later tests,
    // or threads started by them, on a single processor.
    ASSERT_EQ(sched_setaffinity(0, sizeof before, &before), 0);
    EXPECT_EQ(WorkerCount(), static_cast<std::size_t>(CPU_COUNT(&before)));
}

// The thread leaves the processor it runs on for another of its mask, which it then has whole
// again; asked to leave one it does not run on, it does nothing.
TEST(MoveOffProcessor, LeavesTheProcessorAndKeepsTheMask) {
    cpu_set_t before;
    ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
    cpu_set_t two;
    CPU_ZERO(&two);
    // Takes the two lowest processors of the mask. With exactly two, leaving one means going to
    // the other, and a mask left narrowed by the move differs from `two`.
    for (int cpu = 0; cpu < CPU_SETSIZE && CPU_COUNT(&two) < 2; ++cpu) {
        if (CPU_ISSET(cpu, &before)) CPU_SET(cpu, &two);
    }
    // Skipped before the mask is changed, so there is nothing to restore on this path.
    if (CPU_COUNT(&two) < 2) GTEST_SKIP() << "one processor only";
    ASSERT_EQ(sched_setaffinity(0, sizeof two, &two), 0);
    // The scheduler may move the thread between the look and the call; a few tries are
    // enough for one of them to find it still there.
    bool moved = false;
    for (int attempt = 0; attempt < 100 && !moved; ++attempt) {
        moved = MoveOffProcessor(sched_getcpu());
    }
    EXPECT_TRUE(moved);
    cpu_set_t after;
    // Read back from the kernel, so the comparison with `two` sees the mask really in force after
    // the move.
    ASSERT_EQ(sched_getaffinity(0, sizeof after, &after), 0);
    EXPECT_TRUE(CPU_EQUAL(&after, &two));
    EXPECT_FALSE(MoveOffProcessor(-1));
    // Two processors cannot fill the numbers 0, 1 and 2, so this ends at 2 at the latest. The
    // thread cannot be running on the number found, because its mask leaves it out.
    int absent = 0;
    while (CPU_ISSET(absent, &two)) ++absent;
    EXPECT_FALSE(MoveOffProcessor(absent));
    ASSERT_EQ(sched_setaffinity(0, sizeof before, &before), 0);
}

TEST(WorkerCount, IsTheMachinesUnlessSet) {
    SetWorkerCount(0);
    const std::size_t machine = WorkerCount();
    EXPECT_GE(machine, 1u);
    // An explicit count is taken as it stands and is not limited to the machine's, so a machine
    // with fewer than three processors must also answer 3 here.
    SetWorkerCount(3);
    EXPECT_EQ(WorkerCount(), 3u);
    SetWorkerCount(0);
    EXPECT_EQ(WorkerCount(), machine);
}

// The answer rises with the work and stops at the worker count. With 8 workers, 102400 bytes stay
// on one thread, 307200 get four, and 2^40 get eight and no more.
TEST(ThreadsForBytes, KeepsSmallWorkOnOneThreadAndLargeWorkOnAll) {
    SetWorkerCount(8);
    EXPECT_EQ(ThreadsForBytes(0), 1u);
    EXPECT_EQ(ThreadsForBytes(100 * 1024), 1u);
    EXPECT_EQ(ThreadsForBytes(300 * 1024), 4u);
    EXPECT_EQ(ThreadsForBytes(std::uint64_t{1} << 40), 8u);
    SetWorkerCount(0);
}

// The bytes come from a function, so a package is built when its test runs and not when the list
// of cases is registered. The label becomes part of the test's name, so it must be unique and made
// of letters, digits and underscores.
struct LoadCase {
    const char* label;
    std::function<ByteBuffer()> bytes;
};

// GoogleTest finds this by the parameter's type and uses it when it prints the case; without it
// the struct would be shown as raw bytes.
void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.label; }

// Threads is already a Test, so the parameter is added through WithParamInterface, GoogleTest's
// way to give parameters to an existing fixture.
class ParallelLoad : public Threads, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(ParallelLoad, GivesWhatOneThreadGives) {
    const ByteBuffer bytes = GetParam().bytes();
    if (bytes.size() > 200000) {
        EXPECT_GT(ThreadsForBytes(bytes.size()), 1u);
    }
    // Refused packages go through the same comparison as sound ones: LoadBytes returns the status
    // instead of asserting on it, so the refusals must agree too.
    const auto [truth, others] = AtEachSetting([&] { return LoadBytes(bytes); });
    for (std::size_t k = 0; k < others.size(); ++k) {
        ExpectSameLoad(others[k], truth, kLoadSettings[k]);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Packages, ParallelLoad,
    ::testing::Values(LoadCase{"MixedWithDamage", [] { return Mixed(600).Build(); }},
                      LoadCase{"Reversed", [] { return Mixed(200).Reversed().Build(); }},
                      LoadCase{"UnalignedDataFirst",
                               [] { return Mixed(200).Unaligned().DataBeforeNames().Build(); }},
                      LoadCase{"SharedData",
                               [] {
                                   // Every record points at the first entry's stream.
                                   PackageBuilder builder = Mixed(50);
                                   // Built once just to learn where the first record's stream
                                   // lies. The numbers are read from the record at byte 52: size 4
                                   // bytes in, packed size 8 and data offset 12.
                                   const ByteBuffer laid = builder.Build();
                                   // Starts at 1, as record 0 already describes the stream. The
                                   // names stay distinct, while 50 entries now read the same
                                   // bytes, possibly at the same time.
                                   for (std::size_t i = 1; i < 50; ++i) {
                                       builder.At(i).dataOffset = Get32(laid, 52 + 12);
                                       builder.At(i).packedSize = Get32(laid, 52 + 8);
                                       builder.At(i).size = Get32(laid, 52 + 4);
                                   }
                                   return builder.Build();
                               }},
                      LoadCase{"NoEntries", [] { return PackageBuilder().Build(); }},
                      // Chunks are dealt out by bytes: a few large entries among small ones,
                      // one of them damaged near its end.
                      LoadCase{"LargeAmongSmall",
                               [] {
                                   PackageBuilder builder = Mixed(120);
                                   for (std::size_t i = 0; i < 4; ++i) {
                                       ByteBuffer big;
                                       // A hundred pieces of at most 4999 bytes are joined, so a
                                       // large entry comes to many times the size of the ones from
                                       // Mixed.
                                       for (std::size_t k = 0; k < 100; ++k) {
                                           const ByteBuffer part = Content(k * 7 + i);
                                           big.insert(big.end(), part.begin(), part.end());
                                       }
                                       ByteBuffer packed = test::PackLikeInsertion(big);
                                       // XOR with a nonzero value is sure to change the byte.
                                       // Being the ninth from the end, it is met after nearly the
                                       // whole stream has been read, when other threads may have
                                       // long finished their share.
                                       if (i == 2) packed[packed.size() - 9] ^= 0x55;
                                       builder.AddPacked("big" + std::to_string(i) + ".b15", packed,
                                                         static_cast<std::uint32_t>(big.size()));
                                   }
                                   return builder.Build();
                               }},
                      // The first refusal in directory order is the one reported.
                      LoadCase{"RefusedAtTwoEntries",
                               [] {
                                   PackageBuilder b = Mixed(300);
                                   // Entry 250 is spoilt as well as entry 90, and with several
                                   // threads it may be looked at first. The status must still be
                                   // the one that a walk from entry 0 finds, which is the one for
                                   // entry 90.
                                   b.At(250).dataOffset = 0x7FFFFFF0;
                                   b.At(90).nameOffset = 0x7FFFFFF0;
                                   return b.Build();
                               }},
                      LoadCase{"RefusedDirectory",
                               [] {
                                   ByteBuffer bytes = Mixed(300).Build();
                                   // Records take 16 bytes each from byte 52 on, so 300 of them
                                   // need 4852 bytes. The cut at 3252 leaves room for 200, and the
                                   // directory runs past the end of the data.
                                   bytes.resize(52 + 16 * 200);
                                   return bytes;
                               }}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(Threads, LoadingAFileGivesWhatOneThreadGives) {
    TempDir dir;
    const std::string path = dir.File("mixed.skn");
    ASSERT_TRUE(WriteFile(path, Mixed(400).Build()));
    const auto [truth, others] = AtEachSetting([&] {
        // LoadPackage is not asked for a layout, so that member keeps its initial value on both
        // sides and ExpectSameLoad compares equal defaults there.
        Loaded loaded;
        loaded.status = LoadPackage(path, loaded.package);
        return loaded;
    });
    // Two equal refusals would satisfy the comparison below, so the reference has to be a
    // successful load first.
    ASSERT_TRUE(truth.status.ok()) << truth.status.message();
    std::size_t damaged = 0;
    // A true condition adds 1. Among 400 entries there are 37 with remainder 3, 36 with 5 and 36
    // with 7, which makes 109.
    for (std::size_t i = 0; i < 400; ++i) damaged += i % 11 == 3 || i % 11 == 5 || i % 11 == 7;
    EXPECT_EQ(DamagedEntries(truth.package).size(), damaged);
    for (std::size_t k = 0; k < others.size(); ++k) {
        ExpectSameLoad(others[k], truth, kLoadSettings[k]);
    }
}

// --- Insertion ---

struct Inserted {
    Status status;
    std::vector<Status> each;
    SkinPackage package;
};

// The package begins with one entry, so the comparison also shows whether insertion keeps what was
// there, adds after it, and puts it back unharmed on a refusal.
SkinPackage StartingPackage() {
    SkinPackage package;
    ResetPackage(package);
    package.entries.push_back({});
    package.entries.back().name = "already.ini";
    return package;
}

// Files of every kind of content, with refused ones at the positions given.
std::vector<std::string> Files(const TempDir& dir, std::size_t count,
                               const std::vector<std::size_t>& refused) {
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string path = dir.File("file" + std::to_string(i) + ".txt");
        WriteFile(path, Content(i));
        paths.push_back(path);
    }
    // Made even when nothing is refused; it stands beside the files and takes part only when its
    // path is put in the list.
    fs::create_directory(fs::path(dir.path()) / "a folder");
    for (std::size_t k = 0; k < refused.size(); ++k) {
        // The parity of k, the place in `refused`, picks the kind, not the position itself. For
        // {150, 17, 199}, path 150 is missing, 17 is the folder and 199 is missing.
        paths[refused[k]] = k % 2 ? dir.File("a folder") : dir.File("missing" + std::to_string(k));
    }
    return paths;
}

// InsertFile for each path in turn, as the one-thread truth of InsertFiles.
Inserted InsertOneByOne(const std::vector<std::string>& paths) {
    Inserted result;
    result.package = StartingPackage();
    for (const std::string& path : paths) {
        result.each.push_back(InsertFile(path, result.package));
        // Keeps the first refusal in path order, which is the overall status InsertFiles must
        // report. For {150, 17, 199} that is the status of path 17, though 150 is listed first.
        if (result.status.ok() && !result.each.back().ok()) result.status = result.each.back();
    }
    return result;
}

// Compares statuses alone. The packages are left to the caller, because after a refusal the
// one-by-one package still holds the accepted files and is not what InsertFiles should give.
void ExpectSameInsert(const Inserted& actual, const Inserted& expected) {
    EXPECT_EQ(actual.status.code(), expected.status.code());
    EXPECT_EQ(actual.status.message(), expected.status.message());
    ASSERT_EQ(actual.each.size(), expected.each.size());
    for (std::size_t i = 0; i < expected.each.size(); ++i) {
        EXPECT_EQ(actual.each[i].code(), expected.each[i].code()) << "path " << i;
        EXPECT_EQ(actual.each[i].message(), expected.each[i].message()) << "path " << i;
    }
}

struct InsertCase {
    const char* label;
    std::size_t count;
    std::vector<std::size_t> refused;
};

void PrintTo(const InsertCase& c, std::ostream* os) { *os << c.label; }

class ParallelInsert : public Threads, public ::testing::WithParamInterface<InsertCase> {};

TEST_P(ParallelInsert, GivesWhatInsertingOneAtATimeGives) {
    TempDir dir;
    const std::vector<std::string> paths = Files(dir, GetParam().count, GetParam().refused);
    const Inserted truth = InsertOneByOne(paths);
    // Each run starts from a new package, since InsertFiles changes the one it is given.
    const auto [one, many] = AtEachCount([&] {
        Inserted result;
        result.package = StartingPackage();
        result.status = InsertFiles(paths, result.package, &result.each);
        return result;
    });
    // The four indexes match the four counts in kThreadCounts; if that array changes length, this
    // list and the one in the extraction test must change with it.
    for (const Inserted* result : {&one, &many[0], &many[1], &many[2], &many[3]}) {
        ExpectSameInsert(*result, truth);
        // All or nothing: a refusal leaves the package as it was.
        ExpectSamePackage(result->package, truth.status.ok() ? truth.package : StartingPackage());
    }
}

INSTANTIATE_TEST_SUITE_P(Files, ParallelInsert,
                         ::testing::Values(InsertCase{"AllSound", 300, {}},
                                           InsertCase{"None", 0, {}}, InsertCase{"One", 1, {}},
                                           InsertCase{"RefusedFirstOfThree", 200, {150, 17, 199}},
                                           InsertCase{"RefusedLast", 64, {63}}),
                         [](const auto& info) { return std::string(info.param.label); });

// Two reads of one path may happen at the same time and must not disturb each other. Three entries
// are expected: the one from StartingPackage and the two new ones.
TEST_F(Threads, InsertingTheSameFileTwiceGivesTwoEqualEntries) {
    TempDir dir;
    WriteFile(dir.File("twice.ini"), "[twice]");
    SkinPackage package = StartingPackage();
    ASSERT_TRUE(InsertFiles({dir.File("twice.ini"), dir.File("twice.ini")}, package).ok());
    ASSERT_EQ(package.entries.size(), 3u);
    EXPECT_EQ(package.entries[1].data, package.entries[2].data);
    EXPECT_EQ(package.entries[1].packedData, package.entries[2].packedData);
}

// --- Extraction ---

struct Extracted {
    std::vector<Status> each;
    std::vector<std::pair<std::string, ByteBuffer>> files;  // what the folder holds, sorted
};

// Names are paired with bytes, so a file written under the wrong name is noticed as well as one
// with the wrong content.
std::vector<std::pair<std::string, ByteBuffer>> Contents(const std::string& folder) {
    std::vector<std::pair<std::string, ByteBuffer>> files;
    for (const std::string& name : test::Listing(folder)) {
        files.emplace_back(name, ReadFile(folder + "/" + name));
    }
    return files;
}

// A target for every entry (damaged ones, refused names and two entries of one name among
// them), then a missing folder, an index outside the package and a path of another name.
std::vector<ExtractTarget> Targets(const SkinPackage& package, const std::string& folder) {
    std::vector<ExtractTarget> targets;
    for (std::size_t i = 0; i < package.entries.size(); ++i) {
        targets.push_back({folder + "/" + ExtractFileName(package.entries[i].name), i});
    }
    // The folder "nowhere" is not created by the tests. The file name itself is right for entry 2,
    // so the missing folder is what sets this target apart.
    targets.push_back({folder + "/nowhere/e2.b15", 2});
    targets.push_back({folder + "/e9999.ini", 9999});
    // Entry 1 is called e1.ini in the package from Mixed, so the index is valid but the path ends
    // in another name.
    targets.push_back({folder + "/wrong-name.ini", 1});
    return targets;
}

SkinPackage PackageToExtract() {
    PackageBuilder builder = Mixed(240);
    // These four follow the 240 mixed entries and take indexes 240 to 243. The two called dup.ini
    // lead to one path within a single call of ExtractEntries.
    builder.Add("..", Bytes("dots"));
    builder.Add("dup.ini", Bytes("first"));
    builder.Add("dup.ini", Bytes("second"));
    builder.Add("con.txt", Bytes("device"));
    SkinPackage package;
    if (!LoadPackageFromBytes(builder.Build(), "x.skn", package, std::uint64_t{1} << 32)) {
        // ASSERT macros need a function that returns void, so a failed set-up ends the program
        // here instead of handing on a package that was not loaded.
        std::abort();
    }
    return package;
}

TEST_F(Threads, ExtractingGivesTheFilesAndStatusesOfOneAtATime) {
    const SkinPackage package = PackageToExtract();
    TempDir dir;
    int run = 0;
    // Gives each run an empty folder of its own: out0 for the truth, then out1 to out5. Files left
    // from one run thus cannot stand in for files another failed to write.
    auto fresh = [&] {
        const std::string folder = dir.File("out" + std::to_string(run++));
        fs::create_directory(folder);
        return folder;
    };

    Extracted truth;
    const std::string truthFolder = fresh();
    for (const ExtractTarget& target : Targets(package, truthFolder)) {
        truth.each.push_back(ExtractEntryAt(target.path, target.index, package));
    }
    truth.files = Contents(truthFolder);
    // Of the 240 mixed entries 66 are damaged, which leaves 174. The bound keeps the comparison
    // from passing on folders that are nearly empty.
    ASSERT_GT(truth.files.size(), 150u);

    const auto [one, many] = AtEachCount([&] {
        const std::string folder = fresh();
        Extracted result;
        result.each = ExtractEntries(Targets(package, folder), package);
        result.files = Contents(folder);
        // Messages name the folder; make them comparable.
        for (Status& status : result.each) {
            std::string message = status.message();
            // Searches from the start again after each replacement. This ends because truthFolder,
            // ending in out0, does not contain the name of a later folder, so each pass removes
            // one occurrence.
            for (std::size_t at; (at = message.find(folder)) != std::string::npos;) {
                message.replace(at, folder.size(), truthFolder);
            }
            status = Status(status.code(), message);
        }
        return result;
    });
    for (const Extracted* result : {&one, &many[0], &many[1], &many[2], &many[3]}) {
        ASSERT_EQ(result->each.size(), truth.each.size());
        for (std::size_t i = 0; i < truth.each.size(); ++i) {
            EXPECT_EQ(result->each[i].code(), truth.each[i].code()) << "target " << i;
            EXPECT_EQ(result->each[i].message(), truth.each[i].message()) << "target " << i;
        }
        EXPECT_EQ(result->files, truth.files);
    }
}

TEST_F(Threads, ExtractingTwoEntriesToOnePathKeepsTheLaterOne) {
    SkinPackage package;
    ASSERT_TRUE(LoadPackageFromBytes(PackageBuilder()
                                         .Add("dup.ini", Bytes("first"))
                                         .Add("dup.ini", Bytes("second"))
                                         .Add("dup.ini", Bytes("third"))
                                         .Build(),
                                     "x.skn", package, 1 << 20));
    // Several counts are tried because the order of the writes could differ with each; the file
    // that remains must not.
    for (const std::size_t threads : kThreadCounts) {
        SetWorkerCount(threads);
        TempDir dir;
        const std::string target = dir.File("dup.ini");
        // The entries are given in the order 0, 2, 1, so the last target and the highest index
        // differ. "second", from index 1, must win, which shows that the place in the list
        // decides.
        const std::vector<Status> each =
            ExtractEntries({{target, 0}, {target, 2}, {target, 1}}, package);
        ASSERT_EQ(each.size(), 3u);
        for (const Status& status : each) EXPECT_TRUE(status.ok()) << status.message();
        EXPECT_EQ(test::ReadFileText(target), "second");
        // The listing must hold the one name alone, so no temporary file may be left beside it
        // after three writes to the same path.
        EXPECT_EQ(test::Listing(dir.path()), (std::vector<std::string>{"dup.ini"}));
    }
}

TEST_F(Threads, ExtractingWithSyncWritesTheSameFiles) {
    const SkinPackage package = PackageToExtract();
    TempDir dir;
    fs::create_directory(dir.File("plain"));
    fs::create_directory(dir.File("synced"));
    // The other options keep their defaults, so the two calls differ in syncing and in the folder
    // alone.
    ExtractOptions sync;
    sync.sync = true;
    const std::vector<Status> plain = ExtractEntries(Targets(package, dir.File("plain")), package);
    const std::vector<Status> synced =
        ExtractEntries(Targets(package, dir.File("synced")), package, sync);
    ASSERT_EQ(plain.size(), synced.size());
    for (std::size_t i = 0; i < plain.size(); ++i) {
        // Codes alone are compared here, since the messages may name the folder and the two
        // folders differ.
        EXPECT_EQ(plain[i].code(), synced[i].code()) << "target " << i;
    }
    EXPECT_EQ(Contents(dir.File("plain")), Contents(dir.File("synced")));
}

}  // namespace
}  // namespace skn
