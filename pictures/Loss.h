#pragma once

#include <cstddef>
#include <limits>
#include <string>

#include "pictures/Image.h"

namespace skn {

// How far a conversion's result lies from its source.
struct Loss {
    std::size_t pixels = 0;
    // Pixels whose opacity differs, or whose colour differs while both are visible: the colour
    // of a pixel that is transparent in both does not count.
    std::size_t pixelsChanged = 0;
    // The largest difference of red, green or blue over the pixels visible in both.
    int largestChannelError = 0;
    // The largest difference of opacity over all pixels.
    int largestOpacityError = 0;
    // 10 log10(255^2 / MSE) in dB, the mean square error taken over the pixels visible in the
    // source or the result and over four channels: red, green and blue premultiplied by
    // opacity (c x opacity / 255), and opacity. Infinite when nothing changed.
    double psnr = std::numeric_limits<double>::infinity();

    bool exact() const { return pixelsChanged == 0; }
};

// The loss from source to result. Images of different sizes count every pixel of the larger
// as changed, with both largest errors 255 and PSNR 0.
Loss MeasureLoss(const Image& source, const Image& result);

// "exact", or "N of M pixels changed, largest channel error C, largest opacity error O,
// PSNR P dB" with P to two decimals.
std::string DescribeLoss(const Loss& loss);

}  // namespace skn
