/*
 * Keeps a picture as a 32-bit image and paints it enlarged by a whole factor. A drawing starts
 * with SetSize, which allocates without filling, then Clear and the pixel or row writers; SetZoom
 * comes last, because a new size puts the widget back to 1:1. The writers schedule no repaint: the
 * one queued by SetSize, Clear or SetZoom runs once control returns to the event loop. Reads and
 * writes are clipped to the image, and background_ stands in for pixels outside it.
 */
#include "gui/PictureView.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/PackageIo.h"

namespace skn {

PictureView::PictureView(QWidget* parent)
    : QWidget(parent), background_(palette().color(QPalette::Button).rgb()) {
    setObjectName("picView");
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setGeometry(0, 0, 0, 0);
}

Status PictureView::SetSize(int width, int height) {
    // The old pixels stay, so a caller that does not overwrite them all must call Clear. The
    // widget also keeps its zoomed size.
    if (width > 0 && height > 0 && image_.width() == width && image_.height() == height) {
        update();
        return Status::Success();
    }
    // Released before the new image is allocated, so both need not fit in memory at once, and a
    // failure leaves an empty surface.
    image_ = QImage();
    setGeometry(0, 0, 0, 0);
    if (width < 0 || height < 0) {
        return {ErrorCode::BadPicture,
                tr("the picture size %1 x %2 is negative").arg(width).arg(height).toStdString()};
    }
    if (width > 0 && height > 0) {
        // Overcommitted memory would let a huge image allocate and then kill the editor
        // while it is filled, so the loader's budget caps the picture too.
        const std::uint64_t bytes = std::uint64_t{4} * static_cast<std::uint64_t>(width) *
                                    static_cast<std::uint64_t>(height);
        // The product above cannot overflow: even two sides of 2147483647 stay below 2^64. Over
        // budget, image stays null and leaves the same way as a failed allocation.
        QImage image;
        if (bytes <= DefaultMemoryBudget()) image = QImage(width, height, QImage::Format_RGB32);
        if (image.isNull()) {
            return {ErrorCode::OutOfMemory,
                    tr("there is not enough memory for a picture of %1 x %2 pixels")
                        .arg(width)
                        .arg(height)
                        .toStdString()};
        }
        image_ = std::move(image);
        setGeometry(0, 0, width, height);
    }
    update();
    return Status::Success();
}

void PictureView::Clear() {
    if (checkerboard_) {
        FillCheckerboard();
    } else {
        image_.fill(background_);
    }
    update();
}

void PictureView::SetPixel(int x, int y, Rgb colour) {
    if (x < 0 || y < 0 || x >= image_.width() || y >= image_.height()) return;
    reinterpret_cast<QRgb*>(image_.scanLine(y))[x] = qRgb(colour.red, colour.green, colour.blue);
}

Rgb PictureView::ReadPixel(int x, int y) const {
    QRgb pixel = background_;
    if (x >= 0 && y >= 0 && x < image_.width() && y < image_.height()) {
        pixel = reinterpret_cast<const QRgb*>(image_.constScanLine(y))[x];
    }
    return {static_cast<std::uint8_t>(qRed(pixel)), static_cast<std::uint8_t>(qGreen(pixel)),
            static_cast<std::uint8_t>(qBlue(pixel))};
}

void PictureView::SetRow(int x, int y, std::span<const Rgb> colours) {
    if (y < 0 || y >= image_.height()) return;
    // Clipping in 64 bits keeps x plus the count from overflowing an int. With x = -3, ten colours
    // and width 5, start is 0 and end is 5, so colours 3 to 7 land in columns 0 to 4.
    const std::int64_t start = std::max<std::int64_t>(x, 0);
    const std::int64_t end =
        std::min<std::int64_t>(x + static_cast<std::int64_t>(colours.size()), image_.width());
    if (end <= start) return;
    QRgb* line = reinterpret_cast<QRgb*>(image_.scanLine(y)) + start;
    const Rgb* from = colours.data() + (start - x);
    for (std::int64_t i = 0; i < end - start; ++i) {
        line[i] = qRgb(from[i].red, from[i].green, from[i].blue);
    }
}

std::optional<Rgb> PictureView::ClearColour() const {
    if (checkerboard_) return std::nullopt;
    return Rgb{static_cast<std::uint8_t>(qRed(background_)),
               static_cast<std::uint8_t>(qGreen(background_)),
               static_cast<std::uint8_t>(qBlue(background_))};
}

void PictureView::ReadRow(int x, int y, std::span<Rgb> colours) const {
    const Rgb background{static_cast<std::uint8_t>(qRed(background_)),
                         static_cast<std::uint8_t>(qGreen(background_)),
                         static_cast<std::uint8_t>(qBlue(background_))};
    std::int64_t start = 0;
    std::int64_t end = 0;
    if (y >= 0 && y < image_.height()) {
        start = std::max<std::int64_t>(x, 0);
        end = std::min<std::int64_t>(x + static_cast<std::int64_t>(colours.size()), image_.width());
    }
    // The background is needed only when some positions lie outside. Reading four colours at x = 3
    // from width 5 fills all four, then columns 3 and 4 overwrite the first two.
    if (end <= start || end - start < static_cast<std::int64_t>(colours.size())) {
        std::fill(colours.begin(), colours.end(), background);
    }
    if (end <= start) return;
    const QRgb* line = reinterpret_cast<const QRgb*>(image_.constScanLine(y)) + start;
    Rgb* to = colours.data() + (start - x);
    for (std::int64_t i = 0; i < end - start; ++i) {
        to[i] = {static_cast<std::uint8_t>(qRed(line[i])),
                 static_cast<std::uint8_t>(qGreen(line[i])),
                 static_cast<std::uint8_t>(qBlue(line[i]))};
    }
}

void PictureView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    if (zoom_ == 1) {
        painter.drawImage(0, 0, image_);
        return;
    }
    // Only the exposed pixels are scaled, so a deep zoom costs what the window shows, and
    // without smooth transformation the painter repeats each pixel (nearest neighbour).
    const QRect exposed = event->rect();
    // QRect's right and bottom are inclusive, so partly exposed pixels are painted whole. At zoom
    // 4, exposed columns 5 to 10 need picture columns 1 and 2, painted over 4 to 11.
    const QRect source = QRect(QPoint(exposed.left() / zoom_, exposed.top() / zoom_),
                               QPoint(exposed.right() / zoom_, exposed.bottom() / zoom_))
                             .intersected(image_.rect());
    if (source.isEmpty()) return;
    painter.drawImage(QRect(source.topLeft() * zoom_, source.size() * zoom_), image_, source);
}

