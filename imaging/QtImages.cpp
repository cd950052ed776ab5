/*
 * Moves pictures between the program's RGBA images and QImage, and uses Qt to decode, recognise
 * and shrink them. Decoding wraps the bytes in a QBuffer, lets FormatOf settle the format, has
 * QImageReader fill a QImage and copies that out through FromQImage. ScaleToFit makes the round
 * trip: ToQImage, a smooth scale, then FromQImage. ReadImageFile and DecodeImageBytes enter
 * through the shared codec of ImageFiles, whose DecodeOther leads back here to DecodeByQt.
 */
#include "imaging/QtImages.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImageReader>
#include <QString>

#include "core/Paths.h"
#include "core/Translation.h"
#include "imaging/QtImageFileCodec.h"
#include "pictures/Png.h"

namespace skn {

QImage ToQImage(const Image& image, bool withAlpha) {
    if (image.empty()) return {};
    QImage out(image.width(), image.height(),
               withAlpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    // QImage reports a failed allocation by being null, and a null image has no scan lines to
    // write to.
    if (out.isNull()) return out;
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        const Rgba* row = image.Row(y);
        for (int x = 0; x < image.width(); ++x) {
            // Without alpha the colour is copied, not blended: a fully transparent pixel with red
            // 200 comes out as solid red 200.
            line[x] = qRgba(row[x].red, row[x].green, row[x].blue, withAlpha ? row[x].alpha : 255);
        }
    }
    return out;
}

Result<Image> FromQImage(const QImage& read) {
    // Brings palette, grey and premultiplied images to one layout with straight colours, which the
    // qRed to qAlpha reads below rely on.
    const QImage image = read.convertToFormat(QImage::Format_ARGB32);
    // Only a null result from a non-null source means that memory ran out; a null source goes on
    // to MakeImage as 0 x 0.
    if (image.isNull() && !read.isNull()) {
        return Status{ErrorCode::OutOfMemory,
                      Translate("Images", "there is not enough memory for the image")};
    }
    Result<Image> made = MakeImage(image.width(), image.height());
    if (!made) return made;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        Rgba* row = made.value().Row(y);
        for (int x = 0; x < image.width(); ++x) {
            row[x] = {static_cast<std::uint8_t>(qRed(line[x])),
                      static_cast<std::uint8_t>(qGreen(line[x])),
                      static_cast<std::uint8_t>(qBlue(line[x])),
                      static_cast<std::uint8_t>(qAlpha(line[x]))};
        }
    }
    return made;
}

namespace {

// The format a reader of the device takes: the hint when its handler reads the content (as a
// reader of a file tries the file's suffix first), else what the content says.
QByteArray FormatOf(QIODevice& device, const std::string& formatHint) {
    if (!formatHint.empty()) {
        // Qt lists its formats in lower case, so a suffix such as "PNG" has to be lowered before
        // the lookup.
        const QByteArray hint = QByteArray::fromStdString(formatHint).toLower();
        const bool readable = QImageReader::supportedImageFormats().contains(hint) &&
                              QImageReader(&device, hint).canRead();
        // Rewinds whatever the probe consumed, because the next reader starts at the device's
        // current position.
        device.seek(0);
        if (readable) return hint;
    }
    // An empty format makes QImageReader detect the format from the content.
    return {};
}

Result<Image> Read(QIODevice& device, const std::string& formatHint) {
    QImageReader reader(&device, FormatOf(device, formatHint));
    QImage image;
    if (!reader.read(&image)) {
        return Status{ErrorCode::ReadFailed,
                      FillIn(Translate("Images", "cannot read the image: %1"),
                             {reader.errorString().toStdString()})};
    }
    return FromQImage(image);
}

}  // namespace

Result<Image> ReadImageFile(const std::string& path) { return ImageFiles().ReadImageFile(path); }

Result<Image> DecodeImageBytes(const ByteBuffer& bytes, const std::string& formatHint) {
    return ImageFiles().DecodeImageAs(bytes, formatHint);
}

Result<Image> DecodeByQt(std::span<const std::uint8_t> bytes, const std::string& formatHint) {
    // fromRawData does not copy, so the caller's bytes must stay alive until Read returns; the
    // resulting image holds its own pixels.
    QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    return Read(buffer, formatHint);
}

bool IsImageFile(const std::string& path) {
    // Non-blocking and checked on the descriptor, so that nothing waits on a FIFO.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return false;
    }
    QFile file;
    // On success the QFile owns the descriptor and closes it on each later return.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    // peek leaves the position at the start, so the reader at the end still sees the whole file.
    const QByteArray start = file.peek(8);
    if (IsPngBytes({reinterpret_cast<const std::uint8_t*>(start.constData()),
                    static_cast<std::size_t>(start.size())})) {
        return true;
    }
    const std::string name = FileNameOf(path);
    const std::size_t dot = name.rfind('.');
    const std::string suffix = dot == std::string::npos ? std::string() : name.substr(dot + 1);
    return QImageReader(&file, FormatOf(file, suffix)).canRead();
}

Result<Image> ScaleToFit(const Image& image, int side) {
    side = std::max(side, 1);
    if (image.width() <= side && image.height() <= side) return image;
    // The longer side becomes `side`; the shorter one is rounded, never to nothing.
    const bool wide = image.width() >= image.height();
    const int longer = wide ? image.width() : image.height();
    const int shorter = wide ? image.height() : image.width();
    // Adding half the divisor rounds to nearest: 1000 x 333 into 100 gives (33300 + 500) / 1000 =
    // 33. For 1000 x 3 the quotient is 0, which max lifts to 1. The product is taken in 64 bits
    // because two ints can overflow it.
    const int scaled = std::max<int>(
        1, static_cast<int>((static_cast<std::int64_t>(shorter) * side + longer / 2) / longer));
    const int width = wide ? side : scaled;
    const int height = wide ? scaled : side;
    // Premultiplied, so that the colour of a transparent pixel does not bleed into its
    // neighbours.
    const QImage source =
        ToQImage(image, true).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (source.isNull()) {
        return Status{ErrorCode::OutOfMemory,
                      Translate("Images", "there is not enough memory for the image")};
    }
    const QImage small =
        source.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (small.isNull()) {
        return Status{ErrorCode::OutOfMemory,
                      Translate("Images", "there is not enough memory for the image")};
    }
    return FromQImage(small);
}

}  // namespace skn
