#include <benchmark/benchmark.h>

#include "bench/Corpus.h"
#include "pictures/PixelProbe.h"

namespace {

// The image viewer probes once per pixel the pointer enters; the bottom-right pixel walks
// every row before it.
void ProbeTgfLastPixel(benchmark::State& state) {
    const unsigned side = static_cast<unsigned>(state.range(0));
    const skn::ByteBuffer bytes = skn::bench::TgfPicture(side, side, 7);
    const int last = static_cast<int>(side) - 1;
    for (auto _ : state) {
        const skn::Result<skn::PixelProbe> probe = skn::ProbeTgf(bytes, last, last);
        if (!probe.ok()) state.SkipWithError(probe.status().message().c_str());
        benchmark::DoNotOptimize(probe.value().word);
    }
}

}  // namespace

BENCHMARK(ProbeTgfLastPixel)->Arg(256)->Arg(1024)->Arg(4096)->Unit(benchmark::kMicrosecond);
