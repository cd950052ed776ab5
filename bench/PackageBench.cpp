/*
 * Times loading and saving of two generated packages, one with 100000 small entries and one with
 * eight large ones. Each package is built once, on first use, and shared by the benchmarks that
 * need it. Loading is measured from memory and from a file, saving to a file. The throughput of
 * all of them counts the bytes of the built package, not the unpacked content, so the figures can
 * be compared.
 */
#include <benchmark/benchmark.h>

#include <string>

#include "core/PackageIo.h"
#include "tests/support/PackageBuilder.h"

namespace {

using skn::ByteBuffer;

// Text-like content that packs about as well as skin files do.
ByteBuffer Content(std::size_t size, unsigned seed) {
    // The modulus 11 below must match the number of words here.
    static const char* const kWords[] = {"skin", "colour=", "15", "button", "\r\n", "[main]",
                                         "x=",   "0",       "y=", "tile",   " "};
    ByteBuffer out;
    out.reserve(size);
    unsigned state = seed * 2654435761u + 1;
    while (out.size() < size) {
        state = state * 1103515245u + 12345u;
        // The index comes from the upper bits because the low bits of such a generator repeat
        // after short periods.
        const char* word = kWords[(state >> 16) % 11];
        // The last word is cut off where needed, so the result has exactly the size asked for.
        for (const char* c = word; *c && out.size() < size; ++c) out.push_back(*c);
    }
    return out;
}

const ByteBuffer& SmallEntries() {
    static const ByteBuffer bytes = [] {
        skn::test::PackageBuilder builder;
        for (int i = 0; i < 100000; ++i) {
            // Sizes run from 200 to 499 bytes, and the index as seed varies the content.
            builder.Add("entry" + std::to_string(i) + ".ini", Content(200 + i % 300, i));
        }
        return builder.Build();
    }();
    return bytes;
}

// Eight entries of 16 MiB (16 << 20 bytes) each, 128 MiB unpacked.
const ByteBuffer& LargeEntries() {
    static const ByteBuffer bytes = [] {
        skn::test::PackageBuilder builder;
        for (int i = 0; i < 8; ++i)
            builder.Add("big" + std::to_string(i) + ".b15", Content(16 << 20, i));
        return builder.Build();
    }();
    return bytes;
}

void Load(benchmark::State& state, const ByteBuffer& bytes) {
    for (auto _ : state) {
        // A new package for each iteration; its destruction falls within the measured time.
        skn::SkinPackage package;
        const skn::Status status =
            skn::LoadPackageFromBytes(bytes, "bench.skn", package, skn::DefaultMemoryBudget());
        if (!status) state.SkipWithError(status.message().c_str());
        benchmark::DoNotOptimize(package.entries.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void Save(benchmark::State& state, const ByteBuffer& bytes) {
    skn::SkinPackage package;
    // Loaded once outside the loop, so only saving is timed. From the second iteration on, the
    // target file already exists.
    skn::LoadPackageFromBytes(bytes, "bench.skn", package, skn::DefaultMemoryBudget());
    skn::test::TempDir dir;
    const std::string path = dir.File("bench.skn");
    for (auto _ : state) {
        const skn::Status status = skn::SavePackage(path, package);
        if (!status) state.SkipWithError(status.message().c_str());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void LoadFile(benchmark::State& state, const ByteBuffer& bytes) {
    skn::test::TempDir dir;
    const std::string path = dir.File("bench.skn");
    skn::test::WriteFile(path, bytes);
    for (auto _ : state) {
        skn::SkinPackage package;
        const skn::Status status = skn::LoadPackage(path, package);
        if (!status) state.SkipWithError(status.message().c_str());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

// The argument is evaluated before Load starts its loop, so building the package stays out of the
// time.
void BM_LoadSmallEntries(benchmark::State& state) { Load(state, SmallEntries()); }
void BM_LoadLargeEntries(benchmark::State& state) { Load(state, LargeEntries()); }
void BM_LoadFileSmallEntries(benchmark::State& state) { LoadFile(state, SmallEntries()); }
void BM_SaveSmallEntries(benchmark::State& state) { Save(state, SmallEntries()); }
void BM_SaveLargeEntries(benchmark::State& state) { Save(state, LargeEntries()); }

BENCHMARK(BM_LoadSmallEntries)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadFileSmallEntries)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadLargeEntries)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveSmallEntries)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveLargeEntries)->Unit(benchmark::kMillisecond);

}  // namespace

// Defines main, so a program may link only one such line.
BENCHMARK_MAIN();
