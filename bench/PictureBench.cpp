/*
 * Times how fast B15 and TGF pictures are drawn, encoded and viewed, and how fast a whole package
 * is emptied. Each benchmark builds its input before the timed loop: the plain draw runs get bytes
 * assembled here word by word, the encode runs a synthetic RGBA image, and the decode and view
 * runs the encoders' output for that same image. The picture runs report 1024 x 768 items per
 * iteration, so their throughput reads as pixels per second. Removal uses up its package, so a
 * fresh copy is made while the timer is paused.
 */
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "core/Package.h"
#include "core/PackageIo.h"
#include "pictures/B15.h"
#include "pictures/Encoders.h"
#include "pictures/Image.h"
#include "pictures/PictureSurface.h"
#include "pictures/PictureViews.h"
#include "pictures/Tgf.h"

namespace {

using skn::ByteBuffer;

// Low byte first: 1024 (0x0400) becomes 00 04. The casts drop bits above the sixteenth, so a width
// or height must stay below 65536.
void PutWord(ByteBuffer& out, unsigned v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

// A skin-sized background picture: every pixel a different word.
ByteBuffer B15Picture(unsigned width, unsigned height) {
    ByteBuffer out;
    PutWord(out, width);
    PutWord(out, height);
    // Four zero bytes complete an eight-byte header; the pixel words start right after it.
    out.insert(out.end(), 4, 0);
    // The mask keeps the low 15 bits, so the words climb from 0 to 32767 and start over; 1024 x
    // 768 pixels go through that range 24 times.
    for (unsigned i = 0; i < width * height; ++i) PutWord(out, i & 0x7FFF);
    return out;
}

// Rows of opaque, partly transparent and transparent runs, as button art has them.
ByteBuffer TgfPicture(unsigned width, unsigned height) {
    ByteBuffer out;
    PutWord(out, width);
    PutWord(out, height);
    for (unsigned y = 0; y < height; ++y) {
        unsigned x = 0;
        for (unsigned run = 0; x < width; ++run) {
            // The last run is cut to what is left of the row: 1024 pixels make 25 runs of 40 and
            // one of 24, so the runs add up to exactly the width.
            const unsigned count = std::min(width - x, 40u);
            // The run counter restarts with each row, so a row begins with code 0, then 16, then
            // 31, and repeats.
            const unsigned code = run % 3 == 0 ? 0 : run % 3 == 1 ? 16 : 31;
            out.push_back(static_cast<std::uint8_t>(code));
            out.push_back(static_cast<std::uint8_t>(count));
            // A run of code 31 is just its two bytes; the other codes are followed by one word per
            // pixel.
            if (code != 31) {
                const unsigned alpha = 31 - code;
                for (unsigned i = 0; i < count; ++i) {
                    // The remainder keeps k within 0 to alpha, so 0 to 15 for code 16. The same k
                    // goes into all three five-bit fields: k = 3 gives 3 + 96 + 3072 = 0x0C63.
                    const unsigned k = (x + i + y) % (alpha + 1);
                    PutWord(out, k | (k << 5) | (k << 10));
                }
            }
            x += count;
        }
    }
    return out;
}

void DrawB15(benchmark::State& state) {
    const ByteBuffer bytes = B15Picture(1024, 768);
    skn::PixelBuffer surface({240, 240, 240});
    for (auto _ : state) {
        if (const skn::Status s = skn::DrawB15(surface, bytes); !s) {
            state.SkipWithError(s.message().c_str());
        }
        benchmark::DoNotOptimize(surface.pixels().data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 1024 * 768);
}

void DrawTgf(benchmark::State& state) {
    const ByteBuffer bytes = TgfPicture(1024, 768);
    // Made once outside the loop, so the iterations share one surface instead of each timing the
    // making of a new one.
    skn::PixelBuffer surface({240, 240, 240});
    for (auto _ : state) {
        if (const skn::Status s = skn::DrawTgf(surface, bytes); !s) {
            state.SkipWithError(s.message().c_str());
        }
        benchmark::DoNotOptimize(surface.pixels().data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 1024 * 768);
}

// The picture an author brings: a smooth gradient with a translucent, soft-edged shape on it
// and a transparent border, so that every opacity level and long runs both occur.
skn::Image SourceImage(int width, int height) {
    skn::Image image(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int dx = x - width / 2;
            const int dy = y - height / 2;
            const int distance = dx * dx / 64 + dy * dy / 36;
            // Opacity is full up to distance 3745, falls to 0 at 4000, and is 0 in the first 16
            // columns and rows. At 1024 x 768, a point 490 pixels beside the centre has distance
            // 240100 / 64 = 3751 and so opacity 249.
            const int alpha = x < 16 || y < 16 ? 0 : std::clamp(4000 - distance, 0, 255);
            image.SetPixel(
                x, y,
                {static_cast<std::uint8_t>(x * 255 / width),
                 static_cast<std::uint8_t>(y * 255 / height),
                 static_cast<std::uint8_t>((x + y) & 0xFF), static_cast<std::uint8_t>(alpha)});
        }
    }
    return image;
}

// Encoding a 1024 x 768 picture, plainly and dithered, beside one decode of its result.
template <bool Tgf, bool Dither>
void Encode(benchmark::State& state) {
    const skn::Image image = SourceImage(1024, 768);
    const skn::EncodeOptions options{Dither, skn::kDefaultMatte};
    for (auto _ : state) {
        skn::Result<ByteBuffer> bytes =
            Tgf ? skn::EncodeTgf(image, options) : skn::EncodeB15(image, options);
        if (!bytes) state.SkipWithError(bytes.status().message().c_str());
        benchmark::DoNotOptimize(bytes.value().data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 1024 * 768);
}

// The picture is encoded once, before the loop, so that only the drawing of the encoders' output
// is timed.
template <bool Tgf>
void DecodeEncoded(benchmark::State& state) {
    const skn::Image image = SourceImage(1024, 768);
    const ByteBuffer bytes = Tgf ? skn::EncodeTgf(image).value() : skn::EncodeB15(image).value();
    skn::PixelBuffer surface({240, 240, 240});
    for (auto _ : state) {
        const skn::Status s = Tgf ? skn::DrawTgf(surface, bytes) : skn::DrawB15(surface, bytes);
        if (!s) state.SkipWithError(s.message().c_str());
        benchmark::DoNotOptimize(surface.pixels().data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 1024 * 768);
}

// The RGBA view that export writes.
template <bool Tgf>
void ViewEncoded(benchmark::State& state) {
    const skn::Image image = SourceImage(1024, 768);
    const ByteBuffer bytes = Tgf ? skn::EncodeTgf(image).value() : skn::EncodeB15(image).value();
    for (auto _ : state) {
        skn::Result<skn::Image> view = Tgf ? skn::TgfView(bytes) : skn::B15View(bytes);
        if (!view) state.SkipWithError(view.status().message().c_str());
        benchmark::DoNotOptimize(view.value().pixels().data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 1024 * 768);
}

// The editor's Delete with every entry selected.
void RemoveEveryEntry(benchmark::State& state) {
    skn::SkinPackage full;
    skn::ResetPackage(full);
    for (int i = 0; i < 100000; ++i) {
        skn::SkinEntry entry;
        entry.name = "entry" + std::to_string(i) + ".ini";
        full.entries.push_back(entry);
    }
    std::vector<std::int32_t> all(100000);
    // Ascending indices of the whole list, so each run ends with an empty package.
    for (int i = 0; i < 100000; ++i) all[i] = i;
    for (auto _ : state) {
        // RemoveEntries changes the package it is given; the copy that restores all 100000 entries
        // must stay out of the measured time.
        state.PauseTiming();
        skn::SkinPackage package = full;
        state.ResumeTiming();
        skn::RemoveEntries(all, package);
        benchmark::DoNotOptimize(package.entries.data());
    }
}

}  // namespace

BENCHMARK(DrawB15)->Unit(benchmark::kMillisecond);
BENCHMARK(DrawTgf)->Unit(benchmark::kMillisecond);
BENCHMARK(RemoveEveryEntry)->Unit(benchmark::kMillisecond);
// Name replaces the template's spelling in the report, which would otherwise show the bare true
// and false arguments.
BENCHMARK(Encode<false, false>)->Name("EncodeB15")->Unit(benchmark::kMillisecond);
BENCHMARK(Encode<false, true>)->Name("EncodeB15Dithered")->Unit(benchmark::kMillisecond);
BENCHMARK(DecodeEncoded<false>)->Name("DrawEncodedB15")->Unit(benchmark::kMillisecond);
BENCHMARK(ViewEncoded<false>)->Name("B15View")->Unit(benchmark::kMillisecond);
BENCHMARK(Encode<true, false>)->Name("EncodeTGF")->Unit(benchmark::kMillisecond);
BENCHMARK(Encode<true, true>)->Name("EncodeTGFDithered")->Unit(benchmark::kMillisecond);
BENCHMARK(DecodeEncoded<true>)->Name("DrawEncodedTGF")->Unit(benchmark::kMillisecond);
BENCHMARK(ViewEncoded<true>)->Name("TGFView")->Unit(benchmark::kMillisecond);
