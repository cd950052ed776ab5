#pragma once

#include <QImageIOHandler>
#include <QImageIOPlugin>

#include "pictures/PictureFormats.h"

namespace skn {

// Qt's image plugin for the player's picture formats, so that every Qt program (image
// viewers, KDE's thumbnailers, QImageReader) reads loose ".b15" and ".tgf" files. Neither
// format has a signature: a device is read only when its format is named, as QImageReader
// does from a file's extension.
class PictureImagePlugin : public QImageIOPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QImageIOHandlerFactoryInterface_iid FILE "quillfire2.json")

  public:
    // CanRead for the formats "b15" and "tgf" on a readable device (or none); nothing else.
    Capabilities capabilities(QIODevice* device, const QByteArray& format) const override;
    // A reading handler for "b15" or "tgf"; null for any other format.
    QImageIOHandler* create(QIODevice* device, const QByteArray& format = {}) const override;
};

// Reads one picture of its format from the device through pictures/.
class PictureImageHandler : public QImageIOHandler {
  public:
    explicit PictureImageHandler(PictureFormat format) : format_(format) {}

    // True when the device is readable; the format has no signature to check.
    bool canRead() const override;
    // The picture: B15 as RGBX8888, TGF as RGBA8888 with its transparency. False, leaving the
    // image as it was, for a picture that does not decode or is beyond the drawing limits.
    bool read(QImage* image) override;
    // The size from the header, without reading past it; ImageFormat too.
    QVariant option(ImageOption option) const override;
    bool supportsOption(ImageOption option) const override;

  private:
    PictureFormat format_;
};

}  // namespace skn
