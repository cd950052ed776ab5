#include "pictures/PictureSurface.h"

#include <new>
#include <stdexcept>
#include <string>

namespace skn {

PixelBuffer::PixelBuffer(Rgb background, std::size_t pixelLimit)
    : background_(background), pixelLimit_(pixelLimit) {}

Status PixelBuffer::SetSize(int width, int height) {
    pixels_.clear();
    pixels_.shrink_to_fit();
    width_ = 0;
    height_ = 0;
    if (width < 0 || height < 0) {
        return {ErrorCode::BadPicture, "the picture size " + std::to_string(width) + " x " +
                                           std::to_string(height) + " is negative"};
    }
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    const std::string sizeText = std::to_string(width) + " x " + std::to_string(height);
    if (count > pixelLimit_) {
        return {ErrorCode::OutOfMemory,
                "a picture of " + sizeText + " pixels is larger than this surface can hold"};
    }
    try {
        pixels_.resize(count);
    } catch (const std::bad_alloc&) {
        return {ErrorCode::OutOfMemory,
                "there is not enough memory for a picture of " + sizeText + " pixels"};
    } catch (const std::length_error&) {
        return {ErrorCode::OutOfMemory,
                "there is not enough memory for a picture of " + sizeText + " pixels"};
    }
    width_ = width;
    height_ = height;
    return Status::Success();
}

void PixelBuffer::Clear() { pixels_.assign(pixels_.size(), background_); }

void PixelBuffer::SetPixel(int x, int y, Rgb colour) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    pixels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
            static_cast<std::size_t>(x)] = colour;
}

Rgb PixelBuffer::ReadPixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return background_;
    return pixels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
                   static_cast<std::size_t>(x)];
}

}  // namespace skn
