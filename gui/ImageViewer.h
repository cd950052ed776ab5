#pragma once

#include <QColor>
#include <QDialog>
#include <QImage>
#include <QPoint>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "editor/DialogFolders.h"
#include "editor/Prompt.h"
#include "gui/PictureView.h"
#include "pictures/Conversion.h"

class QActionGroup;
class QLabel;
class QMenu;
class QScrollArea;

namespace skn {

// What picView is cleared to before a picture is drawn.
enum class ViewerBackground { Default, Checkerboard, Black, White, Other };

// The image viewer: picView at the client origin in a scroll area filling the window, 256 x 192
// client pixels at first, with the readout of the pixel under the pointer (lblPixel) below it.
// Ctrl + wheel, Ctrl++ (or Ctrl+=), Ctrl+- and Ctrl+0 zoom; its context menu (right button,
// Menu key, Shift+F10) zooms, picks the background, saves the picture as PNG and copies it.
class ImageViewer : public QDialog {
    Q_OBJECT

  public:
    static constexpr int kMinZoom = 1;
    static constexpr int kMaxZoom = 16;

    // Asks the user for a colour, starting from initial; nullopt when the user cancels.
    using ColourChooser =
        std::function<std::optional<QColor>(QWidget* parent, const QColor& initial)>;

    // A hidden viewer captioned "Image Viewer", centred over owner when shown, with owner's
    // icon, at 1:1 on the default background; picView holds the focus. owner may be null.
    explicit ImageViewer(QWidget* owner);

    PictureView& pictureView() { return *pictureView_; }

    // Keeps a copy of the bytes and draws them into picView with DrawB15 or DrawTgf over the
    // current background, at the current zoom. Returns the decoder's status; a picture it
    // refuses part-way stays drawn as far as the decoder got.
    Status ShowPicture(PictureFormat format, std::span<const std::uint8_t> bytes);

    // Zooms to zoom, clamped to 1..16, keeping the picture point under anchor (a point of the
    // scroll area's viewport) in place; the viewport's centre when anchor is empty.
    void SetZoom(int zoom, std::optional<QPoint> anchor = std::nullopt);
    int zoom() const;

    // Switches the background and draws the picture given to ShowPicture again over it, so
    // partly transparent pixels blend with the new one. colour counts for Other only.
    void SetBackground(ViewerBackground background, const QColor& colour = {});
    ViewerBackground background() const { return background_; }
    // The colour an Other background shows; the default face colour before one was chosen.
    QColor backgroundColour() const;

    // Asks the colour chooser for an Other background; a cancelled choice changes nothing.
    void ChooseBackgroundColour();
    // Replaces the chooser, which by default shows the system's colour dialog.
    void SetColourChooser(ColourChooser chooser) { chooseColour_ = std::move(chooser); }

    // What Save as PNG asks and reports through; the prompt must outlive the viewer. Without
    // one, Save as PNG is disabled and Copy reports nothing.
    void SetPrompt(Prompt* prompt) { prompt_ = prompt; }
    // Where Save as PNG's dialog starts and what it remembers; folders must outlive the
    // viewer. Without it the dialog starts in the current folder.
    void SetFolders(DialogFolders* folders) { folders_ = folders; }

    // Save as PNG: the Save dialog (which asks before replacing a file), then the RGB view of a
    // B15 or the RGBA view of a TGF written there atomically. A picture whose view cannot be
    // had, or a failed write, is reported. False when nothing was written.
    bool SaveAsPng();
    // Copy: the RGBA view of the picture to the clipboard as an image. A picture whose view
    // cannot be had is reported and leaves the clipboard alone. False when nothing was copied.
    bool CopyPicture();

    // The context menu, built once; it opens as a popup, so it does not block.
    QMenu* contextMenu() const { return contextMenu_; }
    QScrollArea* scrollArea() const { return scrollArea_; }
    QLabel* pixelReadout() const { return pixelReadout_; }

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void BuildContextMenu();
    void OpenContextMenu(const QPoint& globalPosition);
    Status Redraw();
    void ShowReadout(QPoint pixel);
    void SyncBackgroundActions();
    // The view of the picture shown, or nullopt after reporting why there is none with
    // `failure`, a message whose %1 takes the cause.
    std::optional<Image> PictureImage(const QString& failure);

    QScrollArea* scrollArea_;
    PictureView* pictureView_;
    QLabel* pixelReadout_;
    QMenu* contextMenu_ = nullptr;
    QActionGroup* backgroundActions_ = nullptr;
    ColourChooser chooseColour_;
    Prompt* prompt_ = nullptr;
    DialogFolders* folders_ = nullptr;

    std::optional<PictureFormat> format_;
    std::vector<std::uint8_t> bytes_;
    ViewerBackground background_ = ViewerBackground::Default;
    QRgb defaultColour_;
    QColor otherColour_;
    std::optional<QPoint> readoutPixel_;
    int wheelRemainder_ = 0;
};

}  // namespace skn
