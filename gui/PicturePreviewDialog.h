#pragma once

#include <QDialog>
#include <QString>
#include <functional>

#include "core/Package.h"
#include "core/Status.h"
#include "gui/ImageViewer.h"
#include "pictures/Conversion.h"
#include "pictures/Encoders.h"
#include "pictures/Image.h"
#include "pictures/PictureSurface.h"

class QCheckBox;
class QDialogButtonBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace skn {

// The preview of an image's conversion into B15 or TGF, "frmPicturePreview": the source
// (picSource) and the result (picResult) side by side, each drawn as the image viewer draws
// over its default background (the source blended by its opacity, the result by DrawB15 or
// DrawTgf), both at the zoom of spnZoom (1..16); the loss figures (lblLoss); the entry the
// result goes to (lblTarget); the choices of format (optB15, optTgf), dithering (chkDither)
// and the matte colour of B15 (cmdMatte); OK and Cancel. Every change of a choice encodes the
// image again and redraws the result and the figures. OK is enabled while the result encoded.
class PicturePreviewDialog : public QDialog {
    Q_OBJECT

  public:
    using ColourChooser = ImageViewer::ColourChooser;
    // The entry the result of a format goes to, as lblTarget shows it.
    using TargetText = std::function<QString(PictureFormat format)>;

    static constexpr int kMinZoom = ImageViewer::kMinZoom;
    static constexpr int kMaxZoom = ImageViewer::kMaxZoom;

    // A hidden dialog over parent (may be null) with the source encoded in `format` without
    // dithering and over the default matte. formatFixed keeps the format as given: the choice
    // is shown disabled and SetFormat does nothing. target may be empty (no target shown).
    PicturePreviewDialog(Image source, PictureFormat format, bool formatFixed, TargetText target,
                         QWidget* parent);

    // The choices; each one that changes something encodes again.
    void SetFormat(PictureFormat format);
    void SetDither(bool dither);
    void SetMatte(Rgb matte);
    // Asks the colour chooser for the matte, starting from the current one; a cancelled choice
    // changes nothing.
    void ChooseMatte();
    // Replaces the chooser, which by default shows the system's colour dialog.
    void SetColourChooser(ColourChooser chooser) { chooseColour_ = std::move(chooser); }
    // Both pictures at zoom, clamped to 1..16.
    void SetZoom(int zoom);

    PictureFormat format() const { return format_; }
    const EncodeOptions& options() const { return options_; }
    int zoom() const { return zoom_; }
    // The conversion of the current choices, or why the image could not be encoded.
    const Result<Conversion>& conversion() const { return conversion_; }
    // The encoded entry data of the current choices; empty when encoding failed.
    const ByteBuffer& bytes() const;
    // DescribeLoss of the conversion, or the failure's message.
    QString lossText() const;

    PictureView& sourceView() { return *sourceView_; }
    PictureView& resultView() { return *resultView_; }

  private:
    void DrawSource();
    void Recompute();
    void SyncChoices();

    Image source_;
    PictureFormat format_;
    bool formatFixed_;
    TargetText target_;
    EncodeOptions options_;
    int zoom_ = kMinZoom;
    Result<Conversion> conversion_;
    ColourChooser chooseColour_;

    PictureView* sourceView_;
    PictureView* resultView_;
    QLabel* loss_;
    QLabel* targetLabel_;
    QRadioButton* b15_;
    QRadioButton* tgf_;
    QCheckBox* dither_;
    QPushButton* matte_;
    QSpinBox* zoomBox_;
    QDialogButtonBox* buttons_;
};

}  // namespace skn
