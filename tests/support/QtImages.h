#pragma once

#include <QImage>
#include <cstdint>

#include "pictures/Image.h"

namespace skn::test {

// Pixel by pixel and independent of the code under test, so that the tests compare the
// editor's and skntool's image conversions with a plain reading of the same pixels.
inline QImage ToQt(const Image& image) {
    QImage out(image.width(), image.height(), QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const Rgba p = image.Pixel(x, y);
            out.setPixel(x, y, qRgba(p.red, p.green, p.blue, p.alpha));
        }
    }
    return out;
}

inline Image FromQt(const QImage& read) {
    const QImage image = read.convertToFormat(QImage::Format_ARGB32);
    Image out(image.width(), image.height());
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            out.SetPixel(
                x, y,
                {static_cast<std::uint8_t>(qRed(p)), static_cast<std::uint8_t>(qGreen(p)),
                 static_cast<std::uint8_t>(qBlue(p)), static_cast<std::uint8_t>(qAlpha(p))});
        }
    }
    return out;
}

}  // namespace skn::test
