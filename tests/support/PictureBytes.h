#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace skn::test {

inline void PutWord(std::vector<std::uint8_t>& bytes, unsigned value) {
    bytes.push_back(static_cast<std::uint8_t>(value & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
}

// The 15-bit word with the same component in all three channels.
inline std::uint16_t Grey(unsigned component) {
    return static_cast<std::uint16_t>(component | (component << 5) | (component << 10));
}

// A ".B15" entry: size header, four filler bytes, then the words as given.
inline std::vector<std::uint8_t> B15(unsigned width, unsigned height,
                                     std::initializer_list<std::uint16_t> words) {
    std::vector<std::uint8_t> bytes;
    PutWord(bytes, width);
    PutWord(bytes, height);
    PutWord(bytes, 0xA5A5);
    PutWord(bytes, 0x5A5A);
    for (std::uint16_t word : words) PutWord(bytes, word);
    return bytes;
}

// A ".TGF" entry built run by run.
class Tgf {
  public:
    Tgf(unsigned width, unsigned height) {
        PutWord(bytes_, width);
        PutWord(bytes_, height);
    }
    // A colour run (code 0..30) or any code with its words; the count is the number of words.
    Tgf& Run(unsigned code, std::initializer_list<std::uint16_t> words) {
        bytes_.push_back(static_cast<std::uint8_t>(code));
        bytes_.push_back(static_cast<std::uint8_t>(words.size()));
        for (std::uint16_t word : words) PutWord(bytes_, word);
        return *this;
    }
    Tgf& Transparent(unsigned count) { return Header(31, count); }
    // A run header alone, with no words after it.
    Tgf& Header(unsigned code, unsigned count) {
        bytes_.push_back(static_cast<std::uint8_t>(code));
        bytes_.push_back(static_cast<std::uint8_t>(count));
        return *this;
    }
    Tgf& Word(std::uint16_t word) {
        PutWord(bytes_, word);
        return *this;
    }
    std::vector<std::uint8_t> bytes() const { return bytes_; }

  private:
    std::vector<std::uint8_t> bytes_;
};

// A 300 x 3 TGF whose row 0 ends in a run that starts at column 299 and spills 254 green
// pixels into row 1; row 1's transparent runs cover them and nothing reaches row 2.
inline std::vector<std::uint8_t> WideSpillTgf() {
    Tgf picture(300, 3);
    picture.Header(0, 255);
    for (int i = 0; i < 255; ++i) picture.Word(0x001F);
    picture.Transparent(44).Header(0, 255);
    for (int i = 0; i < 255; ++i) picture.Word(0x03E0);
    picture.Transparent(255).Transparent(45).Transparent(255).Transparent(45);
    return picture.bytes();
}

}  // namespace skn::test
