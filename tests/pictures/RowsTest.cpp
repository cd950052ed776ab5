// The decoders draw a row at a time; these tests hold their pixels to a pixel-by-pixel
// reading of the formats, over random pictures, and to a surface that takes single pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "pictures/B15.h"
#include "pictures/PictureSurface.h"
#include "pictures/Tgf.h"
#include "tests/support/RandomPictures.h"

namespace skn {
namespace {

// No channel is a multiple of 8 or 3 above one, so a pixel left undrawn cannot pass for an opaque
// picture colour.
constexpr Rgb kBackground{201, 77, 140};

// A surface that knows only single pixels, so the decoders' rows reach it through the
// default SetRow and ReadRow.
class PixelByPixel final : public PictureSurface {
  public:
    explicit PixelByPixel(Rgb background) : background_(background) {}
    Status SetSize(int width, int height) override {
        width_ = width;
        height_ = height;
        // The pixels start black; the background appears with Clear, so a decoder has to call it
        // after SetSize.
        pixels_.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), {});
        return {};
    }
    void Clear() override { pixels_.assign(pixels_.size(), background_); }
    void SetPixel(int x, int y, Rgb colour) override {
        // Counted before the range check, so set() includes calls outside the surface.
        ++set_;
        if (x >= 0 && y >= 0 && x < width_ && y < height_) pixels_[Index(x, y)] = colour;
    }
    Rgb ReadPixel(int x, int y) const override {
        if (x < 0 || y < 0 || x >= width_ || y >= height_) return background_;
        return pixels_[Index(x, y)];
    }
    int width() const { return width_; }
    int height() const { return height_; }
    const std::vector<Rgb>& pixels() const { return pixels_; }
    // How many SetPixel calls reached the surface.
    std::size_t set() const { return set_; }

  private:
    std::size_t Index(int x, int y) const {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
               static_cast<std::size_t>(x);
    }
    Rgb background_;
    int width_ = 0;
    int height_ = 0;
    std::vector<Rgb> pixels_;
    std::size_t set_ = 0;
};

// B15 read the way the format describes it, one pixel after the other.
void ReferenceB15(PixelByPixel& surface, const std::vector<std::uint8_t>& bytes) {
    // Expects a complete picture, as nothing here checks the length; sizes and words are stored
    // low byte first.
    const int width = bytes[0] | (bytes[1] << 8);
    const int height = bytes[2] | (bytes[3] << 8);
    auto expand = [](unsigned v) -> std::uint8_t {
        // The ends are exact, the rest sits 3 above a multiple of 8: 1 gives 11, 30 gives 243, and
        // 31 gives 255 where 8 * 31 + 3 would be 251.
        return v == 0 ? 0 : v == 31 ? 255 : static_cast<std::uint8_t>(8 * v + 3);
    };
    surface.SetSize(width, height);
    surface.Clear();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Words begin at byte 8, row after row without padding: for width 3, pixel (1, 2) is
            // word 7, at byte 22.
            const std::size_t at = 8 + 2 * (static_cast<std::size_t>(y) * width + x);
            const unsigned word = bytes[at] + 256u * bytes[at + 1];
            surface.SetPixel(
                x, y, {expand(word & 31), expand((word >> 5) & 31), expand((word >> 10) & 31)});
        }
    }
}

