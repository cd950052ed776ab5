/*
 * Decodes loose pictures for Qt programs by way of PictureFileReader. The plugin maps a format key
 * to a PictureFormat, and create() passes that to a new handler bound to the caller's device. The
 * handler answers the size from a peek at the header, while read() drains the device in chunks and
 * copies the decoded rows into a QImage. Nothing but the device's position carries over from one
 * handler call to the next.
 */
#include "plugins/qt/PictureImagePlugin.h"

#include <QIODevice>
#include <QImage>
#include <QSize>
#include <QVariant>

#include <cstring>

#include "pictures/PictureFileReader.h"
#include "pictures/PictureSize.h"

namespace skn {

namespace {

// The pointers refer to static constants, so they outlive the call, and null can stand for an
// unknown key. Case is ignored: "TGF" gives kTgf.
const PictureFormat* FormatOfKey(const QByteArray& key) {
    static constexpr PictureFormat kB15 = PictureFormat::B15;
    static constexpr PictureFormat kTgf = PictureFormat::Tgf;
    const QByteArray lower = key.toLower();
    if (lower == "b15") return &kB15;
    if (lower == "tgf") return &kTgf;
    return nullptr;
}

}  // namespace

QImageIOPlugin::Capabilities PictureImagePlugin::capabilities(QIODevice* device,
                                                              const QByteArray& format) const {
    if (!FormatOfKey(format)) return {};
    if (device && !device->isReadable()) return {};
    return CanRead;
}

QImageIOHandler* PictureImagePlugin::create(QIODevice* device, const QByteArray& format) const {
    const PictureFormat* known = FormatOfKey(format);
    if (!known) return nullptr;
    auto* handler = new PictureImageHandler(*known);
    handler->setDevice(device);
    handler->setFormat(format.toLower());
    return handler;
}

bool PictureImageHandler::canRead() const { return device() && device()->isReadable(); }

bool PictureImageHandler::read(QImage* image) {
    if (!canRead()) return false;
    PictureFileReader reader(format_);
    char chunk[65536];
    for (;;) {
        const qint64 got = device()->read(chunk, sizeof chunk);
        if (got < 0) return false;
        if (got == 0) break;
        if (!reader.Add(
                {reinterpret_cast<const std::uint8_t*>(chunk), static_cast<std::size_t>(got)})) {
            return false;
        }
    }
    const Result<Image> picture = reader.Finish();
    if (!picture || picture.value().empty()) return false;
    const Image& pixels = picture.value();
    QImage out(pixels.width(), pixels.height(),
               FormatInfo(format_).hasAlpha ? QImage::Format_RGBA8888 : QImage::Format_RGBX8888);
    // QImage reports a failed allocation by being null, not by throwing; *image is still untouched
    // here.
    if (out.isNull()) return false;
    // Rgba is four bytes in the order that both formats keep in memory.
    static_assert(sizeof(Rgba) == 4);
    for (int y = 0; y < pixels.height(); ++y) {
        // scanLine() finds each row by QImage's own stride, so the copy does not assume that rows
        // lie back to back.
        std::memcpy(out.scanLine(y), pixels.Row(y), static_cast<std::size_t>(pixels.width()) * 4);
    }
    *image = std::move(out);
    return true;
}

QVariant PictureImageHandler::option(ImageOption option) const {
    if (option == ImageFormat) {
        return FormatInfo(format_).hasAlpha ? QImage::Format_RGBA8888 : QImage::Format_RGBX8888;
    }
    if (option != Size || !device()) return {};
    // peek() leaves the device's position alone, so a later read() still starts at the header.
    const QByteArray header = device()->peek(4);
    const Result<PictureSize> size =
        ReadPictureSize({reinterpret_cast<const std::uint8_t*>(header.constData()),
                         static_cast<std::size_t>(header.size())});
    if (!size || !CheckDrawingSize(size.value())) return {};
    return QSize(size.value().width, size.value().height);
}

bool PictureImageHandler::supportsOption(ImageOption option) const {
    return option == Size || option == ImageFormat;
}

}  // namespace skn
