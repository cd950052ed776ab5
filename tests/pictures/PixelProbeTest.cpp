/*
 * Checks probes, which tell the stored word and run code of one pixel, against what the decoders
 * draw. An agreement case is drawn on a PixelBuffer, then ProbeTgf or ProbeB15 is asked about the
 * pixels in turn, and DrawnColour works out from the answer alone the colour that should stand
 * there. Hand-built pictures cover spills, empty runs and faults, random ones the mixtures.
 * Another group holds damaged bytes and positions outside the picture, which have to fail with
 * BadPicture and a message.
 */
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "pictures/B15.h"
#include "pictures/PixelProbe.h"
#include "pictures/Tgf.h"
#include "tests/support/PictureBytes.h"

namespace skn {
namespace {

using test::B15;
using test::Grey;
using test::Tgf;

constexpr Rgb kBackground{100, 150, 200};

std::uint16_t WithBit15(std::uint16_t word) { return static_cast<std::uint16_t>(word | 0x8000); }

// The colour a decoder draws for a probed pixel over the background, from the probe alone.
Rgb DrawnColour(const PixelProbe& probe, bool tgf, Rgb background) {
    if (!tgf) return B15Colour(*probe.word);
    // No word means that no colour run reached the pixel, so the decoder leaves the background
    // there.
    if (!probe.word) return background;
    // The word is scaled by the code of the run that stored it, which can differ from the code
    // covering the pixel when a surplus word lies under a later run. A word stored under code 4
    // has components up to 27, whatever covers it now.
    const unsigned alpha = 31 - static_cast<unsigned>(probe.wordCode);
    const unsigned word = *probe.word;
    const Rgb colour{ExpandTgfComponent(word & 0x1Fu, alpha),
                     ExpandTgfComponent((word >> 5) & 0x1Fu, alpha),
                     ExpandTgfComponent((word >> 10) & 0x1Fu, alpha)};
    // The covering run decides the blend. Under a transparent run a surplus word still counts for
    // 1/256: over red 100, a component of 248 gives 100 + 1 = 101, so returning the background
    // here would not match the decoder.
    const unsigned t = TgfTransparency(static_cast<unsigned>(probe.code));
    if (t == 0) return colour;
    return {BlendTgfChannel(t, background.red, colour.red),
            BlendTgfChannel(t, background.green, colour.green),
            BlendTgfChannel(t, background.blue, colour.blue)};
}

struct AgreementCase {
    std::string name;
    bool tgf;
    std::vector<std::uint8_t> bytes;
    int drawnRows;  // rows the decoder completes; -1 for all