// TGF read the way the format describes it: the whole picture decoded into records (runs
// going on into the next row), then drawn pixel by pixel, blending over what is read back.
void ReferenceTgf(PixelByPixel& surface, const std::vector<std::uint8_t>& bytes) {
    struct Record {
        int red = 0, green = 0, blue = 0, transparency = 0;
        bool hasColour = false;
    };
    const int width = bytes[0] | (bytes[1] << 8);
    const int height = bytes[2] | (bytes[3] << 8);
    surface.SetSize(width, height);
    surface.Clear();
    std::vector<Record> records(static_cast<std::size_t>(width) * height);
    std::size_t p = 4;
    for (int y = 0; y < height; ++y) {
        // x restarts at 0 for each row, so a row's own runs are laid over whatever the row above
        // spilled into it.
        int x = 0;
        while (x < width) {
            const int code = bytes[p];
            const int count = bytes[p + 1];
            p += 2;
            for (int i = 0; i < count; ++i, ++x) {
                // x may pass the width: with width 4, y = 0 and x = 5 the index is 5, pixel (1,
                // 1). A run must not go beyond the last row, or the index leaves records.
                Record& r = records[static_cast<std::size_t>(y) * width + x];
                // A transparent run has no words and leaves the colour and hasColour alone. A
                // spilled colour therefore stays and is later blended at transparency 255 / 256,
                // while a pixel without one stays undrawn.
                if (code == 31) {
                    r.transparency = 255;
                    continue;
                }
                const int alpha = 31 - code;
                const unsigned word = bytes[p] + 256u * bytes[p + 1];
                p += 2;
                // Half rounds up: 15 under alpha 30 gives 15.5, then 16, then 128. alpha is not 0
                // here, since code 31 has already moved on to the next pixel.
                auto expand = [alpha](unsigned k) {
                    return 8 * static_cast<int>(std::floor(31.0 * k / alpha + 0.5));
                };
                // Code 16 has alpha 15 and transparency 255 - 120 = 135. Code 0 is set apart, as
                // the formula would give it 7 rather than full opacity.
                r = {expand(word & 31), expand((word >> 5) & 31), expand((word >> 10) & 31),
                     code == 0 ? 0 : 255 - 8 * alpha, true};
            }
        }
    }
    // Drawing waits until all runs are read. Blending at once would mix a later run with the
    // surplus colour it replaces instead of with the background.
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Record& r = records[static_cast<std::size_t>(y) * width + x];
            if (!r.hasColour) continue;
            if (r.transparency == 0) {
                surface.SetPixel(
                    x, y,
                    {static_cast<std::uint8_t>(r.red), static_cast<std::uint8_t>(r.green),
                     static_cast<std::uint8_t>(r.blue)});
                continue;
            }
            const Rgb under = surface.ReadPixel(x, y);
            const double a = r.transparency / 256.0;
            // nearbyint rounds half-way cases to the even neighbour.
            auto blend = [a](int background, int colour) {
                // The two products are rounded apart, then added: transparency 135, background 201
                // and colour 248 give 106 + 117 = 223.
                return static_cast<std::uint8_t>(std::nearbyint(a * background) +
                                                 std::nearbyint((1 - a) * colour));
            };
            surface.SetPixel(
                x, y,
                {blend(under.red, r.red), blend(under.green, r.green), blend(under.blue, r.blue)});
        }
    }
}

void ExpectSamePixels(const PixelBuffer& rows, const PixelByPixel& single, int seed) {
    ASSERT_EQ(rows.width(), single.width()) << "seed " << seed;
    ASSERT_EQ(rows.height(), single.height()) << "seed " << seed;
    const std::vector<Rgb>& a = rows.pixels();
    const std::vector<Rgb>& b = single.pixels();
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] == b[i]) continue;
        ADD_FAILURE() << "seed " << seed << ": pixel (" << i % rows.width() << ", "
                      << i / rows.width() << ") is " << int(a[i].red) << "," << int(a[i].green)
                      << "," << int(a[i].blue) << " instead of " << int(b[i].red) << ","
                      << int(b[i].green) << "," << int(b[i].blue);
        return;
    }
}

TEST(RowWiseDrawing, B15GivesThePixelsOfTheFormatOverRandomPictures) {
    for (int seed = 0; seed < 300; ++seed) {
        // A generator per seed lets a failing picture be made again from the seed in the message
        // alone.
        std::mt19937 random(seed);
        const std::vector<std::uint8_t> bytes =
            test::RandomB15(random, random() % 70, random() % 40);
        PixelBuffer rows(kBackground);
        PixelByPixel reference(kBackground), single(kBackground);
        ReferenceB15(reference, bytes);
        ASSERT_TRUE(DrawB15(rows, bytes).ok()) << "seed " << seed;
        ASSERT_TRUE(DrawB15(single, bytes).ok()) << "seed " << seed;
        // The first comparison holds the decoder to the format; the second holds PixelBuffer's row
        // handling to the default SetRow and ReadRow.
        ExpectSamePixels(rows, reference, seed);
        ExpectSamePixels(rows, single, seed);
    }
}

TEST(RowWiseDrawing, TgfGivesThePixelsOfTheFormatOverRandomPictures) {
    for (int seed = 0; seed < 400; ++seed) {
        std::mt19937 random(seed);
        const std::vector<std::uint8_t> bytes =
            test::RandomSpillingTgf(random, 1 + random() % 90, 1 + random() % 30);
        PixelBuffer rows(kBackground);
        PixelByPixel reference(kBackground), single(kBackground);
        ReferenceTgf(reference, bytes);
        ASSERT_TRUE(DrawTgf(rows, bytes).ok()) << "seed " << seed;
        ASSERT_TRUE(DrawTgf(single, bytes).ok()) << "seed " << seed;
        ExpectSamePixels(rows, reference, seed);
        ExpectSamePixels(rows, single, seed);
    }
}

