#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "pictures/PixelProbe.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

void PutWord(Bytes& out, unsigned v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

// Rows of opaque, partly transparent and transparent runs of 40 pixels.
Bytes TGFPicture(unsigned side) {
    Bytes out;
    PutWord(out, side);
    PutWord(out, side);
    for (unsigned y = 0; y < side; ++y) {
        unsigned x = 0;
        for (unsigned run = 0; x < side; ++run) {
            const unsigned count = std::min(side - x, 40u);
            const unsigned code = run % 3 == 0 ? 0 : run % 3 == 1 ? 16 : 31;
            out.push_back(static_cast<std::uint8_t>(code));
            out.push_back(static_cast<std::uint8_t>(count));
            if (code != 31) {
                for (unsigned i = 0; i < count; ++i) PutWord(out, 0);
            }
            x += count;
        }
    }
    return out;
}

// The image viewer probes once per pixel the pointer enters; the bottom-right pixel walks
// every row before it.
void ProbeTGFLastPixel(benchmark::State& state) {
    const unsigned side = static_cast<unsigned>(state.range(0));
    const Bytes bytes = TGFPicture(side);
    const int last = static_cast<int>(side) - 1;
    for (auto _ : state) {
        const skn::Result<skn::PixelProbe> probe = skn::ProbeTGF(bytes, last, last);
        if (!probe.ok()) state.SkipWithError(probe.status().message().c_str());
        benchmark::DoNotOptimize(probe.value().word);
    }
}

}  // namespace

BENCHMARK(ProbeTGFLastPixel)->Arg(256)->Arg(1024)->Arg(4096)->Unit(benchmark::kMicrosecond);
