/*
 * Validates and draws B15 pictures, whose 15-bit pixel words begin at byte 8. DrawB15 has
 * CheckB15Size accept the bytes before it reads a word, so its pixel loop carries no bounds
 * checks, and it takes colours from a table computed at compile time. B15WordsAreCanonical stands
 * apart: it does its own length check and looks only at the top bit of each word.
 */
#include "pictures/B15.h"

#include <array>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "core/Translation.h"

namespace skn {

namespace {

// ExpandB15Channel for every 5-bit value.
constexpr std::array<std::uint8_t, 32> kChannel = [] {
    // Entry 0 stays 0 from the initialisation; 1 becomes 11, 30 becomes 243, and 31 is set apart
    // because the formula would give 251, short of full white.
    std::array<std::uint8_t, 32> table{};
    for (unsigned v = 1; v < 31; ++v) table[v] = static_cast<std::uint8_t>(8 * v + 3);
    table[31] = 255;
    return table;
}();

}  // namespace

// Agrees with kChannel for 0 to 31, and also accepts larger values, which give 255.
std::uint8_t ExpandB15Channel(unsigned value) {
    if (value == 0) return 0;
    if (value >= 31) return 255;
    return static_cast<std::uint8_t>(8 * value + 3);
}

Rgb B15Colour(std::uint16_t word) {
    return {kChannel[word & 0x1Fu], kChannel[(word >> 5) & 0x1Fu], kChannel[(word >> 10) & 0x1Fu]};
}

Result<PictureSize> CheckB15Size(std::span<const std::uint8_t> bytes) {
    Result<PictureSize> size = ReadPictureSize(bytes);
    if (!size) return size;
    const auto [width, height] = size.value();
    if (width > kMaxPictureSide || height > kMaxPictureSide) {
        return Status{ErrorCode::BadPicture,
                      FillIn(Translate("Pictures", "the picture size %1 exceeds 32767 pixels"),
                             {SizeText(size.value())})};
    }
    if (Status fits = CheckDrawingSize(size.value()); !fits) return fits;
    // An empty picture reads no pixel words, so it needs nothing past the first four bytes.
    if (width > 0 && height > 0) {
        // A 2 x 3 picture needs 8 + 2 * 6 = 20 bytes; surplus bytes are accepted.
        const std::size_t needed =
            8 + 2 * static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
        if (bytes.size() < needed) {
            return Status{
                ErrorCode::BadPicture,
                FillIn(Translate("Pictures", "a picture of %1 pixels needs %2 bytes but has %3"),
                       {SizeText(size.value()), std::to_string(needed),
                        std::to_string(bytes.size())})};
        }
    }
    return size;
}

bool B15WordsAreCanonical(std::span<const std::uint8_t> bytes) {
    const Result<PictureSize> size = ReadPictureSize(bytes);
    if (!size) return false;
    const std::size_t words = static_cast<std::size_t>(size.value().width) *
                              static_cast<std::size_t>(size.value().height);
    // The first test keeps the subtraction from wrapping below zero, and dividing the remainder
    // avoids doubling the word count before it is known to fit.
    if (bytes.size() < 8 || (bytes.size() - 8) / 2 < words) return false;
    const std::uint8_t* p = bytes.data() + 8;
    const std::uint8_t* const end = p + 2 * words;
    // Eight bytes at a time, which the compiler widens further; the bytes stay in their lanes,
    // so the high byte of each little-endian word is still at an odd one.
    std::uint64_t eight = 0;
    for (; end - p >= 8; p += 8) {
        std::uint64_t next;
        std::memcpy(&next, p, sizeof next);
        // OR keeps a bit that was set in any word, so one test at the end covers them all.
        eight |= next;
    }
    std::uint8_t lanes[8];
    std::memcpy(lanes, &eight, sizeof lanes);
    unsigned high = lanes[1] | lanes[3] | lanes[5] | lanes[7];
    // Up to three words remain after the eight-byte steps.
    for (; p < end; p += 2) high |= p[1];
    return (high & 0x80u) == 0;
}

Status DrawB15(PictureSurface& surface, std::span<const std::uint8_t> bytes) {
    const Result<PictureSize> size = CheckB15Size(bytes);
    if (!size) return size.status();
    const auto [width, height] = size.value();
    std::vector<Rgb> row;
    try {
        // Allocated before the surface is sized, so that running out of memory here leaves the
        // surface untouched.
        row.resize(static_cast<std::size_t>(width));
    } catch (const std::bad_alloc&) {
        return {ErrorCode::OutOfMemory,
                Translate("Pictures", "there is not enough memory to draw the picture")};
    }
    if (Status sized = surface.SetSize(width, height); !sized) return sized;
    surface.Clear();
    const std::uint8_t* words = bytes.data() + 8;
    for (int y = 0; y < height; ++y) {
        for (Rgb& pixel : row) {
            // The low byte comes first: bytes 1F 7C make 0x7C1F, which is red 31, green 0, blue
            // 31, drawn as (255, 0, 255).
            const unsigned word = words[0] | (words[1] << 8);
            words += 2;
            pixel = {kChannel[word & 0x1Fu], kChannel[(word >> 5) & 0x1Fu],
                     kChannel[(word >> 10) & 0x1Fu]};
        }
        surface.SetRow(0, y, row);
    }
    return Status::Success();
}

}  // namespace skn
