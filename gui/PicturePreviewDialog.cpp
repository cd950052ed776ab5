/*
 * Lets the user judge an image's conversion before it is stored, by showing the source beside the
 * picture its encoded bytes decode to. The constructor draws the source once and ends in
 * Recompute; after that SetFormat, SetDither and SetMatte store a changed choice and run
 * Recompute, which encodes, draws, fills the labels and calls SyncChoices. The state lives in
 * format_, options_, zoom_ and conversion_, and the controls only mirror it. SetZoom stays outside
 * that path, as it needs no new encoding.
 */
#include "gui/PicturePreviewDialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>

#include "pictures/Loss.h"
#include "pictures/PictureFormats.h"

namespace skn {

namespace {

// A channel of the source at its opacity over the background, rounded.
int Over(int colour, int alpha, int background) {
    // Adding 127 rounds to the nearest value instead of down. Colour 200 at alpha 128 over 100
    // gives (25600 + 12700 + 127) / 255 = 150; alpha 255 returns the colour itself and alpha 0 the
    // background.
    return (alpha * colour + (255 - alpha) * background + 127) / 255;
}

QScrollArea* FramedView(PictureView* view, const QString& caption, QWidget* parent, QLayout* into) {
    auto* box = new QGroupBox(caption, parent);
    auto* area = new QScrollArea(box);
    area->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The area takes ownership of the view but does not resize it, so the view's own SetZoom
    // decides when scroll bars appear.
    area->setWidget(view);
    area->setMinimumSize(160, 120);
    auto* layout = new QVBoxLayout(box);
    layout->addWidget(area);
    into->addWidget(box);
    return area;
}

// bytes() returns a reference, so its failure case needs an empty buffer that outlives the call.
const ByteBuffer kNoBytes;
// The most that each picture takes of the screen when the dialog opens.
constexpr QSize kLargestFirstView(480, 360);

}  // namespace

PicturePreviewDialog::PicturePreviewDialog(Image source, PictureFormat format, bool formatFixed,
                                           TargetText target, QWidget* parent)
    : QDialog(parent),
      source_(std::move(source)),
      format_(format),
      formatFixed_(formatFixed),
      target_(std::move(target)),
      conversion_(Status{ErrorCode::BadPicture, tr("not encoded yet").toStdString()}),
      sourceView_(new PictureView(this)),
      resultView_(new PictureView(this)),
      loss_(new QLabel(this)),
      targetLabel_(new QLabel(this)),
      b15_(new QRadioButton(tr("&B15"), this)),
      tgf_(new QRadioButton(tr("&TGF"), this)),
      dither_(new QCheckBox(tr("&Dither"), this)),
      matte_(new QPushButton(this)),
      zoomBox_(new QSpinBox(this)),
      buttons_(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this)) {
    setObjectName("frmPicturePreview");
    setWindowTitle(tr("Import Picture"));
    sourceView_->setObjectName("picSource");
    resultView_->setObjectName("picResult");
    loss_->setObjectName("lblLoss");
    loss_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    targetLabel_->setObjectName("lblTarget");
    b15_->setObjectName("optB15");
    tgf_->setObjectName("optTGF");
    dither_->setObjectName("chkDither");
    matte_->setObjectName("cmdMatte");
    zoomBox_->setObjectName("spnZoom");
    zoomBox_->setRange(kMinZoom, kMaxZoom);
    zoomBox_->setSuffix(QStringLiteral("x"));
    buttons_->setObjectName("cmdButtons");

    auto* pictures = new QHBoxLayout;
    QScrollArea* sourceArea = FramedView(sourceView_, tr("Source"), this, pictures);
    QScrollArea* resultArea = FramedView(resultView_, tr("Result"), this, pictures);

    auto* formats = new QButtonGroup(this);
    formats->addButton(b15_);
    formats->addButton(tgf_);
    auto* zoomLabel = new QLabel(tr("&Zoom:"), this);
    zoomLabel->setBuddy(zoomBox_);
    auto* choices = new QHBoxLayout;
    choices->addWidget(new QLabel(tr("Format:"), this));
    choices->addWidget(b15_);
    choices->addWidget(tgf_);
    choices->addSpacing(12);
    choices->addWidget(dither_);
    choices->addWidget(matte_);
    choices->addStretch(1);
    choices->addWidget(zoomLabel);
    choices->addWidget(zoomBox_);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(pictures, 1);
    layout->addWidget(loss_);
    layout->addLayout(choices);
    layout->addWidget(targetLabel_);
    layout->addWidget(buttons_);

    // Picking one radio button unchecks the other and both emit toggled; reacting only to the
    // checked one runs SetFormat once per switch.
    connect(b15_, &QRadioButton::toggled, this, [this](bool on) {
        if (on) SetFormat(PictureFormat::B15);
    });
    connect(tgf_, &QRadioButton::toggled, this, [this](bool on) {
        if (on) SetFormat(PictureFormat::Tgf);
    });
    connect(dither_, &QCheckBox::toggled, this, &PicturePreviewDialog::SetDither);
    connect(matte_, &QPushButton::clicked, this, &PicturePreviewDialog::ChooseMatte);
    connect(zoomBox_, &QSpinBox::valueChanged, this, &PicturePreviewDialog::SetZoom);
    connect(buttons_, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);

    chooseColour_ = [](QWidget* owner, const QColor& initial) -> std::optional<QColor> {
        const QColor colour = QColorDialog::getColor(initial, owner, tr("Matte Colour"));
        if (!colour.isValid()) return std::nullopt;
        return colour;
    };

    DrawSource();
    // Replaces the placeholder failure that conversion_ starts with, so a constructed dialog
    // already holds a real result or a real cause.
    Recompute();

    // Large enough at first for a small picture at 1:1, and never less than the least size.
    const QSize least = sourceArea->minimumSize();
    const int frame = 2 * sourceArea->frameWidth();
    const QSize wanted = QSize(source_.width() + frame, source_.height() + frame)
                             .expandedTo(least)
                             .boundedTo(kLargestFirstView);
    // The wanted size is the minimum only while adjustSize lays the dialog out; putting the least
    // size back lets the user shrink it later. With a frame width of 1, a 1000 x 50 source wants
    // 1002 x 52, raised to 1002 x 120 and then cut to 480 x 120.
    for (QScrollArea* area : {sourceArea, resultArea}) area->setMinimumSize(wanted);
    adjustSize();
    for (QScrollArea* area : {sourceArea, resultArea}) area->setMinimumSize(least);
}

