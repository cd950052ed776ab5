/*
 * Shows one encoded picture in a scrollable, zoomable view with a readout of the pixel under the
 * pointer. ShowPicture keeps the format and a copy of the bytes; drawing, readout, PNG export and
 * clipboard copy each decode from that copy through FormatInfo. Menu items, keys and Ctrl + wheel
 * lead to the same few methods, chiefly SetZoom and SetBackground. A new background decodes the
 * picture again through Redraw, while a zoom just resizes the view and moves the scroll bars. An
 * empty format_ means that no picture has been given yet.
 */
#include "gui/ImageViewer.h"

#include <QAction>
#include <QActionGroup>
#include <QClipboard>
#include <QColorDialog>
#include <QContextMenuEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>

#include "core/FileSystem.h"
#include "imaging/QtImageFileCodec.h"
#include "imaging/QtImages.h"
#include "pictures/B15.h"
#include "pictures/PictureFormats.h"
#include "pictures/PixelProbe.h"
#include "pictures/Tgf.h"

namespace skn {

namespace {

// Where the picture has a colour: x, y, the colour as the decoder expands it (with the opacity
// for TGF), then the stored word and the run code.
QString ReadoutText(QPoint pixel, const std::optional<PictureFormat>& format,
                    std::span<const std::uint8_t> bytes) {
    const QString at = ImageViewer::tr("%1, %2").arg(pixel.x()).arg(pixel.y());
    // Without a picture the readout is the bare position.
    if (!format) return at;
    const Result<PixelProbe> probe = FormatInfo(*format).probe(bytes, pixel.x(), pixel.y());
    // A failed probe concerns this pixel; the rest of the picture may still be readable.
    if (!probe.ok()) return ImageViewer::tr("%1: not decoded").arg(at);
    const PixelProbe& stored = probe.value();
    if (stored.transparent()) return ImageViewer::tr("%1: transparent").arg(at);
    if (!stored.word) return at;
    // Four hex digits padded with zeros: 0x1F reads "0x001F". The prefix is added after toUpper,
    // so its x stays small.
    const QString word =
        QStringLiteral("0x") + QString("%1").arg(*stored.word, 4, 16, QChar('0')).toUpper();
    // A negative run code marks a word that has none, which is expanded as B15.
    if (stored.code < 0) {
        const Rgb colour = B15Colour(*stored.word);
        return ImageViewer::tr("%1: R %2, G %3, B %4: %5")
            .arg(at)
            .arg(colour.red)
            .arg(colour.green)
            .arg(colour.blue)
            .arg(word);
    }
    // The word's own code sets the alpha for expanding its colour: wordCode 0 gives 31, wordCode
    // 31 gives 0. The opacity below comes from stored.code instead.
    const auto alpha = static_cast<unsigned>(31 - stored.wordCode);
    // Each component is five bits wide, red lowest: 0x7C1F has red 31 (shift 0), green 0 (shift 5)
    // and blue 31 (shift 10) before expansion.
    const auto component = [&](int shift) {
        return ExpandTgfComponent((*stored.word >> shift) & 0x1Fu, alpha);
    };
    // Transparency turned round: 0 becomes opacity 255, and 255 becomes 0.
    const int opacity = 255 - TgfTransparency(static_cast<unsigned>(stored.code));
    return ImageViewer::tr("%1: R %2, G %3, B %4, opacity %5: %6, run code %7")
        .arg(at)
        .arg(component(0))
        .arg(component(5))
        .arg(component(10))
        .arg(opacity)
        .arg(word)
        .arg(stored.code);
}

}  // namespace

// defaultColour_ is read from pictureView_ before anything changes the background. Members are
// initialised in the order the class declares them, so it must stay declared after pictureView_.
ImageViewer::ImageViewer(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint),
      scrollArea_(new QScrollArea(this)),
      pictureView_(new PictureView(this)),
      pixelReadout_(new QLabel(this)),
      defaultColour_(pictureView_->background()) {
    setObjectName("frmImageViewer");
    setWindowTitle(tr("Image Viewer"));
    if (owner != nullptr) setWindowIcon(owner->windowIcon());

    scrollArea_->setObjectName("scrView");
    scrollArea_->setFrameShape(QFrame::NoFrame);
    // The scroll area takes no focus, so that the keys stay with the picture view and the dialog.
    scrollArea_->setFocusPolicy(Qt::NoFocus);
    scrollArea_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Around a picture smaller than the window the window's own background shows.
    scrollArea_->viewport()->setBackgroundRole(QPalette::Window);
    scrollArea_->setWidget(pictureView_);
    // Both the viewport and the picture view are filtered, since the wheel can turn over either
    // one.
    scrollArea_->viewport()->installEventFilter(this);
    pictureView_->installEventFilter(this);
    // Without tracking, a widget gets mouse moves just while a button is held.
    pictureView_->setMouseTracking(true);

    pixelReadout_->setObjectName("lblPixel");
    pixelReadout_->setContentsMargins(4, 1, 4, 1);
    // Keeps one line's room while the label is empty, so the picture area need not shrink when the
    // first readout appears. The 2 is the top and bottom margin of 1 each.
    pixelReadout_->setMinimumHeight(pixelReadout_->fontMetrics().height() + 2);
    // A long readout must not widen the window; it takes a second line instead.
    pixelReadout_->setWordWrap(true);
    // Ignored drops the text's width from the layout's reckoning; the height then follows from the
    // width given.
    QSizePolicy readoutPolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    readoutPolicy.setHeightForWidth(true);
    pixelReadout_->setSizePolicy(readoutPolicy);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(scrollArea_, 1);
    layout->addWidget(pixelReadout_);

    connect(pictureView_, &PictureView::PointerMoved, this, &ImageViewer::ShowReadout);
    connect(pictureView_, &PictureView::PointerLeft, this, [this] {
        // Forgetting the pixel lets ShowReadout write the text again when the pointer comes back
        // to the same one.
        readoutPixel_.reset();
        pixelReadout_->clear();
    });

    // The default chooser; QColorDialog returns an invalid colour on cancel, which becomes nullopt
    // here.
    chooseColour_ = [](QWidget* parent, const QColor& initial) -> std::optional<QColor> {
        const QColor colour = QColorDialog::getColor(initial, parent, tr("Background Colour"));
        if (!colour.isValid()) return std::nullopt;
        return colour;
    };
    BuildContextMenu();
    resize(256, 192);
    // Ctrl+W closes it as the other windows of the desktop; Escape does as a dialog.
    new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_W), this, this, &QDialog::reject);
    pictureView_->setFocus();
}

