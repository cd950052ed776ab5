#include "pictures/ImageFileCodec.h"

#include "core/FileReading.h"
#include "core/PackageIo.h"
#include "core/Paths.h"
#include "core/Translation.h"

namespace skn {

Result<ByteBuffer> ImageFileCodec::EncodePng(const Image& image, bool withAlpha) const {
    return skn::EncodePng(image, withAlpha, PngEffort::Small);
}

Result<ByteBuffer> ImageFileCodec::EncodeFastPng(const Image& image, bool withAlpha) const {
    return skn::EncodePng(image, withAlpha, PngEffort::Fast);
}

Result<Image> ImageFileCodec::DecodeImage(const ByteBuffer& bytes) const {
    return DecodeImageAs(bytes, {});
}

Result<Image> ImageFileCodec::DecodeImageAs(std::span<const std::uint8_t> bytes,
                                            const std::string& formatHint) const {
    if (IsPngBytes(bytes)) return DecodePng(bytes);
    return DecodeOther(bytes, formatHint);
}

Status ImageFileCodec::WritePng(const std::string& path, const Image& image, bool withAlpha,
                                const AtomicWriteOptions& options) const {
    Result<ByteBuffer> png = EncodePng(image, withAlpha);
    if (!png) return png.status().Within(path);
    return WriteFileAtomically(path, png.value(), options);
}

Result<Image> ImageFileCodec::ReadImageFile(const std::string& path) const {
    // Read whole first: the file check refuses a FIFO or a device before anything waits on it,
    // and the memory budget bounds what a file may claim.
    Result<ByteBuffer> bytes = ReadRegularFile(path, DefaultMemoryBudget());
    if (!bytes) return bytes.status();
    const std::string name = FileNameOf(path);
    const std::size_t dot = name.rfind('.');
    return DecodeImageAs(bytes.value(),
                         dot == std::string::npos ? std::string() : name.substr(dot + 1));
}

Result<Image> ImageFileCodec::DecodeOther(std::span<const std::uint8_t>, const std::string&) const {
    // The words Qt's reader uses, so that a front end with and without it refuses alike.
    return Status{ErrorCode::ReadFailed,
                  FillIn(Translate("Pictures", "cannot read the image: %1"),
                         {Translate("Pictures", "Unsupported image format")})};
}

}  // namespace skn