TEST(RowWiseDrawing, TgfLeavesThePixelsThatNoColourRunReachesUntouched) {
    // Row 0: a colour, a transparent run, a colour; row 1: transparent throughout.
    const std::vector<std::uint8_t> bytes =
        test::Tgf(4, 2).Run(0, {0x7FFF}).Transparent(2).Run(16, {0}).Transparent(4).bytes();
    PixelByPixel single(kBackground);
    ASSERT_TRUE(DrawTgf(single, bytes).ok());
    // Two of the eight pixels have a colour. Comparing colours could not show a mistake here, as
    // writing the background back over itself changes no pixel; the count does.
    EXPECT_EQ(single.set(), 2u);
}

TEST(RowWiseDrawing, DamagedPicturesDrawTheSameRowsOnEitherSurface) {
    for (int seed = 0; seed < 400; ++seed) {
        std::mt19937 random(seed);
        const bool tgf = seed % 2 == 1;
        std::vector<std::uint8_t> bytes =
            tgf ? test::RandomSpillingTgf(random, 1 + random() % 60, 1 + random() % 20)
                : test::RandomB15(random, random() % 60, random() % 20);
        // Some bytes changed at random and the end cut off at random.
        for (int k = random() % 4; k > 0; --k) bytes[4 + random() % (bytes.size() - 4)] = random();
        if (random() % 2) bytes.resize(4 + random() % (bytes.size() - 3));
        PixelBuffer rows(kBackground);
        PixelByPixel single(kBackground);
        const Status a = tgf ? DrawTgf(rows, bytes) : DrawB15(rows, bytes);
        const Status b = tgf ? DrawTgf(single, bytes) : DrawB15(single, bytes);
        EXPECT_EQ(a.code(), b.code()) << "seed " << seed;
        EXPECT_EQ(a.message(), b.message()) << "seed " << seed;
        // Runs after a fault too, so the rows drawn before it are compared as well.
        if (rows.width() == single.width()) ExpectSamePixels(rows, single, seed);
    }
}

TEST(PixelBuffer, RowsAreClippedToTheSurface) {
    PixelBuffer surface(kBackground);
    ASSERT_TRUE(surface.SetSize(3, 2).ok());
    surface.Clear();
    const Rgb a{1, 1, 1}, b{2, 2, 2}, c{3, 3, 3}, d{4, 4, 4};
    // Cut on the left, a falls away and b lands on x = 0; cut on the right, d stays at x = 2 of
    // row 1. The other three rows lie wholly outside and must change nothing.
    surface.SetRow(-1, 0, std::vector<Rgb>{a, b, c});
    surface.SetRow(2, 1, std::vector<Rgb>{d, a});
    surface.SetRow(0, 2, std::vector<Rgb>{a, a, a});
    surface.SetRow(-5, 1, std::vector<Rgb>{a, a});
    surface.SetRow(3, 0, std::vector<Rgb>{a});
    EXPECT_EQ(surface.pixels(), (std::vector<Rgb>{b, c, kBackground, kBackground, kBackground, d}));

    std::vector<Rgb> read(5);
    // The five colours cover x = -1 to 3: the two ends are outside, and (2, 0) still has the
    // background from Clear.
    surface.ReadRow(-1, 0, read);
    EXPECT_EQ(read, (std::vector<Rgb>{kBackground, b, c, kBackground, kBackground}));
    surface.ReadRow(0, -1, read);
    EXPECT_EQ(read, std::vector<Rgb>(5, kBackground));
}

TEST(PixelBuffer, KeepsItsPixelsFromOnePictureToTheNextOfAnySize) {
    PixelBuffer surface(kBackground);
    for (const auto& [width, height] : {std::pair{4, 4}, {4, 4}, {2, 3}, {9, 1}, {0, 5}, {4, 4}}) {
        ASSERT_TRUE(surface.SetSize(width, height).ok());
        surface.Clear();
        EXPECT_EQ(surface.pixels(),
                  std::vector<Rgb>(static_cast<std::size_t>(width * height), kBackground));
        // Dirties the last row, so that pixels kept from this picture would show in the next check
        // if Clear missed them.
        surface.SetRow(0, height - 1, std::vector<Rgb>(static_cast<std::size_t>(width), {5, 6, 7}));
    }
}

}  // namespace
}  // namespace skn