// Format and bytes are kept even when drawing fails, so a later background change tries them
// again. The readout is reset because the same coordinates now name a pixel of another picture; it
// stays blank until the pointer moves.
Status ImageViewer::ShowPicture(PictureFormat format, std::span<const std::uint8_t> bytes) {
    format_ = format;
    bytes_.assign(bytes.begin(), bytes.end());
    readoutPixel_.reset();
    pixelReadout_->clear();
    return Redraw();
}

// Decodes the stored bytes into the view again, preserving zoom and scroll position. Without a
// picture there is nothing to do, which counts as success.
Status ImageViewer::Redraw() {
    if (!format_) return Status::Success();
    QScrollBar* horizontal = scrollArea_->horizontalScrollBar();
    QScrollBar* vertical = scrollArea_->verticalScrollBar();
    const QPoint scrolled(horizontal->value(), vertical->value());
    // The decoder sizes picView at 1:1 at the origin; scrolling home first keeps the scroll
    // area's idea of its position true until the zoom and the scroll position are back.
    horizontal->setValue(0);
    vertical->setValue(0);
    const Status drawn = FormatInfo(*format_).draw(*pictureView_, bytes_);
    // Setting the zoom the view already has looks idle, but it restores the scaled size after the
    // decoder has sized the view at 1:1.
    pictureView_->SetZoom(pictureView_->zoom());
    // This must follow the resize, because setValue clamps to the range of the moment; a smaller
    // new picture may therefore end up scrolled less far.
    horizontal->setValue(scrolled.x());
    vertical->setValue(scrolled.y());
    pictureView_->update();
    return drawn;
}

int ImageViewer::zoom() const { return pictureView_->zoom(); }

