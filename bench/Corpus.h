#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/Package.h"

namespace skn::bench {

// One loose file of a skin: its name (ASCII) and its bytes.
struct CorpusFile {
    std::string name;
    ByteBuffer content;
};

// `count` skin-like files, the same for the same seed: INI texts (40 %), B15 pictures (25 %),
// TGF pictures (20 %) and other text (15 %), a few hundred bytes to a few KiB each, with
// unique names.
std::vector<CorpusFile> MakeCorpus(std::size_t count, unsigned seed = 1);

// A width x height ".B15" picture: a gradient with noise in its low bits.
ByteBuffer B15Picture(unsigned width, unsigned height, unsigned seed);

// A width x height ".TGF" picture of opaque, partly transparent and transparent runs.
ByteBuffer TgfPicture(unsigned width, unsigned height, unsigned seed);

// The package file bytes holding the files in order, packed as insertion packs them.
ByteBuffer BuildPackage(const std::vector<CorpusFile>& files);

}  // namespace skn::bench