    friend void PrintTo(const AgreementCase& c, std::ostream* os) { *os << c.name; }
};

// Probes every pixel and compares with what the decoder drew there.
void ExpectAgreement(const AgreementCase& c) {
    PixelBuffer surface(kBackground);
    const Status drawn = c.tgf ? DrawTgf(surface, c.bytes) : DrawB15(surface, c.bytes);
    // The decoder's outcome has to fit the case first: success where drawnRows is -1, a fault
    // otherwise.
    ASSERT_EQ(drawn.ok(), c.drawnRows < 0) << drawn.message();
    // An empty surface would let the loops below pass without comparing a pixel.
    ASSERT_GT(surface.width(), 0);
    for (int y = 0; y < surface.height(); ++y) {
        for (int x = 0; x < surface.width(); ++x) {
            const Result<PixelProbe> probe =
                c.tgf ? ProbeTgf(c.bytes, x, y) : ProbeB15(c.bytes, x, y);
            // A probe in a row the decoder did not complete must be refused, even where the
            // pixel's own word is readable; the rows above can still be probed.
            if (c.drawnRows >= 0 && y >= c.drawnRows) {
                ASSERT_EQ(probe.status().code(), ErrorCode::BadPicture) << x << ", " << y;
                continue;
            }
            ASSERT_TRUE(probe.ok()) << x << ", " << y << ": " << probe.status().message();
            ASSERT_EQ(DrawnColour(probe.value(), c.tgf, kBackground), surface.ReadPixel(x, y))
                << x << ", " << y;
        }
    }
}

class ProbeAgreement : public ::testing::TestWithParam<AgreementCase> {};

TEST_P(ProbeAgreement, MatchesTheDecodersPixels) { ExpectAgreement(GetParam()); }

std::vector<std::uint8_t> WidePicture() {
    // Row 0's last run spills 254 pixels into row 1, under its transparent runs.
    Tgf picture(300, 3);
    // 255 is the largest count a run can hold. The red, transparent and grey runs make 255 + 44 +
    // 255 = 554 pixels, 254 more than the row's 300.
    picture.Header(0, 255);
    for (int i = 0; i < 255; ++i) picture.Word(0x001F);
    picture.Transparent(44).Header(16, 255);
    // Code 16 allows components up to 31 - 16 = 15, hence the remainder by 16.
    for (int i = 0; i < 255; ++i) picture.Word(Grey(static_cast<unsigned>(i % 16)));
    picture.Transparent(255).Transparent(45).Transparent(255).Transparent(45);
    return picture.bytes();
}

// A row begins at x = 0 even where the row above spilled into it, so surplus words get overwritten
// or covered. The count-0 case has a run of code 200, accepted because it holds no pixels. Of the
// last three, code 40 spoils row 1 after one good row; code 30 allows components up to 1, so
// 0x0002 spoils the last row; and the third picture ends after two rows and an empty run.
INSTANTIATE_TEST_SUITE_P(
    Pictures, ProbeAgreement,
    ::testing::Values(
        AgreementCase{"B15", false, B15(3, 2, {0x001F, 0x03E0, 0x7C00, 0xFFFF, 0x8000, 0x2108}),
                      -1},
        AgreementCase{"B15TrailingBytes", false, B15(1, 1, {0x1234, 0, 0}), -1},
        AgreementCase{"TgfEveryKindOfRun", true,
                      Tgf(4, 2)
                          .Run(0, {0x001F})
                          .Transparent(1)
                          .Run(16, {Grey(15), WithBit15(Grey(3))})
                          .Run(30, {Grey(1), 0, Grey(1)})
                          .Run(1, {Grey(15)})
                          .bytes(),
                      -1},
        AgreementCase{"TgfCountZeroRuns", true,
                      Tgf(2, 1).Run(0, {}).Run(0, {0x001F}).Header(200, 0).Run(0, {0x03E0}).bytes(),
                      -1},
        AgreementCase{"TgfSurplusOverwritten", true,
                      Tgf(2, 2).Run(0, {0x001F, 0x001F, 0x03E0}).Run(0, {0x7C00, 0x7C00}).bytes(),
                      -1},
        AgreementCase{"TgfSurplusUnderTransparent", true,
                      Tgf(2, 2).Run(5, {0, 0, Grey(26)}).Transparent(1).Run(0, {0x001F}).bytes(),
                      -1},
        AgreementCase{"TgfSurplusOverSeveralRows", true,
                      Tgf(1, 4)
                          .Run(0, {0x001F, 0x03E0, 0x7C00, 0x7FFF})
                          .Transparent(1)
                          .Header(0, 0)
                          .Transparent(1)
                          .Transparent(1)
                          .Transparent(1)
                          .bytes(),
                      -1},
        AgreementCase{"TgfWideSurplus", true, WidePicture(), -1},
        AgreementCase{"TgfFaultInRowOne", true, Tgf(2, 3).Run(0, {1, 2}).Run(40, {0, 0}).bytes(),
                      1},
        AgreementCase{"TgfFaultInLastRow", true,
                      Tgf(1, 2).Run(0, {0x7FFF}).Run(30, {0x0002}).bytes(), 1},
        AgreementCase{"TgfDataEndsInRowTwo", true,
                      Tgf(1, 3).Run(0, {1}).Transparent(1).Header(0, 0).bytes(), 2}),
    [](const auto& info) { return info.param.name; });

// Well-formed pictures of random runs, spills, count-0 runs and bit-15 words.
std::vector<std::uint8_t> RandomTgf(std::mt19937& random) {
    const auto pick = [&random](unsigned low, unsigned high) {
        return std::uniform_int_distribution<unsigned>(low, high)(random);
    };
    const unsigned width = pick(1, 12);
    const unsigned height = pick(1, 5);
    const unsigned total = width * height;
    Tgf picture(width, height);
    for (unsigned y = 0; y < height; ++y) {
        unsigned x = 0;
        while (x < width) {
            const unsigned left = width - x;
            unsigned count = pick(0, 3) == 0 ? 0 : pick(1, left);
            // Now and then a run spills over the row's end, never past the picture's.
            if (count == left && pick(0, 2) == 0) {
                // The bound is what is left of the rows below. In a 4 x 3 picture at y = 1, x = 2,
                // left is 2 and 12 - 6 - 2 = 4 pixels, all of row 2, may be added.
                count += pick(0, std::min(254u, total - (y * width + x) - left));
            }
            const unsigned code = pick(0, 4) == 0 ? 31 : pick(0, 30);
            // An empty run may carry a code above 31; such a code on a run with pixels is refused,
            // as TgfCode32 shows.
            picture.Header(count == 0 && pick(0, 1) == 0 ? pick(32, 255) : code, count);
            if (code != 31 && count > 0) {
                const unsigned alpha = 31 - code;
                for (unsigned i = 0; i < count; ++i) {
                    // A component above alpha would make the picture faulty, so alpha bounds all
                    // three; bit 15 is free.
                    picture.Word(static_cast<std::uint16_t>(pick(0, alpha) | pick(0, alpha) << 5 |
                                                            pick(0, alpha) << 10 |
                                                            pick(0, 1) << 15));
                }
            }
            x += count;
        }
    }
    return picture.bytes();
}

TEST(ProbeAgreement, MatchesTheDecoderOnRandomPictures) {
    std::mt19937 random(20240611);
    for (int i = 0; i < 300; ++i) {
        const AgreementCase c{"random " + std::to_string(i), true, RandomTgf(random), -1};
        SCOPED_TRACE(c.name);
        ExpectAgreement(c);
        // A failed ASSERT leaves only ExpectAgreement, so the loop has to stop itself at the first
        // bad picture.
        if (HasFatalFailure()) return;
    }
}

TEST(ProbeTgf, TellsTheWordAndTheRunCode) {
    const std::vector<std::uint8_t> bytes =
        Tgf(3, 2).Run(0, {0x001F}).Transparent(1).Run(16, {WithBit15(Grey(15))}).bytes();
    const Result<PixelProbe> opaque = ProbeTgf(bytes, 0, 0);
    ASSERT_TRUE(opaque.ok());
    EXPECT_EQ(opaque.value().word, std::optional<std::uint16_t>(0x001F));
    EXPECT_EQ(opaque.value().code, 0);
    const Result<PixelProbe> clear = ProbeTgf(bytes, 1, 0);
    ASSERT_TRUE(clear.ok());
    EXPECT_TRUE(clear.value().transparent());
    EXPECT_EQ(clear.value().word, std::nullopt);
    const Result<PixelProbe> partly = ProbeTgf(bytes, 2, 0);
    ASSERT_TRUE(partly.ok());
    EXPECT_EQ(partly.value().word, std::optional<std::uint16_t>(WithBit15(Grey(15))));
    EXPECT_EQ(partly.value().code, 16);
    EXPECT_FALSE(partly.value().transparent());
}

// The third word of the run with code 4 spills to (0, 1), where a transparent run then covers it.
// The probe reports both: the covering run through transparent(), the stored word and its own code
// through word and wordCode.
TEST(ProbeTgf, KeepsASurplusWordUnderATransparentRun) {
    const std::vector<std::uint8_t> bytes =
        Tgf(2, 2).Run(4, {0, 0, Grey(2)}).Transparent(1).Run(0, {0x001F}).bytes();
    const Result<PixelProbe> probe = ProbeTgf(bytes, 0, 1);
    ASSERT_TRUE(probe.ok());
    EXPECT_TRUE(probe.value().transparent());
    EXPECT_EQ(probe.value().word, std::optional<std::uint16_t>(Grey(2)));
    EXPECT_EQ(probe.value().wordCode, 4);
}

TEST(ProbeB15, KeepsBit15OfTheStoredWord) {
    const std::vector<std::uint8_t> bytes = B15(2, 1, {0x7FFF, 0xFFFF});
    const Result<PixelProbe> probe = ProbeB15(bytes, 1, 0);
    ASSERT_TRUE(probe.ok());
    EXPECT_EQ(probe.value().word, std::optional<std::uint16_t>(0xFFFF));
    // B15 has no runs, so there is no code to report.
    EXPECT_EQ(probe.value().code, -1);
    EXPECT_FALSE(probe.value().transparent());
}

struct RefusedCase {
    std::string name;
    bool tgf;
    std::vector<std::uint8_t> bytes;
    int x = 0;
    int y = 0;

