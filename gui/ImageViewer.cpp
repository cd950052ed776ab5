#include "gui/ImageViewer.h"

#include <QKeyEvent>
#include <QPainter>
#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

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
    if (width > 0 && height > 0 && image_.width() == width && image_.height() == height) {
        update();
        return Status::Success();
    }
    image_ = QImage();
    setGeometry(0, 0, 0, 0);
    if (width < 0 || height < 0) {
        return {ErrorCode::BadPicture, "the picture size " + std::to_string(width) + " x " +
                                           std::to_string(height) + " is negative"};
    }
    if (width > 0 && height > 0) {
        // Overcommitted memory would let a huge image allocate and then kill the editor
        // while it is filled, so the loader's budget caps the picture too.
        const std::uint64_t bytes = std::uint64_t{4} * static_cast<std::uint64_t>(width) *
                                    static_cast<std::uint64_t>(height);
        QImage image;
        if (bytes <= DefaultMemoryBudget()) image = QImage(width, height, QImage::Format_RGB32);
        if (image.isNull()) {
            return {ErrorCode::OutOfMemory, "there is not enough memory for a picture of " +
                                                std::to_string(width) + " x " +
                                                std::to_string(height) + " pixels"};
        }
        image_ = std::move(image);
        setGeometry(0, 0, width, height);
    }
    update();
    return Status::Success();
}

void PictureView::Clear() {
    image_.fill(background_);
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

void PictureView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawImage(0, 0, image_);
}

void PictureView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        window()->close();
        return;
    }
    QWidget::keyPressEvent(event);
}

ImageViewer::ImageViewer(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint),
      pictureView_(new PictureView(this)) {
    setObjectName("frmImageViewer");
    setWindowTitle("Image Viewer");
    if (owner != nullptr) setWindowIcon(owner->windowIcon());
    resize(256, 192);
    pictureView_->setFocus();
}

}  // namespace skn
