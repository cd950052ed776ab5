// The row-by-row view and its scaling, held to the whole view that the other readers use.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "pictures/PictureFormats.h"
#include "pictures/PictureViews.h"
#include "pictures/ScaledView.h"
#include "tests/support/RandomPictures.h"

namespace skn {
namespace {

// A TGF one pixel wide whose first run of 255 pixels spills down 254 rows, which then only set
// their opacity to 0, keeping the spilled colours.
ByteBuffer NarrowSpillTgf() {
    test::Tgf picture(1, 300);
    picture.Header(0, 255);
    // Every word is different, so a spilled colour that lands in the wrong row shows up in the
    // comparison.
    for (unsigned i = 0; i < 255; ++i) picture.Word(static_cast<std::uint16_t>(i & 0x7FFF));
    // The spill ends at row 254, so rows 255 to 299 are transparent without an inherited colour,
    // and one picture covers both kinds of row.
    for (int y = 1; y < 300; ++y) picture.Transparent(1);
    return picture.bytes();
}

// The bytes come from a function, so they are built when a test runs and not when the table is
// registered.
struct PictureCase {
    const char* label;
    PictureFormat format;
    std::function<ByteBuffer()> make;
};

void PrintTo(const PictureCase& c, std::ostream* os) { *os << c.label; }

class RowView : public testing::TestWithParam<PictureCase> {};

// The whole view serves as the reference: the visited rows are compared with it pixel by pixel,
// and the scaled pictures with means worked out from it by plain loops.
TEST_P(RowView, GivesTheViewsRowsAndItsBoxMeans) {
    const PictureFormatInfo& format = FormatInfo(GetParam().format);
    const ByteBuffer bytes = GetParam().make();
    const Result<Image> view = format.view(bytes);
    ASSERT_TRUE(view.ok()) << view.status().message();
    const Image& whole = view.value();

    int rows = 0;
    const Status visited = VisitViewRows(format, bytes, [&](int y, const Rgba* pixels) {
        // Comparing with a running count demands that rows arrive from the top, each once and
        // without gaps; the total checked afterwards catches rows missing at the end.
        EXPECT_EQ(y, rows++);
        for (int x = 0; x < whole.width(); ++x) {
            // A failed ASSERT inside the lambda leaves only the lambda, so the rest of that row is
            // skipped and the visit goes on.
            ASSERT_EQ(pixels[x], whole.Pixel(x, y)) << x << "," << y;
        }
    });
    EXPECT_TRUE(visited.ok());
    EXPECT_EQ(rows, whole.height());

    // Each target pixel is the opacity-weighted mean of the source pixels mapped onto it.
    for (const PictureSize target : {PictureSize{whole.width(), whole.height()}, PictureSize{1, 1},
                                     PictureSize{(whole.width() + 1) / 2, (whole.height() + 2) / 3},
                                     FitWithin({whole.width(), whole.height()}, 7)}) {
        // For a 37 x 23 picture the targets are 37 x 23, 1 x 1, 19 x 8 and 7 x 4: boxes of one
        // pixel, one box over everything, and boxes of unequal size.
        const Result<Image> scaled = ScaledView(format, bytes, target);
        ASSERT_TRUE(scaled.ok()) << scaled.status().message();
        ASSERT_EQ(scaled.value().width(), target.width);
        ASSERT_EQ(scaled.value().height(), target.height);
        for (int ty = 0; ty < target.height; ++ty) {
            for (int tx = 0; tx < target.width; ++tx) {
                std::uint64_t sum[4] = {}, count = 0;
                for (int y = 0; y < whole.height(); ++y) {
                    // A source row belongs to the target row given by rounding down. From 23 rows
                    // to 8, rows 0 to 2 go to row 0, since 2 * 8 / 23 is 0, and row 3 starts row
                    // 1; the last box gets only rows 21 and 22. As no target is larger than its
                    // source, every box holds at least one pixel and count is never 0.
                    if (static_cast<std::int64_t>(y) * target.height / whole.height() != ty)
                        continue;
                    for (int x = 0; x < whole.width(); ++x) {
                        if (static_cast<std::int64_t>(x) * target.width / whole.width() != tx)
                            continue;
                        const Rgba p = whole.Pixel(x, y);
                        // Weighting by opacity keeps the colour of transparent pixels out of the
                        // mean. An opaque red of 200 beside a fully transparent 0 gives red 200,
                        // not 100, with an opacity of 128.
                        sum[0] += std::uint64_t{p.red} * p.alpha;
                        sum[1] += std::uint64_t{p.green} * p.alpha;
                        sum[2] += std::uint64_t{p.blue} * p.alpha;
                        sum[3] += p.alpha;
                        ++count;
                    }
                }
                // Adding half the divisor rounds to the nearest value. A box without any opacity
                // has no weights to divide by, so its colour is 0.
                const auto mean = [&](std::uint64_t s) {
                    return sum[3] == 0 ? 0 : static_cast<int>((s + sum[3] / 2) / sum[3]);
                };
                const Rgba got = scaled.value().Pixel(tx, ty);
                // Opacity is a plain mean over all pixels of the box, so it is divided by their
                // count and not by the weights.
                EXPECT_EQ(got.alpha, (sum[3] + count / 2) / count) << tx << "," << ty;
                EXPECT_EQ(got.red, mean(sum[0])) << tx << "," << ty;
                EXPECT_EQ(got.green, mean(sum[1])) << tx << "," << ty;
                EXPECT_EQ(got.blue, mean(sum[2])) << tx << "," << ty;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, RowView,
    testing::Values(PictureCase{"RandomB15", PictureFormat::B15,
                                [] {
                                    // Seeding inside the function makes repeated calls return the
                                    // same bytes.
                                    std::mt19937 random(11);
                                    return test::RandomB15(random, 37, 23);
                                }},
                    PictureCase{"RandomTgf", PictureFormat::Tgf,
                                [] {
                                    std::mt19937 random(12);
                                    return test::RandomTgf(random, 37, 23);
                                }},
                    PictureCase{"WideSpillTgf", PictureFormat::Tgf, test::WideSpillTgf},
                    PictureCase{"NarrowSpillTgf", PictureFormat::Tgf, NarrowSpillTgf}),
    [](const auto& info) { return std::string(info.param.label); });

class RowViewFault : public testing::TestWithParam<PictureCase> {};

// Whatever the view refuses, the rows and the scaled view refuse in the same words.
TEST_P(RowViewFault, IsTheViewsFault) {
    const PictureFormatInfo& format = FormatInfo(GetParam().format);
    const ByteBuffer bytes = GetParam().make();
    const Result<Image> view = format.view(bytes);
    ASSERT_FALSE(view.ok());
    // The callback does nothing because only the final status matters; rows ahead of the fault may
    // already have been handed out.
    const Status visited = VisitViewRows(format, bytes, [](int, const Rgba*) {});
    EXPECT_EQ(visited.code(), view.status().code());
    EXPECT_EQ(visited.message(), view.status().message());
    // A target of 1 x 1 fits any picture with pixels, so the refusal has to come from the bytes
    // and not from the size asked for.
    const Result<Image> scaled = ScaledView(format, bytes, {1, 1});
    EXPECT_EQ(scaled.status().message(), view.status().message());
}

INSTANTIATE_TEST_SUITE_P(
    Table, RowViewFault,
    testing::Values(PictureCase{"CutB15", PictureFormat::B15,
                                [] {
                                    // Nine values fill the 3 x 3 picture, and dropping a single
                                    // byte is the smallest possible shortage.
                                    ByteBuffer b = test::B15(3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9});
                                    b.pop_back();
                                    return b;
                                }},
                    PictureCase{"B15OverTheLimits", PictureFormat::B15,
                                [] { return test::B15(16384, 16384, {}); }},
                    PictureCase{"CutTgf", PictureFormat::Tgf,
                                [] {
                                    std::mt19937 random(13);
                                    ByteBuffer b = test::RandomTgf(random, 20, 20);
                                    b.resize(b.size() / 2);
                                    return b;
                                }},
                    PictureCase{
                        "TgfComponentAboveAlpha", PictureFormat::Tgf,
                        [] {
                            return test::Tgf(2, 2).Run(0, {1, 2}).Run(30, {0x1F, 0}).bytes();
                        }}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(FitWithin, KeepsTheAspectAndNeverEnlarges) {
    // The longer side is brought to the limit and the other follows: 128 * 128 / 512 = 32. The
    // next line does the same for a picture taller than it is wide.
    EXPECT_EQ(FitWithin({512, 128}, 128).height, 32);
    EXPECT_EQ(FitWithin({10, 40}, 8).width, 2);
    // In proportion the height would be 0.1; it is held at 1 so that the result still has pixels.
    EXPECT_EQ(FitWithin({100, 1}, 10).height, 1);
    EXPECT_EQ(FitWithin({3, 2}, 128).width, 3);
    // 20 * 8 / 30 is 5.33, which becomes 5.
    EXPECT_EQ(FitWithin({30, 20}, 8).height, 5);
}

}  // namespace
}  // namespace skn
