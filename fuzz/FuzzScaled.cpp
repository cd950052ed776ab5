#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "pictures/B15.h"
#include "pictures/Encoders.h"
#include "pictures/PictureFormats.h"
#include "pictures/PictureSize.h"
#include "pictures/ScaledView.h"
#include "pictures/Tgf.h"

// Input: a selector byte (even: B15, odd: TGF), two bytes that pick the target's width and
// height, then the picture's bytes. The picture read row by row gives the view's rows, in
// order, and fails exactly where the view fails, with its status; the view of the bytes cut
// after MostPictureBytes is the view of them all; the picture scaled down to the target is
// the mean of each box of pixels, worked out here from the whole view; a target outside the
// picture is refused. Then FitWithin of the picture's size and a side from the selector keeps
// the aspect within rounding and fits. The three bytes also pick a channel, an opacity and a
// TGF alpha, for which the nearest B15 value, TGF code and TGF component are those that a search
// of every level finds, and a TGF blend is the sum of its two shares rounded half to even.

namespace {

using skn::fuzz::Require;

// The box mean of the view at `target`, the plain way: every source pixel adds into the target
// pixel that its column and row fall in (x * target / size), colours weighted by opacity.
std::vector<skn::Rgba> BoxMean(const skn::Image& view, skn::PictureSize target) {
    struct Sum {
        std::uint64_t red = 0, green = 0, blue = 0, alpha = 0, count = 0;
    };
    std::vector<Sum> sums(static_cast<std::size_t>(target.width) *
                          static_cast<std::size_t>(target.height));
    for (int y = 0; y < view.height(); ++y) {
        const std::int64_t ty = std::int64_t{y} * target.height / view.height();
        for (int x = 0; x < view.width(); ++x) {
            const std::int64_t tx = std::int64_t{x} * target.width / view.width();
            Sum& s = sums[static_cast<std::size_t>(ty * target.width + tx)];
            const skn::Rgba p = view.Pixel(x, y);
            s.red += std::uint64_t{p.red} * p.alpha;
            s.green += std::uint64_t{p.green} * p.alpha;
            s.blue += std::uint64_t{p.blue} * p.alpha;
            s.alpha += p.alpha;
            ++s.count;
        }
    }
    std::vector<skn::Rgba> mean(sums.size());
    for (std::size_t i = 0; i < sums.size(); ++i) {
        const Sum& s = sums[i];
        Require(s.count > 0);
        mean[i].alpha = static_cast<std::uint8_t>((s.alpha + s.count / 2) / s.count);
        if (s.alpha == 0) continue;
        mean[i].red = static_cast<std::uint8_t>((s.red + s.alpha / 2) / s.alpha);
        mean[i].green = static_cast<std::uint8_t>((s.green + s.alpha / 2) / s.alpha);
        mean[i].blue = static_cast<std::uint8_t>((s.blue + s.alpha / 2) / s.alpha);
    }
    return mean;
}

bool SameStatus(const skn::Status& a, const skn::Status& b) {
    return a.code() == b.code() && a.message() == b.message();
}

void CheckFit(skn::PictureSize size, int side) {
    const skn::PictureSize fit = skn::FitWithin(size, side);
    side = std::max(side, 1);
    if (size.width <= side && size.height <= side) {
        Require(fit.width == size.width && fit.height == size.height);
        return;
    }
    Require(fit.width >= 1 && fit.height >= 1 && fit.width <= side && fit.height <= side);
    const bool wide = size.width >= size.height;
    const std::int64_t longer = wide ? size.width : size.height;
    const std::int64_t shorter = wide ? size.height : size.width;
    Require((wide ? fit.width : fit.height) == side);
    const std::int64_t scaled = wide ? fit.height : fit.width;
    // The shorter side is rounded, so it is off by at most half a pixel, unless it had to
    // become 1.
    Require(scaled == 1 || std::llabs(scaled * longer - shorter * side) * 2 <= longer);
}

unsigned Distance(unsigned a, unsigned b) { return a > b ? a - b : b - a; }

// The nearest levels that encoding picks, against a search of every level by their
// definitions, and the blending of a partly transparent pixel by its definition.
void CheckLevels(unsigned channel, unsigned opacity, unsigned alpha) {
    unsigned best = 0;
    for (unsigned v = 1; v < 32; ++v) {
        if (Distance(skn::ExpandB15Channel(v), channel) <
            Distance(skn::ExpandB15Channel(best), channel)) {
            best = v;
        }
    }
    Require(skn::NearestB15Value(channel) == best);
    // Ties go to the more opaque code: the search runs from opaque up.
    best = 0;
    for (unsigned code = 1; code < 32; ++code) {
        if (Distance(skn::TgfOpacity(code), opacity) < Distance(skn::TgfOpacity(best), opacity)) {
            best = code;
        }
    }
    Require(skn::NearestTgfCode(opacity) == best);
    const auto expanded = [&](unsigned k) { return 8 * ((62 * k + alpha) / (2 * alpha)); };
    best = 0;
    for (unsigned k = 1; k <= alpha; ++k) {
        if (Distance(expanded(k), channel) < Distance(expanded(best), channel)) best = k;
    }
    Require(skn::NearestTgfComponent(channel, alpha) == best);
    // Each share rounded half to even.
    const auto share = [](unsigned x) {
        const unsigned q = x / 256, r = x % 256;
        return r > 128 || (r == 128 && (q & 1) != 0) ? q + 1 : q;
    };
    const unsigned t = opacity, background = alpha * 8;
    Require(skn::BlendTgfChannel(t, background, channel) ==
            share(t * background) + share((256 - t) * channel));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    const skn::PictureFormatInfo& format =
        skn::FormatInfo((data[0] & 1) != 0 ? skn::PictureFormat::Tgf : skn::PictureFormat::B15);
    CheckLevels(data[1], data[2], 1 + data[0] % 31);
    const std::span<const std::uint8_t> bytes(data + 3, size - 3);
    if (!skn::fuzz::PictureWithinFuzzMemory(bytes)) return 0;

    const skn::Result<skn::Image> view = format.view(bytes);
    int next = 0;
    bool rowsMatch = true;
    const skn::Status rows = skn::VisitViewRows(format, bytes, [&](int y, const skn::Rgba* pixels) {
        rowsMatch = rowsMatch && y == next;
        ++next;
        if (view && y < view.value().height()) {
            const skn::Rgba* expected = view.value().Row(y);
            rowsMatch = rowsMatch && std::equal(pixels, pixels + view.value().width(), expected);
        }
    });
    Require(rowsMatch && rows.ok() == view.ok());
    if (!view) {
        Require(SameStatus(rows, view.status()));
    } else {
        Require(next == view.value().height());
    }

    const skn::Result<skn::PictureSize> header = skn::ReadPictureSize(bytes);
    if (!header) return 0;
    const skn::PictureSize whole = header.value();
    CheckFit(whole, data[0] >> 1);
    CheckFit({whole.height, whole.width}, (data[1] << 8 | data[2]) >> 2);

    const std::size_t most = skn::MostPictureBytes(format.format, whole);
    if (most < bytes.size()) {
        const skn::Result<skn::Image> cut = format.view(bytes.first(most));
        Require(cut.ok() == view.ok());
        if (view) Require(cut.value() == view.value());
    }

    // A byte of 255 asks for one pixel more than the picture has, 0 for none.
    const auto pick = [](std::uint8_t byte, int side) {
        if (byte == 0) return 0;
        if (byte == 255) return side + 1;
        return side <= 0 ? 1 : 1 + (byte - 1) % side;
    };
    const skn::PictureSize target{pick(data[1], whole.width), pick(data[2], whole.height)};
    const skn::Result<skn::Image> scaled = skn::ScaledView(format, bytes, target);
    const bool inside = target.width >= 1 && target.height >= 1 && target.width <= whole.width &&
                        target.height <= whole.height;
    if (!inside) {
        Require(scaled.status().code() == skn::ErrorCode::BadPicture);
        return 0;
    }
    Require(scaled.ok() == view.ok());
    if (!view) {
        Require(SameStatus(scaled.status(), view.status()));
        return 0;
    }
    const skn::Image& image = scaled.value();
    Require(image.width() == target.width && image.height() == target.height);
    Require(image.pixels() == BoxMean(view.value(), target));
    return 0;
}
