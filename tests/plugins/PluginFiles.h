#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "pictures/PictureFormats.h"
#include "tests/support/RandomPictures.h"

namespace skn::test {

// A loose picture file that a toolkit test loads, named as a user would name it.
struct PluginCase {
    std::string name;
    std::string fileName;
    PictureFormat format;
    std::vector<std::uint8_t> bytes;
    // Whether the picture decodes: the toolkit must then give the project's pixels, and
    // otherwise fail.
    bool decodes = true;
};

// gtest names a row by its name instead of dumping its bytes.
inline void PrintTo(const PluginCase& row, std::ostream* out) { *out << row.name; }

inline std::vector<PluginCase> PluginCases() {
    std::mt19937 random(3232);
    return {
        {"B15Upper", "Pic.B15", PictureFormat::B15, RandomB15(random, 13, 7)},
        {"B15Lower", "pic.b15", PictureFormat::B15, RandomB15(random, 1, 1)},
        {"TgfUpper", "Pic.TGF", PictureFormat::Tgf, RandomTgf(random, 300, 5)},
        {"TgfMixed", "Pic.Tgf", PictureFormat::Tgf, RandomTgf(random, 6, 9)},
        {"B15Short", "short.B15", PictureFormat::B15, {4, 0, 4, 0, 0, 0, 0, 0, 1}, false},
        {"TgfBadCode", "bad.TGF", PictureFormat::Tgf, {1, 0, 1, 0, 40, 1, 0, 0}, false},
        {"B15BeyondLimits",
         "huge.B15",
         PictureFormat::B15,
         {0xFF, 0x7F, 0xFF, 0x7F, 0, 0, 0, 0},
         false},
        {"TgfBeyondLimits", "huge.TGF", PictureFormat::Tgf, {0x00, 0x40, 0x01, 0x40}, false},
    };
}

// A fresh folder under the system's temporary folder, removed with the object.
class ScratchFolder {
  public:
    explicit ScratchFolder(const std::string& stem) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / (stem + "-XXXXXX")).string();
        if (::mkdtemp(pattern.data())) path_ = pattern;
    }
    ~ScratchFolder() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

inline bool WriteBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

}  // namespace skn::test
