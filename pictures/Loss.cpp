/*
 * Compares two images pixel by pixel and puts the outcome into words. MeasureLoss settles a size
 * mismatch first, then gathers the counts, the maxima and a sum of squares in one pass and turns
 * that sum into a PSNR at the end. DescribeLoss formats those figures without looking at the
 * images.
 */
#include "pictures/Loss.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/Translation.h"

namespace skn {

Loss MeasureLoss(const Image& source, const Image& result) {
    Loss loss;
    if (source.width() != result.width() || source.height() != result.height()) {
        loss.pixels = std::max(source.pixels().size(), result.pixels().size());
        loss.pixelsChanged = loss.pixels;
        loss.largestChannelError = 255;
        loss.largestOpacityError = 255;
        loss.psnr = 0;
        return loss;
    }
    loss.pixels = source.pixels().size();
    double squares = 0;
    std::size_t visible = 0;
    for (std::size_t i = 0; i < loss.pixels; ++i) {
        const Rgba a = source.pixels()[i];
        const Rgba b = result.pixels()[i];
        // Skipped pixels still count in loss.pixels but not in visible, so a large transparent
        // area does not dilute the mean error.
        if (a.alpha == 0 && b.alpha == 0) continue;
        ++visible;
        const int opacityError = std::abs(a.alpha - b.alpha);
        loss.largestOpacityError = std::max(loss.largestOpacityError, opacityError);
        bool changed = opacityError != 0;
        const int channelsA[3] = {a.red, a.green, a.blue};
        const int channelsB[3] = {b.red, b.green, b.blue};
        for (int c = 0; c < 3; ++c) {
            // A pixel transparent on one side has no colour to compare there; its difference still
            // shows in the opacity error and in the squares below.
            if (a.alpha != 0 && b.alpha != 0) {
                const int error = std::abs(channelsA[c] - channelsB[c]);
                loss.largestChannelError = std::max(loss.largestChannelError, error);
                changed = changed || error != 0;
            }
            const double d = (channelsA[c] * a.alpha - channelsB[c] * b.alpha) / 255.0;
            squares += d * d;
        }
        squares += static_cast<double>(opacityError) * opacityError;
        if (changed) ++loss.pixelsChanged;
    }
    // A changed pixel makes both visible and squares positive, so neither division is by zero. One
    // visible opaque pixel with a single channel off by 10 gives mse 100 / 4 = 25 and a PSNR of
    // about 34.15 dB.
    if (loss.pixelsChanged > 0) {
        const double mse = squares / (4.0 * static_cast<double>(visible));
        loss.psnr = 10.0 * std::log10(255.0 * 255.0 / mse);
    }
    return loss;
}

std::string DescribeLoss(const Loss& loss) {
    if (loss.exact()) return Translate("Loss", "exact");
    char psnr[32];
    std::snprintf(psnr, sizeof psnr, "%.2f", loss.psnr);
    return FillIn(
        Translate("Loss",
                  "%1 of %2 pixels changed, largest channel error %3, largest "
                  "opacity error %4, PSNR %5 dB"),
        {std::to_string(loss.pixelsChanged), std::to_string(loss.pixels),
         std::to_string(loss.largestChannelError), std::to_string(loss.largestOpacityError), psnr});
}

}  // namespace skn
