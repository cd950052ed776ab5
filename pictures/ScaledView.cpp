/*
 * Decodes B15 and TGF pictures row by row into RGBA and averages those rows into a smaller image,
 * without holding the whole decoded picture. ScaledView passes a callback to VisitViewRows, which
 * picks the row reader for the format; the reader calls back for rows from the top down. The
 * callback adds each row to one set of per-column sums and writes an output row when its last
 * source row is in, so it depends on getting the rows in order and without gaps. The size helpers
 * are plain arithmetic and touch no pixels.
 */
#include "pictures/ScaledView.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <vector>

#include "core/Translation.h"
#include "pictures/B15.h"
#include "pictures/Tgf.h"

namespace skn {

namespace {

// Runs of count 0 take bytes and cover no pixel; a real file has few.
constexpr std::size_t kTgfSlack = std::size_t{1} << 20;

// The longest run reaches 254 positions past its row's end.
constexpr std::size_t kSpill = 255;

// The loops read 2 x width x height bytes after the header with no length check of their own, so
// CheckB15Size has to succeed first.
Status B15Rows(std::span<const std::uint8_t> bytes,
               const std::function<void(int, const Rgba*)>& row) {
    const Result<PictureSize> size = CheckB15Size(bytes);
    if (!size) return size.status();
    const auto [width, height] = size.value();
    std::uint8_t expanded[32];
    for (unsigned v = 0; v < 32; ++v) expanded[v] = ExpandB15Channel(v);
    std::vector<Rgba> pixels(static_cast<std::size_t>(width));
    const std::uint8_t* word = bytes.data() + 8;
    for (int y = 0; y < height; ++y) {
        for (Rgba& pixel : pixels) {
            // The word is little-endian with red in the lowest five bits, and bit 15 is ignored:
            // bytes 1F 7C give 0x7C1F, so red 31, green 0, blue 31.
            const unsigned w = word[0] | (word[1] << 8);
            pixel = {expanded[w & 0x1Fu], expanded[(w >> 5) & 0x1Fu], expanded[(w >> 10) & 0x1Fu],
                     255};
            word += 2;
        }
        row(y, pixels.data());
    }
    return Status::Success();
}

// TgfView's reading, row by row: the window holds the current row and the positions after it
// that a run may already have reached.
Status TgfRows(std::span<const std::uint8_t> bytes,
               const std::function<void(int, const Rgba*)>& row) {
    const Result<PictureSize> size = CheckTgfSize(bytes);
    if (!size) return size.status();
    const std::size_t w = static_cast<std::size_t>(size.value().width);
    std::vector<Rgba> window(w + kSpill);
    return WalkTgfRuns(
        bytes, size.value(), size.value().height,
        [&](int y) {
            // The window is freshly made for row 0, so there is nothing to carry over.
            if (y == 0) return;
            // What the last row's runs spilled becomes the start of this one.
            std::memmove(window.data(), window.data() + w, kSpill * sizeof(Rgba));
            // Resets the last w positions, which no earlier run has reached. With w = 100,
            // positions 100 to 354 have just moved to 0 to 254, and 255 to 354 are emptied here.
            // The two ranges of that move overlap when w is below 255, hence memmove.
            std::fill(window.begin() + kSpill, window.end(), Rgba{});
        },
        [&](int, std::size_t x, unsigned count) {
            // Only the opacity changes: a colour spilled here by an earlier row's run stays stored
            // under it.
            for (unsigned i = 0; i < count; ++i) window[x + i].alpha = 0;
        },
        [&](int, std::size_t x, unsigned code, unsigned count,
            const std::uint8_t* words) -> const std::uint8_t* {
            return WriteTgfRunPixels(window.data() + x, code, count, words);
        },
        [&](int y, std::size_t) { row(y, window.data()); });
}

}  // namespace

std::size_t MostPictureBytes(PictureFormat format, PictureSize size) {
    // Both sides are widened before multiplying, so the product is not formed in int; they must
    // not be negative.
    const std::size_t pixels =
        static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height);
    switch (format) {
        case PictureFormat::B15:
            return 8 + 2 * pixels;
        case PictureFormat::Tgf:
            // A one-pixel run takes two header bytes and one two-byte word, hence 4 a pixel: 256 x
            // 256 gives 4 + 262144 + 1048576 = 1310724.
            return 4 + 4 * pixels + kTgfSlack;
    }
    return 0;
}

PictureSize FitWithin(PictureSize size, int side) {
    side = std::max(side, 1);
    if (size.width <= side && size.height <= side) return size;
    const bool wide = size.width >= size.height;
    const int longer = wide ? size.width : size.height;
    const int shorter = wide ? size.height : size.width;
    // Adding half the divisor rounds to nearest: 1000 x 337 into 100 gives (33700 + 500) / 1000 =
    // 34. For 2000 x 3 the division gives 0, which max lifts to 1.
    const int scaled = std::max<int>(
        1, static_cast<int>((static_cast<std::int64_t>(shorter) * side + longer / 2) / longer));
    return wide ? PictureSize{side, scaled} : PictureSize{scaled, side};
}

