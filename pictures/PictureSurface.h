#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/Status.h"

namespace skn {

// A 24-bit RGB colour as the window toolkit takes it.
struct Rgb {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;

    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// What the picture decoders draw into. Coordinates are pixels, (0,0) top left.
class PictureSurface {
  public:
    virtual ~PictureSurface() = default;
    // Makes the surface width x height pixels; 0 in either makes it empty. The pixels hold
    // no set colour until Clear. Fails with ErrorCode::OutOfMemory (the surface is then empty)
    // when the pixels cannot be had, or ErrorCode::BadPicture for a negative size.
    virtual Status SetSize(int width, int height) = 0;
    // Fills the whole surface with its background colour.
    virtual void Clear() = 0;
    // Gives pixel (x, y) the colour; a position outside the surface is ignored.
    virtual void SetPixel(int x, int y, Rgb colour) = 0;
    // The colour now at (x, y); the background colour for a position outside the surface.
    virtual Rgb ReadPixel(int x, int y) const = 0;
    // Gives the pixels from (x, y) rightwards the colours in order, as SetPixel would one at a
    // time; those outside the surface are ignored. The decoders draw a row at a time with it.
    virtual void SetRow(int x, int y, std::span<const Rgb> colours);
    // Fills `colours` with the pixels from (x, y) rightwards, as ReadPixel gives them.
    virtual void ReadRow(int x, int y, std::span<Rgb> colours) const;
    // The one colour that Clear gives every pixel, or nothing when Clear draws a pattern; the
    // decoders then blend over it without reading the surface back. The default is nothing.
    virtual std::optional<Rgb> ClearColour() const { return std::nullopt; }
};

// A surface held in plain memory, for the command line, tests and fuzzing.
class PixelBuffer final : public PictureSurface {
  public:
    // Every picture side fits 32767 pixels, so the default limit never refuses a picture.
    static constexpr std::size_t kDefaultPixelLimit = std::size_t{32767} * 32767;

    // pixelLimit caps width x height; a larger SetSize fails as if memory were short.
    explicit PixelBuffer(Rgb background, std::size_t pixelLimit = kDefaultPixelLimit);

    // Keeps the memory of an earlier picture that it fits well enough, so drawing pictures of
    // one size again and again allocates once.
    Status SetSize(int width, int height) override;
    void Clear() override;
    void SetPixel(int x, int y, Rgb colour) override;
    Rgb ReadPixel(int x, int y) const override;
    void SetRow(int x, int y, std::span<const Rgb> colours) override;
    void ReadRow(int x, int y, std::span<Rgb> colours) const override;
    std::optional<Rgb> ClearColour() const override { return background_; }

    int width() const { return width_; }
    int height() const { return height_; }
    Rgb background() const { return background_; }
    // Row-major pixels, width() x height() of them.
    const std::vector<Rgb>& pixels() const { return pixels_; }

  private:
    Rgb background_;
    std::size_t pixelLimit_;
    int width_ = 0;
    int height_ = 0;
    std::vector<Rgb> pixels_;
};

}  // namespace skn
