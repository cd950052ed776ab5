#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/Status.h"

namespace skn {

// An 8-bit colour with its opacity: 0 transparent ... 255 opaque. The colour is not
// premultiplied, so a transparent pixel may still carry one.
struct Rgba {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    std::uint8_t alpha = 0;

    friend bool operator==(const Rgba&, const Rgba&) = default;
};

// A picture of width x height RGBA pixels, row-major from the top left. Either side may be
// 0, and then it holds no pixels.
class Image {
  public:
    Image() = default;
    // Every pixel `fill`. Negative sides count as 0. Throws std::bad_alloc when memory is
    // short; MakeImage reports that as a status instead.
    Image(int width, int height, Rgba fill = {});

    int width() const { return width_; }
    int height() const { return height_; }
    bool empty() const { return pixels_.empty(); }
    const std::vector<Rgba>& pixels() const { return pixels_; }
    std::vector<Rgba>& pixels() { return pixels_; }

    // The pixel at (x, y), which must lie inside the picture.
    Rgba Pixel(int x, int y) const { return pixels_[Index(x, y)]; }
    void SetPixel(int x, int y, Rgba colour) { pixels_[Index(x, y)] = colour; }
    // The first pixel of row y, which must lie inside the picture; width() pixels follow.
    Rgba* Row(int y) { return pixels_.data() + Index(0, y); }
    const Rgba* Row(int y) const { return pixels_.data() + Index(0, y); }

    friend bool operator==(const Image&, const Image&) = default;

  private:
    std::size_t Index(int x, int y) const {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
               static_cast<std::size_t>(x);
    }

    int width_ = 0;
    int height_ = 0;
    std::vector<Rgba> pixels_;
};

// An image of width x height pixels of `fill`. Fails with ErrorCode::BadPicture for a
// negative side and ErrorCode::OutOfMemory when the pixels cannot be had.
Result<Image> MakeImage(int width, int height, Rgba fill = {});

}  // namespace skn
