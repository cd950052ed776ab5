#pragma once

#include <QImage>
#include <QPoint>
#include <QWidget>
#include <optional>
#include <span>

#include "pictures/PictureSurface.h"

namespace skn {

// The persistent picture surface of the image viewer: an image the decoders write straight
// into, painted at the widget's origin, each pixel zoom x zoom screen pixels. The widget takes
// the picture's size times the zoom.
class PictureView : public QWidget, public PictureSurface {
    Q_OBJECT

  public:
    // The two greys of the checkerboard background and the side of its squares, in pixels.
    static constexpr QRgb kCheckerLight = qRgb(204, 204, 204);
    static constexpr QRgb kCheckerDark = qRgb(153, 153, 153);
    static constexpr int kCheckerSquare = 8;

    // An empty surface whose background is the palette's button colour.
    explicit PictureView(QWidget* parent);

    // Keeps the image of an earlier picture of the same size.
    Status SetSize(int width, int height) override;
    void Clear() override;
    void SetPixel(int x, int y, Rgb colour) override;
    Rgb ReadPixel(int x, int y) const override;
    void SetRow(int x, int y, std::span<const Rgb> colours) override;
    void ReadRow(int x, int y, std::span<Rgb> colours) const override;
    std::optional<Rgb> ClearColour() const override;

    const QImage& image() const { return image_; }

    // What the next Clear fills the surface with: the colour, or the checkerboard (top-left
    // square light) when checkerboard is true; the colour then stands for positions outside.
    void SetBackground(QRgb colour, bool checkerboard);
    QRgb background() const { return background_; }
    bool checkerboard() const { return checkerboard_; }

    // Paints each picture pixel as zoom x zoom screen pixels and sizes the widget to match;
    // zoom is taken as at least 1. The position stays.
    void SetZoom(int zoom);
    int zoom() const { return zoom_; }

  signals:
    // The pointer moved onto the picture pixel in column pixel.x(), row pixel.y().
    void PointerMoved(QPoint pixel);
    // The pointer is over no picture pixel any more.
    void PointerLeft();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    void FillCheckerboard();

    QImage image_;
    QRgb background_;
    bool checkerboard_ = false;
    int zoom_ = 1;
};

}  // namespace skn