// Works out which picture point lies under the anchor at the old zoom, then scrolls so that it
// lies there at the new one. From zoom 2 to 4 with scroll 100 and anchor 50, the point is (100 +
// 50) / 2 = 75 and the new scroll is 75 * 4 - 50 = 250.
void ImageViewer::SetZoom(int zoom, std::optional<QPoint> anchor) {
    zoom = std::clamp(zoom, kMinZoom, kMaxZoom);
    const int old = pictureView_->zoom();
    if (zoom == old) return;
    QWidget* viewport = scrollArea_->viewport();
    const QPoint at = anchor.value_or(viewport->rect().center());
    QScrollBar* horizontal = scrollArea_->horizontalScrollBar();
    QScrollBar* vertical = scrollArea_->verticalScrollBar();
    // Kept as a fraction, since rounding to whole pixels here would shift the picture by up to a
    // pixel's zoomed width.
    const double pictureX = (horizontal->value() + at.x()) / static_cast<double>(old);
    const double pictureY = (vertical->value() + at.y()) / static_cast<double>(old);
    pictureView_->SetZoom(zoom);
    // The view has its new size by now, so the target is clamped to the new range; near the
    // picture's edges the anchor point can therefore move.
    horizontal->setValue(static_cast<int>(std::lround(pictureX * zoom - at.x())));
    vertical->setValue(static_cast<int>(std::lround(pictureY * zoom - at.y())));
    // The pixel under a pointer that stayed put has changed with the zoom.
    if (readoutPixel_) {
        // The view's coordinates are zoomed: pointer x 37 at zoom 4 is picture pixel 9.
        const QPoint pointer = pictureView_->mapFromGlobal(QCursor::pos());
        const QPoint pixel(pointer.x() / zoom, pointer.y() / zoom);
        // The test is needed because division rounds towards zero: x -3 at zoom 4 would pass for
        // pixel 0.
        if (pictureView_->rect().contains(pointer)) ShowReadout(pixel);
    }
}

void ImageViewer::SetBackground(ViewerBackground background, const QColor& colour) {
    background_ = background;
    // An invalid colour keeps the last one chosen, and so does switching to another background, so
    // Other can return to it.
    if (background == ViewerBackground::Other && colour.isValid()) otherColour_ = colour;
    switch (background) {
        case ViewerBackground::Default:
            pictureView_->SetBackground(defaultColour_, false);
            break;
        case ViewerBackground::Checkerboard:
            pictureView_->SetBackground(PictureView::kCheckerLight, true);
            break;
        case ViewerBackground::Black:
            pictureView_->SetBackground(qRgb(0, 0, 0), false);
            break;
        case ViewerBackground::White:
            pictureView_->SetBackground(qRgb(255, 255, 255), false);
            break;
        case ViewerBackground::Other:
            pictureView_->SetBackground(backgroundColour().rgb(), false);
            break;
    }
    SyncBackgroundActions();
    // Needed even though the view has its new background, since the picture's pixels were blended
    // with the old one.
    Redraw();
}

QColor ImageViewer::backgroundColour() const {
    return otherColour_.isValid() ? otherColour_ : QColor::fromRgb(defaultColour_);
}

void ImageViewer::ChooseBackgroundColour() {
    // The dialog starts from the colour the view has now, which need not be the last Other colour.
    // An empty chooser counts as a cancelled choice.
    const std::optional<QColor> chosen =
        chooseColour_ ? chooseColour_(this, QColor::fromRgb(pictureView_->background()))
                      : std::nullopt;
    if (chosen && chosen->isValid()) {
        SetBackground(ViewerBackground::Other, *chosen);
    } else {
        // Clicking the item has already moved the check mark to Other, so a cancelled choice must
        // put it back on background_.
        SyncBackgroundActions();
    }
}

