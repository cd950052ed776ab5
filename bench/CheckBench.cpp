#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/Package.h"
#include "document/Checker.h"
#include "document/PackageFolder.h"
#include "tests/support/PictureBytes.h"

namespace {

skn::SkinEntry Entry(std::string name, std::vector<std::uint8_t> data) {
    skn::SkinEntry entry;
    entry.name = std::move(name);
    data.insert(data.end(), {0, 0});
    entry.size = static_cast<std::int32_t>(data.size());
    entry.data = std::move(data);
    return entry;
}

// A large skin: 400 small pictures, and one text naming each of them and 100 missing ones,
// so that every missing name is measured against every entry.
void CheckLargeSkin(benchmark::State& state) {
    skn::SkinPackage package;
    skn::ResetPackage(package);
    std::string text = "[Skin]\r\n";
    for (int i = 0; i < 400; ++i) {
        const std::string name = "button" + std::to_string(i) + (i % 2 ? ".b15" : ".tgf");
        text += "Item" + std::to_string(i) + " = " + name + "\r\n";
        package.entries.push_back(Entry(name, i % 2 ? skn::test::B15(2, 2, {1, 2, 3, 4})
                                                    : skn::test::Tgf(2, 2).Transparent(4).bytes()));
    }
    for (int i = 0; i < 100; ++i)
        text += "Gone" + std::to_string(i) + "=missing" + std::to_string(i) + ".b15\r\n";
    package.entries.push_back(
        Entry("skin.ini", std::vector<std::uint8_t>(text.begin(), text.end())));
    for (auto _ : state) benchmark::DoNotOptimize(skn::CheckPackage(package));
}

// The largest picture a TGF can hold, every row transparent: 8 MB of runs for 1 G pixels.
void CheckLargestTgf(benchmark::State& state) {
    skn::test::Tgf picture(32767, 32767);
    for (int y = 0; y < 32767; ++y) {
        for (int k = 0; k < 128; ++k) picture.Transparent(255);
        picture.Transparent(127);
    }
    skn::SkinPackage package;
    skn::ResetPackage(package);
    package.entries.push_back(Entry("skin.ini", {'a', '=', 'b', '.', 't', 'g', 'f'}));
    package.entries.push_back(Entry("b.tgf", picture.bytes()));
    for (auto _ : state) benchmark::DoNotOptimize(skn::CheckPackage(package));
}

// A crafted megabyte: `names` entries whose names share all but a few characters, and one text
// that names as many missing entries, each one edit from some entry and two from most, so
// that a plain search for the nearest name measures every missing name against every entry.
// Range 0 packs short names, range 1 names of 250 characters.
void CheckCraftedMegabyte(benchmark::State& state) {
    const bool longNames = state.range(0) == 1;
    const int names = longNames ? 2000 : 20000;
    const std::string stem = longNames ? std::string(240, 'n') : "n";
    const auto numbered = [&](const std::string& first, int i) {
        std::string digits = std::to_string(100000 + i).substr(1);
        return first + stem.substr(1) + digits + ".b15";
    };
    skn::SkinPackage package;
    skn::ResetPackage(package);
    std::string text;
    for (int i = 0; i < names; ++i) {
        package.entries.push_back(Entry(numbered("n", i), {}));
        text += "k=" + numbered("m", names - 1 - i) + "\n";
    }
    package.entries.push_back(
        Entry("skin.ini", std::vector<std::uint8_t>(text.begin(), text.end())));
    std::size_t bytes = text.size();
    for (const skn::SkinEntry& entry : package.entries) bytes += 18 + entry.name.size();
    state.counters["package_bytes"] = static_cast<double>(bytes);
    for (auto _ : state) benchmark::DoNotOptimize(skn::CheckPackage(package));
}

// Unpack's file names for N entries all named alike: the "~k" search must stay linear.
void UniqueNamesOfOneName(benchmark::State& state) {
    const std::vector<std::string> wanted(static_cast<std::size_t>(state.range(0)), "skin.ini");
    for (auto _ : state) benchmark::DoNotOptimize(skn::UniqueFileNames(wanted, {}));
}

}  // namespace

BENCHMARK(UniqueNamesOfOneName)->Arg(16000)->Arg(64000)->Unit(benchmark::kMillisecond);
BENCHMARK(CheckCraftedMegabyte)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(CheckLargeSkin)->Unit(benchmark::kMillisecond);
BENCHMARK(CheckLargestTgf)->Unit(benchmark::kMillisecond);