Status VisitViewRows(const PictureFormatInfo& format, std::span<const std::uint8_t> bytes,
                     const std::function<void(int y, const Rgba* pixels)>& row) {
    // The try also covers the callback, so a bad_alloc thrown by `row` comes back as OutOfMemory
    // too.
    try {
        switch (format.format) {
            case PictureFormat::B15:
                return B15Rows(bytes, row);
            case PictureFormat::Tgf:
                return TgfRows(bytes, row);
        }
    } catch (const std::bad_alloc&) {
        return {ErrorCode::OutOfMemory,
                Translate("Pictures", "there is not enough memory for the picture")};
    }
    return Status::Success();
}

Result<Image> ScaledView(const PictureFormatInfo& format, std::span<const std::uint8_t> bytes,
                         PictureSize target) {
    const Result<PictureSize> header = ReadPictureSize(bytes);
    if (!header) return header.status();
    const PictureSize size = header.value();
    // Past this test both picture sides are at least 1, so the divisions by them below are
    // defined.
    if (target.width < 1 || target.height < 1 || target.width > size.width ||
        target.height > size.height) {
        return Status{ErrorCode::BadPicture,
                      FillIn(Translate("Pictures", "a picture of %1 cannot be scaled down to %2"),
                             {SizeText(size), SizeText(target)})};
    }
    Result<Image> made = MakeImage(target.width, target.height);
    if (!made) return made;
    Image& image = made.value();
    // Each output column and row takes the source columns and rows that map onto it, a box of
    // at least one pixel since the target is no larger.
    struct Sum {
        // 64 bits because an opaque white pixel adds 65025 to a colour sum, and 32 bits would
        // overflow after 66051 of them.
        std::uint64_t red = 0, green = 0, blue = 0, alpha = 0, count = 0;
    };
    std::vector<Sum> sums;
    std::vector<int> column;
    try {
        sums.resize(static_cast<std::size_t>(target.width));
        column.resize(static_cast<std::size_t>(size.width));
    } catch (const std::bad_alloc&) {
        return Status{ErrorCode::OutOfMemory,
                      Translate("Pictures", "there is not enough memory for the picture")};
    }
    for (int x = 0; x < size.width; ++x) {
        // Scaling 10 columns to 4 maps them to 0 0 0 1 1 2 2 2 3 3, so boxes differ in width by at
        // most one.
        column[static_cast<std::size_t>(x)] =
            static_cast<int>(static_cast<std::int64_t>(x) * target.width / size.width);
    }
    const auto outputRow = [&](int y) {
        return static_cast<int>(static_cast<std::int64_t>(y) * target.height / size.height);
    };
    const Status walked = VisitViewRows(format, bytes, [&](int y, const Rgba* pixels) {
        for (int x = 0; x < size.width; ++x) {
            const Rgba p = pixels[x];
            Sum& s = sums[static_cast<std::size_t>(column[static_cast<std::size_t>(x)])];
            s.red += std::uint64_t{p.red} * p.alpha;
            s.green += std::uint64_t{p.green} * p.alpha;
            s.blue += std::uint64_t{p.blue} * p.alpha;
            s.alpha += p.alpha;
            ++s.count;
        }
        const int out = outputRow(y);
        // Waits until the next source row belongs to another output row; the last source row
        // always writes. With 10 rows to 4, writing happens after rows 2, 4, 7 and 9.
        if (y + 1 < size.height && outputRow(y + 1) == out) return;
        Rgba* row = image.Row(out);
        for (int x = 0; x < target.width; ++x) {
            Sum& s = sums[static_cast<std::size_t>(x)];
            Rgba& p = row[x];
            // Opacity is averaged over all pixels of the box, colour only by opacity: an opaque
            // red 255 beside a transparent pixel gives alpha (255 + 1) / 2 = 128 and red still
            // 255.
            p.alpha = static_cast<std::uint8_t>((s.alpha + s.count / 2) / s.count);
            // A box with no opacity has no weight to divide by and keeps the colour MakeImage gave
            // it.
            if (s.alpha != 0) {
                p.red = static_cast<std::uint8_t>((s.red + s.alpha / 2) / s.alpha);
                p.green = static_cast<std::uint8_t>((s.green + s.alpha / 2) / s.alpha);
                p.blue = static_cast<std::uint8_t>((s.blue + s.alpha / 2) / s.alpha);
            }
            // The sums serve the next output row too and must start from zero.
            s = {};
        }
    });
    // A fault midway drops the partly filled image.
    if (!walked) return walked;
    return made;
}

}  // namespace skn
