#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "core/AtomicFile.h"
#include "core/Package.h"
#include "core/Status.h"
#include "pictures/Image.h"
#include "pictures/Png.h"

namespace skn {

// Image files: PNG through the PNG library here, and other formats (BMP, JPEG, GIF) through
// a front end's image library when it has one. Every call may run on several threads at once.
class ImageFileCodec {
  public:
    virtual ~ImageFileCodec() = default;

    // The image as PNG bytes, RGBA when withAlpha, else RGB, as Export as PNG writes it
    // (EncodePng at PngEffort::Small). Fails with a status that names no subject.
    virtual Result<ByteBuffer> EncodePng(const Image& image, bool withAlpha) const;
    // The same pixels as a PNG made fast, for files that are written often and read back by
    // this program (unpack's): EncodePng at PngEffort::Fast. Fails as EncodePng does.
    virtual Result<ByteBuffer> EncodeFastPng(const Image& image, bool withAlpha) const;
    // The bytes of an image file (PNG or another format the front end reads) as RGBA:
    // DecodeImageAs with no hint. Fails with a status that names no subject.
    virtual Result<Image> DecodeImage(const ByteBuffer& bytes) const;

    // A PNG by DecodePng, anything else by DecodeOther with the format hint (a suffix such as
    // "bmp", either case). Fails with a status that names no subject.
    Result<Image> DecodeImageAs(std::span<const std::uint8_t> bytes,
                                const std::string& formatHint) const;
    // EncodePng, then WriteFileAtomically to path with the options. Fails as either does, each
    // failure naming the path.
    Status WritePng(const std::string& path, const Image& image, bool withAlpha,
                    const AtomicWriteOptions& options = {}) const;
    // The image file at path as DecodeImageAs reads it, its suffix the hint. The file is read
    // whole first, by ReadRegularFile within DefaultMemoryBudget(): a folder, FIFO or device
    // is refused as ReadRegularFile refuses it, never waited on. Fails with those failures or
    // DecodeImageAs's, with no subject (the caller names the file).
    Result<Image> ReadImageFile(const std::string& path) const;

  protected:
    // Image bytes that are no PNG. This one reads no other format: it fails with ReadFailed
    // "cannot read the image: Unsupported image format", the words an image library uses.
    virtual Result<Image> DecodeOther(std::span<const std::uint8_t> bytes,
                                      const std::string& formatHint) const;
};

}  // namespace skn