void PictureView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        window()->close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void PictureView::SetBackground(QRgb colour, bool checkerboard) {
    // Pixels already drawn stay until the next Clear, while ReadPixel and ClearColour answer with
    // the new values at once.
    background_ = colour;
    checkerboard_ = checkerboard;
}

void PictureView::SetZoom(int zoom) {
    zoom_ = std::max(zoom, 1);
    resize(image_.size() * zoom_);
    update();
}

void PictureView::mouseMoveEvent(QMouseEvent* event) {
    const QPointF at = event->position() / zoom_;
    // A cast would round towards zero: at zoom 4, x = -2 gives -0.5, which floor makes column -1,
    // outside the picture, and a cast column 0.
    const QPoint pixel(static_cast<int>(std::floor(at.x())), static_cast<int>(std::floor(at.y())));
    if (image_.rect().contains(pixel)) {
        emit PointerMoved(pixel);
    } else {
        emit PointerLeft();
    }
    QWidget::mouseMoveEvent(event);
}

void PictureView::leaveEvent(QEvent* event) {
    emit PointerLeft();
    QWidget::leaveEvent(event);
}

void PictureView::FillCheckerboard() {
    for (int y = 0; y < image_.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image_.scanLine(y));
        const int band = y / kCheckerSquare;
        for (int x = 0; x < image_.width(); ++x) {
            // Squares are counted in picture pixels, so they grow with the zoom. Column 9 in row 3
            // gives 1 + 0, odd and dark; in row 9 it gives 1 + 1, even and light.
            line[x] = (x / kCheckerSquare + band) % 2 == 0 ? kCheckerLight : kCheckerDark;
        }
    }
}

}  // namespace skn