// Called once, from the constructor. SetBackground needs the action group made here, so it must
// not be called earlier.
void ImageViewer::BuildContextMenu() {
    contextMenu_ = new QMenu(this);
    contextMenu_->setObjectName("mnuImageViewer");
    const auto add = [this](QMenu* menu, const char* name, const QString& text,
                            const std::function<void()>& run) {
        QAction* action = menu->addAction(text);
        action->setObjectName(name);
        connect(action, &QAction::triggered, this, run);
        return action;
    };
    // The zoom in use, as a heading that does nothing.
    QAction* zoomLevel = add(contextMenu_, "mnuZoomLevel", tr("Zoom: %1%").arg(100), [] {});
    zoomLevel->setEnabled(false);
    // The text after the tab is just shown in the key column; the keys themselves are handled in
    // keyPressEvent.
    QAction* zoomIn =
        add(contextMenu_, "mnuZoomIn", tr("Zoom &In\tCtrl++"), [this] { SetZoom(zoom() + 1); });
    QAction* zoomOut =
        add(contextMenu_, "mnuZoomOut", tr("Zoom &Out\tCtrl+-"), [this] { SetZoom(zoom() - 1); });
    QAction* actualSize = add(contextMenu_, "mnuActualSize", tr("&Actual Size\tCtrl+0"),
                              [this] { SetZoom(kMinZoom); });
    contextMenu_->addSeparator();

    QMenu* backgrounds = contextMenu_->addMenu(tr("&Background"));
    backgrounds->setObjectName("mnuBackground");
    // The group is exclusive by default, so one background is checked at a time.
    backgroundActions_ = new QActionGroup(this);
    struct Item {
        const char* name;
        QString text;
        ViewerBackground background;
    };
    const Item items[] = {
        {"mnuBackgroundDefault", tr("&Default"), ViewerBackground::Default},
        {"mnuBackgroundCheckerboard", tr("&Checkerboard"), ViewerBackground::Checkerboard},
        {"mnuBackgroundBlack", tr("&Black"), ViewerBackground::Black},
        {"mnuBackgroundWhite", tr("&White"), ViewerBackground::White},
        {"mnuBackgroundOther", tr("&Other Colour..."), ViewerBackground::Other},
    };
    for (const Item& item : items) {
        const ViewerBackground background = item.background;
        // This hangs on triggered, not toggled: choosing Other again while it is checked opens the
        // dialog again, and setChecked in SyncBackgroundActions does not run the command.
        QAction* action = add(backgrounds, item.name, item.text, [this, background] {
            if (background == ViewerBackground::Other) {
                ChooseBackgroundColour();
            } else {
                SetBackground(background);
            }
        });
        action->setCheckable(true);
        // SyncBackgroundActions finds the item to check by this value.
        action->setData(static_cast<int>(background));
        backgroundActions_->addAction(action);
    }
    SyncBackgroundActions();
    contextMenu_->addSeparator();
    QAction* save =
        add(contextMenu_, "mnuSaveAsPng", tr("&Save as PNG..."), [this] { SaveAsPng(); });
    QAction* copy =
        add(contextMenu_, "mnuCopyPicture", tr("&Copy\tCtrl+C"), [this] { CopyPicture(); });

    // Texts and enabling are brought up to date as the menu opens, so other methods need not touch
    // them when zoom or picture changes. Saving needs a prompt to ask for the file; copying does
    // not.
    connect(contextMenu_, &QMenu::aboutToShow, this,
            [this, zoomLevel, zoomIn, zoomOut, actualSize, save, copy] {
                // Zoom 3 reads "Zoom: 300%".
                zoomLevel->setText(tr("Zoom: %1%").arg(zoom() * 100));
                zoomIn->setEnabled(zoom() < kMaxZoom);
                zoomOut->setEnabled(zoom() > kMinZoom);
                actualSize->setEnabled(zoom() != kMinZoom);
                save->setEnabled(format_.has_value() && prompt_ != nullptr);
                copy->setEnabled(format_.has_value());
            });
}

// Decodes the stored bytes afresh and does not read the drawn view, so zoom and background have no
// part in the result.
std::optional<Image> ImageViewer::PictureImage(const QString& failure) {
    if (!format_) return std::nullopt;
    Result<Image> view = FormatInfo(*format_).view(bytes_);
    // An image without pixels is turned into an error, so that it takes the same reporting path as
    // a failed decode.
    if (view && view.value().empty()) {
        view = Status{ErrorCode::BadPicture, tr("the picture has no pixels").toStdString()};
    }
    if (!view) {
        // Without a prompt the caller still gets nullopt, but the user sees no message.
        if (prompt_) {
            prompt_->ShowMessage(
                failure.arg(QString::fromStdString(view.status().message())).toStdString(),
                MessageIcon::Exclamation, MessageButtons::Ok);
        }
        return std::nullopt;
    }
    return std::move(view).value();
}

bool ImageViewer::SaveAsPng() {
    if (!format_ || !prompt_) return false;
    // The picture is decoded before the dialog opens, so the user is not asked for a file name
    // that could not be used.
    const std::optional<Image> image = PictureImage(tr("The picture cannot be saved: %1."));
    if (!image) return false;
    const std::string path =
        ChooseFile(*prompt_, folders_, FileDialogKind::SavePng, tr("Save as PNG").toStdString(),
                   {{tr("PNG Images (*.png)").toStdString(), {"*.png"}}});
    // An empty path is a cancelled dialog, which is no error and gets no message.
    if (path.empty()) return false;
    if (Status written = ImageFiles().WritePng(path, *image, FormatInfo(*format_).hasAlpha);
        !written) {
        prompt_->ShowMessage(written.message(), MessageIcon::Exclamation, MessageButtons::Ok);
        return false;
    }
    return true;
}