void PicturePreviewDialog::SetFormat(PictureFormat format) {
    // A refused format still syncs, since a radio button may already show the choice that was not
    // taken.
    if (formatFixed_ || format == format_) {
        SyncChoices();
        return;
    }
    format_ = format;
    Recompute();
}

void PicturePreviewDialog::SetDither(bool dither) {
    if (dither == options_.dither) return;
    options_.dither = dither;
    Recompute();
}

void PicturePreviewDialog::SetMatte(Rgb matte) {
    if (matte == options_.matte) return;
    options_.matte = matte;
    Recompute();
}

void PicturePreviewDialog::ChooseMatte() {
    const QColor initial(options_.matte.red, options_.matte.green, options_.matte.blue);
    const std::optional<QColor> chosen =
        chooseColour_ ? chooseColour_(this, initial) : std::nullopt;
    // A chooser can also return an invalid colour inside the optional; that counts as no choice
    // too.
    if (chosen && chosen->isValid()) {
        SetMatte({static_cast<std::uint8_t>(chosen->red()),
                  static_cast<std::uint8_t>(chosen->green()),
                  static_cast<std::uint8_t>(chosen->blue())});
    }
}

void PicturePreviewDialog::SetZoom(int zoom) {
    zoom = std::clamp(zoom, kMinZoom, kMaxZoom);
    if (zoom != zoom_) {
        zoom_ = zoom;
        sourceView_->SetZoom(zoom_);
        resultView_->SetZoom(zoom_);
    }
    // Runs even when the zoom did not change, so the spin box shows zoom_ whatever was asked for.
    SyncChoices();
}

