#include "pictures/Tgf.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "core/Translation.h"
#include "pictures/B15.h"

namespace skn {

namespace {

struct TgfPixel {
    std::uint8_t Red = 0;
    std::uint8_t Green = 0;
    std::uint8_t Blue = 0;
    std::uint8_t Transparency = 0;
    bool HasColour = false;
};

// The longest run is 255 pixels, so a row's last run reaches at most 254 positions past the
// row's end; the records beyond that cannot be touched yet.
constexpr std::size_t kMaxSpill = 255;

// n / 256 rounded to the nearest whole number, half-way going to the even neighbour.
constexpr unsigned RoundHalfEven256(unsigned n) {
    // Up when the remainder is above 128, or 128 with an odd quotient; without branches,
    // which the random remainders of pixels would keep mispredicting.
    return (n + 127 + ((n >> 8) & 1u)) >> 8;
}

static_assert(sizeof(Rgb) == 3 && std::is_trivially_copyable_v<Rgb>);

// A colour as red | green << 8 | blue << 16, which Put and Get move as one word.
inline std::uint32_t Get(const Rgb* at) {
    if constexpr (std::endian::native == std::endian::little) {
        std::uint32_t word;
        std::memcpy(&word, reinterpret_cast<const std::uint8_t*>(at), 4);
        return word & 0xFFFFFFu;
    } else {
        return at->red | (at->green << 8) | (at->blue << 16);
    }
}

// Stores the colour at `at` in one go, writing over the red of the pixel after it, which the
// caller writes later or never draws; room for that pixel must exist.
inline void Put(Rgb* at, std::uint32_t colour) {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(reinterpret_cast<std::uint8_t*>(at), &colour, 4);
    } else {
        *at = {static_cast<std::uint8_t>(colour), static_cast<std::uint8_t>(colour >> 8),
               static_cast<std::uint8_t>(colour >> 16)};
    }
}

// The colour of an opaque run's word: each 5-bit component times 8.
inline std::uint32_t Opaque(std::uint32_t word) {
    return ((word & 0x1Fu) << 3) | ((word & 0x3E0u) << 6) | ((word & 0x7C00u) << 9);
}

Status Fault(int row, const std::string& what) {
    return {ErrorCode::BadPicture,
            FillIn(Translate("Pictures", "row %1: %2"), {std::to_string(row), what})};
}

constexpr std::uint8_t Expand(unsigned k, unsigned alpha) {
    // round(31k / a) in integers: (62k + a) / 2a rounds the one half-way case, 15.5, up.
    return static_cast<std::uint8_t>(8 * ((62 * k + alpha) / (2 * alpha)));
}

// Expand(k, alpha) for every alpha level 1..31 and component 0..alpha, at [alpha][k].
constexpr std::array<std::array<std::uint8_t, 32>, 32> kExpand = [] {
    std::array<std::array<std::uint8_t, 32>, 32> table{};
    for (unsigned alpha = 1; alpha < 32; ++alpha) {
        for (unsigned k = 0; k <= alpha; ++k) table[alpha][k] = Expand(k, alpha);
    }
    return table;
}();

// The colour's share of a blended channel, RoundHalfEven256((256 - t) x Expand(k, alpha)),
// for every code 1..30 (t its transparency, alpha 31 - code) and component k, at [code][k].
constexpr std::array<std::array<std::uint8_t, 32>, 31> kColourShare = [] {
    std::array<std::array<std::uint8_t, 32>, 31> table{};
    for (unsigned code = 1; code < 31; ++code) {
        const unsigned alpha = 31 - code;
        const unsigned own = 256 - (7 + 8 * code);
        for (unsigned k = 0; k <= alpha; ++k) {
            table[code][k] = static_cast<std::uint8_t>(RoundHalfEven256(own * Expand(k, alpha)));
        }
    }
    return table;
}();

// The background's share of a blended pixel for each channel of `under` (a colour word),
// in a colour word.
inline std::uint32_t BackgroundShare(unsigned transparency, std::uint32_t under) {
    return RoundHalfEven256(transparency * (under & 0xFFu)) |
           RoundHalfEven256(transparency * ((under >> 8) & 0xFFu)) << 8 |
           RoundHalfEven256(transparency * (under >> 16)) << 16;
}

// Blends the colour words of a run of code 1..30 into out[x] to out[end - 1], with the
// colour's share looked up and backgroundShare(x) giving the background's. No channel's sum
// exceeds 255, so the three add up as one word. False, with words at the faulty word, when a
// component is above alpha.
template <class BackgroundShareAt>
inline bool BlendRun(const std::uint8_t*& words, std::size_t& x, std::size_t end, unsigned alpha,
                     const std::array<std::uint8_t, 32>& share, Rgb* out,
                     BackgroundShareAt&& backgroundShare) {
    for (; x < end; ++x, words += 2) {
        const unsigned word = words[0] | (words[1] << 8);
        const unsigned red = word & 0x1Fu;
        const unsigned green = (word >> 5) & 0x1Fu;
        const unsigned blue = (word >> 10) & 0x1Fu;
        if (red > alpha || green > alpha || blue > alpha) return false;
        Put(out + x, backgroundShare(x) + (share[red] | (share[green] << 8) | (share[blue] << 16)));
    }
    return true;
}

// Sets `out` to a pixel of the colour whose background share is `transparency` (1..255) over
// `under`. Channels one by one: three-byte values passed whole stall the processor.
inline void Blend(unsigned transparency, unsigned red, unsigned green, unsigned blue,
                  const Rgb& under, Rgb& out) {
    const unsigned own = 256 - transparency;
    out.red = static_cast<std::uint8_t>(RoundHalfEven256(transparency * under.red) +
                                        RoundHalfEven256(own * red));
    out.green = static_cast<std::uint8_t>(RoundHalfEven256(transparency * under.green) +
                                          RoundHalfEven256(own * green));
    out.blue = static_cast<std::uint8_t>(RoundHalfEven256(transparency * under.blue) +
                                         RoundHalfEven256(own * blue));
}

struct RowSpan {
    std::size_t first;
    std::size_t end;
};

// What DrawTgf works in: the records of the window, which hold only empty records between
// drawings, and a row's buffers, whose contents then mean nothing.
struct DrawMemory {
    std::vector<TgfPixel> window;
    std::vector<Rgb> out;
    std::vector<Rgb> under;
    std::vector<RowSpan> spans;
    bool inUse = false;
};

// The thread's DrawMemory for one drawing, kept from picture to picture: making and clearing
// it for each picture costs more than drawing a small one, and it grows to a few hundred KiB
// at most, as a row holds at most kMaxDrawnSide pixels. A drawing started while another runs
// on the thread (from a surface's call) gets memory of its own.
class DrawMemoryLease {
  public:
    DrawMemoryLease() : memory_(Kept().inUse ? own_ : Kept()) { memory_.inUse = true; }
    ~DrawMemoryLease() {
        const std::size_t end = std::min(dirty_, memory_.window.size());
        std::fill(memory_.window.begin(), memory_.window.begin() + static_cast<std::ptrdiff_t>(end),
                  TgfPixel{});
        memory_.inUse = false;
    }
    DrawMemoryLease(const DrawMemoryLease&) = delete;
    DrawMemoryLease& operator=(const DrawMemoryLease&) = delete;

