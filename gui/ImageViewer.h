#pragma once

#include <QDialog>
#include <QImage>
#include <QWidget>

#include "pictures/PictureSurface.h"

namespace skn {

// The persistent picture surface of the image viewer: an image the decoders write straight
// into, painted unscaled at the widget's origin. The widget takes the picture's size.
class PictureView : public QWidget, public PictureSurface {
    Q_OBJECT

  public:
    // An empty surface whose background is the palette's button colour.
    explicit PictureView(QWidget* parent);

    // Keeps the image of an earlier picture of the same size.
    Status SetSize(int width, int height) override;
    void Clear() override;
    void SetPixel(int x, int y, Rgb colour) override;
    Rgb ReadPixel(int x, int y) const override;
    void SetRow(int x, int y, std::span<const Rgb> colours) override;
    void ReadRow(int x, int y, std::span<Rgb> colours) const override;

    const QImage& image() const { return image_; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    QImage image_;
    QRgb background_;
};

// The image viewer: picView at the client origin on a window of its own size, 256 x 192
// client pixels by default; a larger picture is cut off at the right and bottom.
class ImageViewer : public QDialog {
    Q_OBJECT

  public:
    // A hidden viewer captioned "Image Viewer", centred over owner when shown, with owner's
    // icon; picView holds the focus. owner may be null.
    explicit ImageViewer(QWidget* owner);

    PictureView& pictureView() { return *pictureView_; }

  private:
    PictureView* pictureView_;
};

}  // namespace skn