bool ImageViewer::CopyPicture() {
    const std::optional<Image> image = PictureImage(tr("The picture cannot be copied: %1."));
    if (!image) return false;
    const QImage copied = ToQImage(*image, true);
    // QImage reports a failed allocation by being null, not by throwing.
    if (copied.isNull()) {
        if (prompt_) {
            prompt_->ShowMessage(
                tr("The picture cannot be copied: there is not enough memory.").toStdString(),
                MessageIcon::Exclamation, MessageButtons::Ok);
        }
        return false;
    }
    // Reached with a finished image, so the earlier failures leave the clipboard's content in
    // place.
    QGuiApplication::clipboard()->setImage(copied);
    return true;
}

void ImageViewer::SyncBackgroundActions() {
    for (QAction* action : backgroundActions_->actions()) {
        action->setChecked(action->data().toInt() == static_cast<int>(background_));
    }
}

void ImageViewer::OpenContextMenu(const QPoint& globalPosition) {
    contextMenu_->popup(globalPosition);
}

void ImageViewer::ShowReadout(QPoint pixel) {
    // At zoom 16 one pixel covers 16 x 16 screen points; moves within it need no new probe.
    // Whoever changes the picture must reset readoutPixel_, or the old text would stay.
    if (readoutPixel_ == pixel) return;
    readoutPixel_ = pixel;
    pixelReadout_->setText(ReadoutText(pixel, format_, bytes_));
}

void ImageViewer::keyPressEvent(QKeyEvent* event) {
    // Shift and the keypad are left out, so Ctrl++ works whether "+" needs Shift or not.
    const Qt::KeyboardModifiers modifiers =
        event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
    // With Shift masked out, Ctrl+Shift+C and Ctrl+Shift+0 act like their forms without Shift.
    if (modifiers == Qt::ControlModifier) {
        switch (event->key()) {
            case Qt::Key_Plus:
            case Qt::Key_Equal:
                SetZoom(zoom() + 1);
                event->accept();
                return;
            case Qt::Key_Minus:
                SetZoom(zoom() - 1);
                event->accept();
                return;
            case Qt::Key_0:
                SetZoom(kMinZoom);
                event->accept();
                return;
            case Qt::Key_C:
                CopyPicture();
                event->accept();
                return;
            default:
                break;
        }
    }
    // This compares the unmasked modifiers, as Shift is part of the key here.
    if (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier) {
        OpenContextMenu(scrollArea_->viewport()->mapToGlobal(QPoint(8, 8)));
        event->accept();
        return;
    }
    // Other keys go on to QDialog, which closes on Escape.
    QDialog::keyPressEvent(event);
}

// A menu asked for by keyboard has no useful pointer position, so it opens just inside the
// viewport's top left corner.
void ImageViewer::contextMenuEvent(QContextMenuEvent* event) {
    OpenContextMenu(event->reason() == QContextMenuEvent::Mouse
                        ? event->globalPos()
                        : scrollArea_->viewport()->mapToGlobal(QPoint(8, 8)));
    event->accept();
}

// Turns Ctrl + wheel into zoom steps around the pointer; a wheel without Ctrl passes through and
// scrolls as usual.
bool ImageViewer::eventFilter(QObject* watched, QEvent* event) {
    // Wheel events that Qt synthesises do not travel to the parent, so picView takes its own.
    if (event->type() == QEvent::Wheel &&
        (watched == pictureView_ || watched == scrollArea_->viewport())) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        if (wheel->modifiers().testFlag(Qt::ControlModifier)) {
            // One notch is 120 units, and finer wheels send less at a time, so the rest is carried
            // over: three events of 50 make 150, which gives one step and leaves 30. Turning back
            // works alike, since -150 gives -1 and leaves -30.
            wheelRemainder_ += wheel->angleDelta().y();
            const int steps = wheelRemainder_ / 120;
            wheelRemainder_ -= steps * 120;
            if (steps != 0) {
                // The position is relative to the widget that got the event, while SetZoom expects
                // an anchor in the viewport's coordinates.
                const QPoint at = static_cast<QWidget*>(watched)->mapTo(
                    scrollArea_->viewport(), wheel->position().toPoint());
                SetZoom(zoom() + steps, at);
            }
            // Taken even when no full step has built up, or the picture would scroll between zoom
            // steps.
            wheel->accept();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace skn