    friend void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }
};

class ProbeRefused : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(ProbeRefused, FailsWithAReasonAndReadsNothingPastTheBytes) {
    // An exact-size heap copy, so that a read past the end shows under AddressSanitizer.
    const RefusedCase& c = GetParam();
    const std::vector<std::uint8_t> bytes = c.bytes;
    const Result<PixelProbe> probe = c.tgf ? ProbeTgf(bytes, c.x, c.y) : ProbeB15(bytes, c.x, c.y);
    EXPECT_EQ(probe.status().code(), ErrorCode::BadPicture);
    EXPECT_FALSE(probe.status().message().empty());
}

std::vector<std::uint8_t> Truncated(std::vector<std::uint8_t> bytes, std::size_t size) {
    bytes.resize(size);
    return bytes;
}

// The cut sizes follow from the layout: a one-pixel B15 is 8 bytes and one word, so 9 splits the
// word; a one-pixel TGF run is 4 + 2 + 2 = 8, so 7 splits its word, and 9 splits a second run
// header. Several cases probe (0, 0) although its own word is fine: the whole row of a TGF must
// hold up, and a B15 must have all its words. In TgfComponentAboveAlphaLaterInTheRun the second
// pixel's blue is 16 where code 16 allows 15.
INSTANTIATE_TEST_SUITE_P(
    Entries, ProbeRefused,
    ::testing::Values(
        RefusedCase{"B15NoBytes", false, {}}, RefusedCase{"B15ThreeBytes", false, {1, 0, 1}},
        RefusedCase{"B15Width32768", false, B15(32768, 1, {0})},
        RefusedCase{"B15WordsMissing", false, B15(2, 2, {0, 0, 0}), 0, 0},
        RefusedCase{"B15WordCutInHalf", false, Truncated(B15(1, 1, {0x7FFF}), 9)},
        RefusedCase{"B15EmptyPicture", false, {0, 0, 5, 0}},
        RefusedCase{"B15LeftOfThePicture", false, B15(1, 1, {0}), -1, 0},
        RefusedCase{"B15RightOfThePicture", false, B15(1, 1, {0}), 1, 0},
        RefusedCase{"B15BelowThePicture", false, B15(1, 1, {0}), 0, 1},
        RefusedCase{"TgfNoBytes", true, {}}, RefusedCase{"TgfThreeBytes", true, {1, 0, 1}},
        RefusedCase{"TgfWidthZero", true, Tgf(0, 1).Run(0, {0}).bytes()},
        RefusedCase{"TgfHeight65535", true, Tgf(1, 65535).Run(0, {0}).bytes()},
        RefusedCase{"TgfTooShortForItsRows", true, Truncated(Tgf(300, 2).bytes(), 4)},
        RefusedCase{"TgfDataEndsInTheRow", true, Tgf(3, 1).Run(0, {0}).Header(0, 0).bytes()},
        RefusedCase{"TgfRunHeaderCutInHalf", true,
                    Truncated(Tgf(2, 1).Run(0, {0}).Header(0, 1).bytes(), 9)},
        RefusedCase{"TgfWordsEndAfterTheData", true, Tgf(2, 1).Header(0, 2).Word(0).bytes()},
        RefusedCase{"TgfWordCutInHalf", true, Truncated(Tgf(1, 1).Run(0, {0}).bytes(), 7)},
        RefusedCase{"TgfCode32", true, Tgf(1, 1).Run(32, {0}).bytes()},
        RefusedCase{"TgfComponentAboveAlpha", true, Tgf(1, 1).Run(30, {0x0002}).bytes()},
        RefusedCase{"TgfComponentAboveAlphaLaterInTheRun", true,
                    Tgf(2, 1).Run(16, {0, 16 << 10}).bytes()},
        RefusedCase{"TgfLastRowRunsPastTheEnd", true, Tgf(1, 1).Run(0, {0, 0}).bytes()},
        RefusedCase{"TgfTransparentRunPastTheEnd", true, Tgf(2, 1).Transparent(3).bytes()},
        RefusedCase{"TgfLeftOfThePicture", true, Tgf(1, 1).Run(0, {0}).bytes(), -1, 0},
        RefusedCase{"TgfBelowThePicture", true, Tgf(1, 1).Run(0, {0}).bytes(), 0, 1}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace skn
