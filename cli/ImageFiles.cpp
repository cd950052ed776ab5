#include "cli/ImageFiles.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QString>

namespace skn::cli {

namespace {

Result<Image> FromQImage(const QImage& read) {
    const QImage image = read.convertToFormat(QImage::Format_ARGB32);
    if (image.isNull()) {
        return Status{ErrorCode::OutOfMemory, "there is not enough memory for the image"};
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

Result<Image> Read(QImageReader& reader) {
    QImage image;
    if (!reader.read(&image)) {
        return Status{ErrorCode::ReadFailed,
                      "cannot read the image: " + reader.errorString().toStdString()};
    }
    return FromQImage(image);
}

}  // namespace

bool ParseColour(const std::string& text, Rgb& colour) {
    if (text.size() != 6) return false;
    unsigned value = 0;
    for (const char c : text) {
        unsigned digit;
        if (c >= '0' && c <= '9') {
            digit = static_cast<unsigned>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            digit = static_cast<unsigned>(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            digit = static_cast<unsigned>(c - 'A' + 10);
        } else {
            return false;
        }
        value = value * 16 + digit;
    }
    colour = {static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 8),
              static_cast<std::uint8_t>(value)};
    return true;
}

Result<Image> ReadImageFile(const std::string& path) {
    QImageReader reader(QString::fromStdString(path));
    return Read(reader);
}

Result<ByteBuffer> ReadFileBytes(const std::string& path) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) {
        return Status{ErrorCode::OpenFailed, "cannot open the file",
                      file.errorString().toStdString()};
    }
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        return Status{ErrorCode::ReadFailed, "cannot read the file",
                      file.errorString().toStdString()};
    }
    return ByteBuffer(data.begin(), data.end());
}

Result<ByteBuffer> EncodePng(const Image& image, bool withAlpha) {
    if (image.empty()) {
        return Status{ErrorCode::BadPicture, "a picture of " + std::to_string(image.width()) +
                                                 " x " + std::to_string(image.height()) +
                                                 " pixels is empty; a PNG cannot hold it"};
    }
    QImage out(image.width(), image.height(),
               withAlpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (out.isNull()) {
        return Status{ErrorCode::OutOfMemory, "there is not enough memory for the PNG image"};
    }
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        const Rgba* row = image.Row(y);
        for (int x = 0; x < image.width(); ++x) {
            line[x] = qRgba(row[x].red, row[x].green, row[x].blue, withAlpha ? row[x].alpha : 255);
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(out)) {
        return Status{ErrorCode::WriteFailed,
                      "cannot make the PNG: " + writer.errorString().toStdString()};
    }
    return ByteBuffer(bytes.begin(), bytes.end());
}

Result<Image> DecodeImageBytes(const ByteBuffer& bytes) {
    QByteArray data(reinterpret_cast<const char*>(bytes.data()),
                    static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return Read(reader);
}

}  // namespace skn::cli