    DrawMemory& memory() { return memory_; }
    // Records other than empty ones lie only in [0, end) of the window; until told, anywhere.
    void RecordsBelow(std::size_t end) { dirty_ = end; }

  private:
    static DrawMemory& Kept() {
        thread_local DrawMemory kept;
        return kept;
    }
    DrawMemory own_;
    DrawMemory& memory_;
    std::size_t dirty_ = static_cast<std::size_t>(-1);
};

// The pixels of one row as its runs are decoded: their colours in `out`, and the spans of
// them that a colour reached, which are drawn once the whole row has been decoded, so that a
// fault leaves the row undrawn and the positions without colour keep what the surface shows.
class Row {
  public:
    Row(PictureSurface& surface, std::size_t width, DrawMemory& memory)
        : surface_(surface),
          width_(width),
          out_(memory.out),
          under_(memory.under),
          spans_(memory.spans) {}

    // Room for a row; false when memory is short.
    bool Reserve() {
        try {
            // One pixel more than the row: Put writes four bytes.
            if (out_.size() < width_ + 1) out_.resize(width_ + 1);
            if (under_.size() < width_ + 1) under_.resize(width_ + 1);
            spans_.reserve(width_ / 2 + 1);
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }

    void Start(int y) {
        y_ = y;
        spans_.clear();
        open_ = false;
    }

    // Column x gets a colour (written through out()) or keeps what the surface shows.
    void Colour(std::size_t x) {
        if (!open_) {
            start_ = x;
            open_ = true;
        }
    }
    void NoColour(std::size_t x) {
        if (open_) spans_.push_back({start_, x});
        open_ = false;
    }
    Rgb* out() { return out_.data(); }

    // What the surface shows in this row, read for columns x to end - 1 and indexed by
    // column. Each position is drawn once after the clear and this row is drawn only at its
    // end, so it is the background.
    const Rgb* Under(std::size_t x, std::size_t end) {
        surface_.ReadRow(static_cast<int>(x), y_, {under_.data() + x, end - x});
        return under_.data();
    }

    void Draw() {
        NoColour(width_);
        for (const RowSpan& span : spans_) {
            surface_.SetRow(static_cast<int>(span.first), y_,
                            {out_.data() + span.first, span.end - span.first});
        }
    }

  private:
    PictureSurface& surface_;
    std::size_t width_;
    std::vector<Rgb>& out_;
    std::vector<Rgb>& under_;
    std::vector<RowSpan>& spans_;
    int y_ = 0;
    bool open_ = false;
    std::size_t start_ = 0;
};

}  // namespace

std::uint8_t TgfTransparency(unsigned code) {
    if (code == 0) return 0;
    if (code >= 31) return 255;
    return static_cast<std::uint8_t>(7 + 8 * code);
}

std::uint8_t ExpandTgfComponent(unsigned k, unsigned alpha) { return Expand(k, alpha); }

const std::array<std::uint8_t, 32>& TgfComponentValues(unsigned alpha) { return kExpand[alpha]; }

std::uint8_t BlendTgfChannel(unsigned transparency, unsigned background, unsigned colour) {
    return static_cast<std::uint8_t>(RoundHalfEven256(transparency * background) +
                                     RoundHalfEven256((256 - transparency) * colour));
}

Status TgfRunHeaderFault(std::span<const std::uint8_t> bytes, std::size_t p, int row,
                         std::size_t first, std::size_t total) {
    const std::size_t size = bytes.size();
    if (size - p < 2) {
        return Fault(
            row, FillIn(Translate("Pictures", "the data ends at byte %1 in the middle of the row"),
                        {std::to_string(size)}));
    }
    const unsigned code = bytes[p];
    const unsigned count = bytes[p + 1];
    if (code > 31) {
        return Fault(row, FillIn(Translate("Pictures", "run at byte %1 has code %2, above 31"),
                                 {std::to_string(p), std::to_string(code)}));
    }
    return Fault(row,
                 FillIn(Translate("Pictures", "a run goes %1 pixels past the end of the picture"),
                        {std::to_string(first + count - total)}));
}

Status TgfDataEndFault(std::span<const std::uint8_t> bytes, std::size_t p, int row,
                       unsigned count) {
    return Fault(row, FillIn(Translate("Pictures",
                                       "a run of %1 pixels ends after the data, at byte %2 of %3"),
                             {std::to_string(count), std::to_string(p + 2 * std::size_t{count}),
                              std::to_string(bytes.size())}));
}

Status TgfComponentFault(int row, std::size_t at, unsigned alpha) {
    return Fault(
        row, FillIn(Translate(
                        "Pictures",
                        "the pixel word at byte %1 has a component above its run's alpha level %2"),
                    {std::to_string(at), std::to_string(alpha)}));
}

Result<PictureSize> CheckTgfSize(std::span<const std::uint8_t> bytes) {
    Result<PictureSize> read = ReadPictureSize(bytes);
    if (!read) return read;
    const PictureSize size = read.value();
    if (size.width == 0 || size.height == 0 || size.width > kMaxPictureSide ||
        size.height > kMaxPictureSide) {
        return Status{
            ErrorCode::BadPicture,
            FillIn(Translate("Pictures", "the picture size %1 is outside 1 to 32767 pixels a side"),
                   {SizeText(size)})};
    }
    if (Status fits = CheckDrawingSize(size); !fits) return fits;
    // Every run covers at most 255 pixels with at least its two header bytes, which bounds
    // the bytes a picture of this size needs before anything is allocated for it.
    const std::size_t rowMinimum = 2 * ((static_cast<std::size_t>(size.width) + 254) / 255);
    const std::size_t needed = 4 + rowMinimum * static_cast<std::size_t>(size.height);
    if (bytes.size() < needed) {
        return Status{
            ErrorCode::BadPicture,
            FillIn(
                Translate("Pictures", "a picture of %1 pixels needs at least %2 bytes but has %3"),
                {SizeText(size), std::to_string(needed), std::to_string(bytes.size())})};
    }
    return read;
}

Status DrawTgf(PictureSurface& surface, std::span<const std::uint8_t> bytes) {
    const Result<PictureSize> checked = CheckTgfSize(bytes);
    if (!checked) return checked.status();
    const PictureSize size = checked.value();
    if (Status sized = surface.SetSize(size.width, size.height); !sized) return sized;
    surface.Clear();

    // A row's pixels go straight to the row's colours; what a run spills past the end of
    // its row is kept as records, at w and on in the window, until the next row moves them
    // to the front. Only a transparent run reads them there: it keeps their colour and makes
    // them fully transparent; a colour run overwrites them.
    const std::size_t w = static_cast<std::size_t>(size.width);
    DrawMemoryLease lease;
    std::vector<TgfPixel>& window = lease.memory().window;
    Row row(surface, w, lease.memory());
    bool reserved = true;
    try {
        if (window.size() < w + kMaxSpill) window.resize(w + kMaxSpill);
    } catch (const std::bad_alloc&) {
        reserved = false;
    }
    if (!reserved || !row.Reserve()) {
        return {ErrorCode::OutOfMemory,
                FillIn(Translate("Pictures",
                                 "there is not enough memory to decode a picture of %1 pixels"),
                       {SizeText(size)})};
    }

    const std::optional<Rgb> clearColour = surface.ClearColour();
    const bool uniform = clearColour.has_value();
    const std::uint32_t cleared =
        uniform ? clearColour->red | clearColour->green << 8 | clearColour->blue << 16 : 0;
    Rgb* const out = row.out();
    // Records that earlier rows' runs spilled lie at [0, spilled) of the window when a row
    // starts; everything else is empty. Records lie in [0, reach) only.
    std::size_t spilled = 0;
    std::size_t reach = 0;
    const auto beginRow = [&](int y) {
        reach = spilled;
        row.Start(y);
    };
    const auto clearRun = [&](int, std::size_t x, unsigned count) {
        // Only records spilled from earlier rows have a colour to keep. The transparency a
        // run sets on spilled records is never read: the records' own row overwrites it with
        // a colour run or with 255 again.
        const std::size_t inRow = std::min<std::size_t>(x + count, w);
        for (; x < std::min(inRow, spilled); ++x) {
            const TgfPixel& record = window[x];
            if (!record.HasColour) {
                row.NoColour(x);
                continue;
            }
            row.Colour(x);
            Blend(255, record.Red, record.Green, record.Blue, row.Under(x, x + 1)[x], out[x]);
        }
        if (x < inRow) row.NoColour(x);
    };
    const auto colourRun = [&](int, std::size_t x, unsigned code, unsigned count,
                               const std::uint8_t* words) -> const std::uint8_t* {
        // The run's pixels in this row end at inRow; the rest spill into the next rows.
        const std::size_t inRow = std::min<std::size_t>(x + count, w);
        const std::size_t end = x + count;
        const unsigned alpha = 31 - code;
        const std::uint8_t transparency = TgfTransparency(code);
        const std::array<std::uint8_t, 32>& expand = kExpand[alpha];
        if (x < inRow) {
            row.Colour(x);
            if (code == 0) {
                // Opaque: 31k / 31 is k itself, and no 5-bit component exceeds 31.
                for (; x < inRow; ++x, words += 2) {
                    Put(out + x, Opaque(words[0] | (words[1] << 8)));
                }
            } else {
                // The background's share is worked out once for a surface of one colour, and
                // otherwise once for each new colour underneath (all one colour, mostly).
                const std::array<std::uint8_t, 32>& share = kColourShare[code];
                bool blended;
                if (uniform) {
                    const std::uint32_t backgroundShare = BackgroundShare(transparency, cleared);
                    blended = BlendRun(words, x, inRow, alpha, share, out,
                                       [=](std::size_t) { return backgroundShare; });
                } else {
                    const Rgb* under = row.Under(x, inRow);
                    std::uint32_t below = Get(under + x) ^ 1u;
                    std::uint32_t backgroundShare = 0;
                    blended = BlendRun(words, x, inRow, alpha, share, out, [&](std::size_t at) {
                        if (const std::uint32_t now = Get(under + at); now != below) {
                            below = now;
                            backgroundShare = BackgroundShare(transparency, now);
                        }
                        return backgroundShare;
                    });
                }
                if (!blended) return words;
            }
        }
        if (x < end) reach = std::max(reach, end);
        for (; x < end; ++x, words += 2) {
            const unsigned word = words[0] | (words[1] << 8);
            const unsigned red = word & 0x1Fu;
            const unsigned green = (word >> 5) & 0x1Fu;
            const unsigned blue = (word >> 10) & 0x1Fu;
            if (red > alpha || green > alpha || blue > alpha) return words;
            window[x] = {expand[red], expand[green], expand[blue], transparency, true};
        }
        return nullptr;
    };
    const auto endRow = [&](int, std::size_t) {
        row.Draw();
        // What lies past this row's end moves to the front.
        const auto first = window.begin();
        if (reach > w) {
            std::move(first + static_cast<std::ptrdiff_t>(w),
                      first + static_cast<std::ptrdiff_t>(reach), first);
            std::fill(first + static_cast<std::ptrdiff_t>(reach - w),
                      first + static_cast<std::ptrdiff_t>(reach), TgfPixel{});
            spilled = reach - w;
        } else {
            std::fill(first, first + static_cast<std::ptrdiff_t>(reach), TgfPixel{});
            spilled = 0;
        }
    };
    Status walked = WalkTgfRuns(bytes, size, size.height, beginRow, clearRun, colourRun, endRow);
    // Each row's end leaves records only where the next row takes them from; a fault leaves
    // them where runs reached.
    lease.RecordsBelow(walked ? spilled : std::max(spilled, reach));
    return walked;
}

}  // namespace skn

namespace skn {

Result<TgfLayoutInfo> InspectTgf(std::span<const std::uint8_t> bytes) {
    const Result<PictureSize> checked = CheckTgfSize(bytes);
    if (!checked) return checked.status();
    const PictureSize size = checked.value();
    TgfLayoutInfo info;
    info.width = size.width;
    info.height = size.height;
    const Status walked = WalkTgfRuns(
        bytes, size, size.height, [](int) {}, [](int, std::size_t, unsigned) {},
        [](int, std::size_t, unsigned code, unsigned count, const std::uint8_t* words) {
            return FindTgfComponentFault(words, count, 31 - code);
        },
        [&info](int y, std::size_t covered) {
            if (covered <= static_cast<std::size_t>(info.width)) return;
            if (info.overflowingRows == 0) {
                info.firstOverflowingRow = y;
                info.firstOverflowPixels = static_cast<int>(covered);
            }
            ++info.overflowingRows;
        });
    if (!walked) return walked;
    return info;
}

}  // namespace skn