// The reference points into conversion_, so it must not be held across a change of format, dither
// or matte.
const ByteBuffer& PicturePreviewDialog::bytes() const {
    return conversion_ ? conversion_.value().bytes : kNoBytes;
}

QString PicturePreviewDialog::lossText() const { return loss_->text(); }

void PicturePreviewDialog::DrawSource() {
    // A source too large for the view leaves it empty and the dialog goes on, since encoding does
    // not depend on this drawing.
    if (!sourceView_->SetSize(source_.width(), source_.height())) return;
    sourceView_->Clear();
    const QRgb background = sourceView_->background();
    for (int y = 0; y < source_.height(); ++y) {
        const Rgba* row = source_.Row(y);
        for (int x = 0; x < source_.width(); ++x) {
            const Rgba p = row[x];
            sourceView_->SetPixel(
                x, y,
                {static_cast<std::uint8_t>(Over(p.red, p.alpha, qRed(background))),
                 static_cast<std::uint8_t>(Over(p.green, p.alpha, qGreen(background))),
                 static_cast<std::uint8_t>(Over(p.blue, p.alpha, qBlue(background)))});
        }
    }
    sourceView_->SetZoom(zoom_);
}

void PicturePreviewDialog::Recompute() {
    conversion_ = ConvertImage(source_, format_, options_);
    Status drawn = conversion_.status();
    if (conversion_) {
        const ByteBuffer& bytes = conversion_.value().bytes;
        // Drawn from the encoded bytes, not from the source, so the view shows what the encoding
        // made of the image.
        drawn = FormatInfo(format_).draw(*resultView_, bytes);
    } else {
        // An earlier result must not stay beside the failure message; size 0 x 0 empties the view.
        resultView_->SetSize(0, 0);
    }
    resultView_->SetZoom(zoom_);
    if (!conversion_) {
        loss_->setText(QString::fromStdString(conversion_.status().message()));
    } else if (!drawn) {
        loss_->setText(tr("%1; not drawn: %2")
                           .arg(QString::fromStdString(DescribeLoss(conversion_.value().loss)),
                                QString::fromStdString(drawn.message())));
    } else {
        loss_->setText(QString::fromStdString(DescribeLoss(conversion_.value().loss)));
    }
    targetLabel_->setVisible(static_cast<bool>(target_));
    // Asked for again on each run, because the target text can depend on the format.
    if (target_) targetLabel_->setText(target_(format_));
    // Only the encoding decides: a result that could not be drawn still has bytes to accept.
    buttons_->button(QDialogButtonBox::Ok)->setEnabled(conversion_.ok());
    SyncChoices();
}

void PicturePreviewDialog::SyncChoices() {
    // Without the blockers, setting a control would emit its change signal and call SetFormat,
    // SetDither or SetZoom again in the middle of an update.
    const QSignalBlocker blockB15(b15_);
    const QSignalBlocker blockTgf(tgf_);
    const QSignalBlocker blockDither(dither_);
    const QSignalBlocker blockZoom(zoomBox_);
    b15_->setChecked(format_ == PictureFormat::B15);
    tgf_->setChecked(format_ == PictureFormat::Tgf);
    b15_->setEnabled(!formatFixed_);
    tgf_->setEnabled(!formatFixed_);
    dither_->setChecked(options_.dither);
    const QColor matte(options_.matte.red, options_.matte.green, options_.matte.blue);
    // name() gives #rrggbb; dropping the first character and raising the case turns 255, 128, 0
    // into FF8000.
    matte_->setText(tr("&Matte %1...").arg(matte.name().mid(1).toUpper()));
    matte_->setEnabled(format_ == PictureFormat::B15);
    zoomBox_->setValue(zoom_);
}

}  // namespace skn
