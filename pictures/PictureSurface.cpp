/*
 * Provides slow row operations that any surface can inherit, and a memory-backed surface that
 * replaces them with block copies. SetSize must succeed before pixels can be stored, and Clear
 * should follow it, since reused memory still holds the earlier picture. From then on the pixel
 * vector holds exactly width times height colours, row after row. The single-pixel and row methods
 * clip against those sides, so positions outside never reach the vector.
 */
#include "pictures/PictureSurface.h"

#include <algorithm>
#include <new>
#include <stdexcept>
#include <string>

#include "core/Translation.h"
#include "pictures/PictureSize.h"

namespace skn {

namespace {

// The part of a row of `count` pixels from x that lies within 0 .. width - 1: its first
// column and its length, 0 when none does.
struct Span {
    int first = 0;
    std::size_t length = 0;
};

// Works in 64 bits so that x + count cannot overflow an int. With x = -2, count = 5 and width = 10
// the range is 0 to 3, giving first 0 and length 3.
Span Clip(int x, std::size_t count, int width) {
    const std::int64_t start = std::max<std::int64_t>(x, 0);
    const std::int64_t end = std::min<std::int64_t>(
        static_cast<std::int64_t>(x) + static_cast<std::int64_t>(count), width);
    if (end <= start) return {};
    return {static_cast<int>(start), static_cast<std::size_t>(end - start)};
}

}  // namespace

void PictureSurface::SetRow(int x, int y, std::span<const Rgb> colours) {
    for (std::size_t i = 0; i < colours.size(); ++i) {
        // The sum is made in 64 bits because x + i could pass the largest int.
        SetPixel(static_cast<int>(x + static_cast<std::int64_t>(i)), y, colours[i]);
    }
}

void PictureSurface::ReadRow(int x, int y, std::span<Rgb> colours) const {
    for (std::size_t i = 0; i < colours.size(); ++i) {
        colours[i] = ReadPixel(static_cast<int>(x + static_cast<std::int64_t>(i)), y);
    }
}

PixelBuffer::PixelBuffer(Rgb background, std::size_t pixelLimit)
    : background_(background), pixelLimit_(pixelLimit) {}

Status PixelBuffer::SetSize(int width, int height) {
    // Zero sides come first, so that after any failure below writes are ignored and reads give the
    // background.
    width_ = 0;
    height_ = 0;
    // clear() alone would keep the capacity, so shrink_to_fit() asks for the memory to be given
    // back.
    auto release = [this] {
        pixels_.clear();
        pixels_.shrink_to_fit();
    };
    if (width < 0 || height < 0) {
        release();
        return {ErrorCode::BadPicture,
                FillIn(Translate("Pictures", "the picture size %1 is negative"),
                       {SizeText({width, height})})};
    }
    // Both sides are widened before multiplying, as an int product could overflow: 65536 x 65536
    // is already 2^32.
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    if (count > pixelLimit_) {
        release();
        return {ErrorCode::OutOfMemory,
                FillIn(Translate("Pictures",
                                 "a picture of %1 pixels is larger than this surface can hold"),
                       {SizeText({width, height})})};
    }
    // Memory far larger than the picture goes back rather than staying pinned, and memory
    // too small is not copied into the larger one.
    if (count > pixels_.capacity() || pixels_.capacity() / 2 > count) release();
    try {
        // Elements that were already there keep their old colours; only added ones start as black.
        pixels_.resize(count);
    } catch (const std::bad_alloc&) {
        release();
        return {
            ErrorCode::OutOfMemory,
            FillIn(Translate("Pictures", "there is not enough memory for a picture of %1 pixels"),
                   {SizeText({width, height})})};
    } catch (const std::length_error&) {
        // resize throws length_error instead of bad_alloc when the count exceeds what a vector can
        // ever hold.
        release();
        return {
            ErrorCode::OutOfMemory,
            FillIn(Translate("Pictures", "there is not enough memory for a picture of %1 pixels"),
                   {SizeText({width, height})})};
    }
    width_ = width;
    height_ = height;
    return Status::Success();
}

void PixelBuffer::Clear() {
    // An empty surface has no first pixel to seed the copies from.
    if (pixels_.empty()) return;
    // Doubling copies run at memory speed; a plain fill writes three bytes at a time.
    pixels_[0] = background_;
    // The filled part is the source for the next copy, and min() stops the last one at the end: 10
    // pixels take copies of 1, 2, 4 and 3. Source and target never overlap.
    for (std::size_t filled = 1; filled < pixels_.size();) {
        const std::size_t more = std::min(filled, pixels_.size() - filled);
        std::copy_n(pixels_.begin(), more, pixels_.begin() + static_cast<std::ptrdiff_t>(filled));
        filled += more;
    }
}

void PixelBuffer::SetPixel(int x, int y, Rgb colour) {
    // The column needs its own check: x equal to width_ would otherwise land on the first pixel of
    // the next row.
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    pixels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
            static_cast<std::size_t>(x)] = colour;
}

Rgb PixelBuffer::ReadPixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return background_;
    return pixels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
                   static_cast<std::size_t>(x)];
}

void PixelBuffer::SetRow(int x, int y, std::span<const Rgb> colours) {
    if (y < 0 || y >= height_) return;
    const Span inside = Clip(x, colours.size(), width_);
    // Must precede the offset below, which would point outside the colours when nothing is
    // visible.
    if (inside.length == 0) return;
    // Skips the colours cut off at the left: for x = -2 the first visible column is 0, so copying
    // starts at colour 2.
    const auto from = colours.begin() + (static_cast<std::int64_t>(inside.first) - x);
    std::copy(from, from + static_cast<std::ptrdiff_t>(inside.length),
              pixels_.begin() + static_cast<std::ptrdiff_t>(
                                    static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
                                    static_cast<std::size_t>(inside.first)));
}

void PixelBuffer::ReadRow(int x, int y, std::span<Rgb> colours) const {
    const Span inside = y < 0 || y >= height_ ? Span{} : Clip(x, colours.size(), width_);
    // The background goes in first and the copy then overwrites the visible part. A row wholly
    // inside skips this fill.
    if (inside.length < colours.size()) std::fill(colours.begin(), colours.end(), background_);
    if (inside.length == 0) return;
    const auto from =
        pixels_.begin() +
        static_cast<std::ptrdiff_t>(static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
                                    static_cast<std::size_t>(inside.first));
    std::copy(from, from + static_cast<std::ptrdiff_t>(inside.length),
              colours.begin() + (static_cast<std::int64_t>(inside.first) - x));
}

}  // namespace skn
