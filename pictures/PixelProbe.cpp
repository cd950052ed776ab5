#include "pictures/PixelProbe.h"

#include <string>

#include "pictures/B15.h"
#include "pictures/Tgf.h"

namespace skn {

namespace {

std::string SizeText(int width, int height) {
    return std::to_string(width) + " x " + std::to_string(height);
}

Status Outside(int x, int y, int width, int height) {
    return {ErrorCode::BadPicture, "the position (" + std::to_string(x) + ", " + std::to_string(y) +
                                       ") lies outside the " + SizeText(width, height) +
                                       " picture"};
}

Status ShortHeader(std::size_t size) {
    return {ErrorCode::BadPicture, "the picture has " + std::to_string(size) +
                                       " bytes, fewer than the 4 of its size header"};
}

Status Fault(int row, const std::string& what) {
    return {ErrorCode::BadPicture, "row " + std::to_string(row) + ": " + what};
}

bool Inside(int x, int y, int width, int height) {
    return x >= 0 && y >= 0 && x < width && y < height;
}

}  // namespace

Result<PixelProbe> ProbeB15(std::span<const std::uint8_t> bytes, int x, int y) {
    if (bytes.size() < 4) return ShortHeader(bytes.size());
    const int width = bytes[0] | (bytes[1] << 8);
    const int height = bytes[2] | (bytes[3] << 8);
    if (width > kMaxPictureSide || height > kMaxPictureSide) {
        return Status{ErrorCode::BadPicture,
                      "the picture size " + SizeText(width, height) + " exceeds 32767 pixels"};
    }
    if (!Inside(x, y, width, height)) return Outside(x, y, width, height);
    const std::size_t needed =
        8 + 2 * static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    if (bytes.size() < needed) {
        return Status{ErrorCode::BadPicture, "a picture of " + SizeText(width, height) +
                                                 " pixels needs " + std::to_string(needed) +
                                                 " bytes but has " + std::to_string(bytes.size())};
    }
    const std::size_t p = 8 + 2 * (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                                   static_cast<std::size_t>(x));
    PixelProbe probe;
    probe.word = static_cast<std::uint16_t>(bytes[p] | (bytes[p + 1] << 8));
    return probe;
}

Result<PixelProbe> ProbeTgf(std::span<const std::uint8_t> bytes, int x, int y) {
    const std::size_t size = bytes.size();
    if (size < 4) return ShortHeader(size);
    const int width = bytes[0] | (bytes[1] << 8);
    const int height = bytes[2] | (bytes[3] << 8);
    if (width == 0 || height == 0 || width > kMaxPictureSide || height > kMaxPictureSide) {
        return Status{ErrorCode::BadPicture, "the picture size " + SizeText(width, height) +
                                                 " is outside 1 to 32767 pixels a side"};
    }
    if (!Inside(x, y, width, height)) return Outside(x, y, width, height);
    // DrawTgf refuses the whole picture when its rows cannot fit, before drawing any.
    const std::size_t w = static_cast<std::size_t>(width);
    const std::size_t rowMinimum = 2 * ((w + 254) / 255);
    const std::size_t needed = 4 + rowMinimum * static_cast<std::size_t>(height);
    if (size < needed) {
        return Status{ErrorCode::BadPicture,
                      "a picture of " + SizeText(width, height) + " pixels needs at least " +
                          std::to_string(needed) + " bytes but has " + std::to_string(size)};
    }

    // A run may spill past its row, so the pixel's last writer can lie in an earlier row;
    // no run of a later row reaches back. Every fault up to row y leaves the pixel undrawn.
    const std::size_t total = w * static_cast<std::size_t>(height);
    const std::size_t target = static_cast<std::size_t>(y) * w + static_cast<std::size_t>(x);
    PixelProbe probe;
    std::size_t p = 4;
    for (int row = 0; row <= y; ++row) {
        const std::size_t rowStart = static_cast<std::size_t>(row) * w;
        std::size_t column = 0;
        while (column < w) {
            TgfRunHeader run;
            if (!ReadTgfRunHeader(bytes, p, rowStart + column, total, run)) {
                return TgfRunHeaderFault(bytes, p, row, rowStart + column, total);
            }
            if (run.count == 0) continue;
            const unsigned code = run.code;
            const unsigned count = run.count;
            const std::size_t first = rowStart + column;
            const bool covers = target >= first && target < first + count;
            column += count;
            if (code == 31) {
                if (covers) probe.code = 31;
                continue;
            }
            if ((size - p) / 2 < count) {
                return Fault(row, "a run of " + std::to_string(count) +
                                      " pixels ends after the data, at byte " +
                                      std::to_string(p + 2 * count) + " of " +
                                      std::to_string(size));
            }
            const unsigned alpha = 31 - code;
            for (unsigned i = 0; i < count; ++i) {
                const std::size_t at = p + 2 * std::size_t{i};
                const unsigned word = bytes[at] | (bytes[at + 1] << 8);
                if ((word & 0x1Fu) > alpha || ((word >> 5) & 0x1Fu) > alpha ||
                    ((word >> 10) & 0x1Fu) > alpha) {
                    return Fault(row, "the pixel word at byte " + std::to_string(at) +
                                          " has a component above its run's alpha level " +
                                          std::to_string(alpha));
                }
                if (covers && first + i == target) probe.word = static_cast<std::uint16_t>(word);
            }
            if (covers) {
                probe.code = static_cast<int>(code);
                probe.wordCode = static_cast<int>(code);
            }
            p += 2 * std::size_t{count};
        }
    }
    return probe;
}

}  // namespace skn
