#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "document/Document.h"
#include "editor/DialogFolders.h"
#include "editor/DocumentCommands.h"
#include "editor/Prompt.h"
#include "pictures/Image.h"
#include "pictures/PictureFormats.h"

class QString;
class QWidget;

namespace skn {

class PicturePreviewDialog;

// The entry list's picture commands over one document: Import Picture, Replace and Export as
// PNG. Each
// asks what it needs through the prompt and the preview dialog, runs the document's picture
// transfer and reports the outcome; the window only calls them and selects what they return.
class PictureCommands {
  public:
    // Runs the prepared preview and returns its result code: QDialog::Accepted goes on,
    // anything else changes nothing. The default runs it modally.
    using PreviewRunner = std::function<int(PicturePreviewDialog& preview)>;

    // document and prompt must outlive the commands; owner (may be null) is the preview's
    // parent.
    PictureCommands(Document& document, Prompt& prompt, QWidget* owner);

    // Where Import Picture's dialog starts and what it remembers; folders must outlive the
    // commands. Without it the dialog starts in the current folder.
    void SetFolders(DialogFolders* folders) { folders_ = folders; }

    // Replaces the modal loop of the preview; empty restores it.
    void SetPreviewRunner(PreviewRunner run) { runPreview_ = std::move(run); }

    // The Open dialog over images, then ImportPictureFile for each chosen image in turn: a
    // preview that is cancelled stops the images after it, one that fails is reported and
    // passed over. Returns the rows of the entries made or replaced, in order; none when the
    // dialog was cancelled or nothing changed. One Undo takes them all back.
    std::vector<std::int32_t> ImportPicture();
    // Reads the image and previews its conversion; OK adds a new last entry named as skntool
    // import names it ("X.B15.png" gives X.B15, "X.png" gives X.B15 or X.TGF by the format
    // chosen, preselected TGF when any pixel is less than opaque). When an entry of that name
    // is there already (letter case ignored), the replace question naming it comes first:
    // Yes replaces it in place, No and Cancel add nothing, Cancel counting as a cancelled
    // preview. Returns the row of the entry made or replaced, or -1 when nothing changed:
    // cancelled, or after a message naming the file and the cause (an image that cannot be
    // read, a name the package cannot hold). The change is undoable.
    std::int32_t ImportPictureFile(const std::string& path);
    // Replace on the entry at row: the Open dialog of Replace, then an image onto a picture
    // entry through ReplaceWithImage, any other file through commands' ReplaceWith, its bytes
    // as they are.
    void Replace(std::size_t row, DocumentCommands& commands);
    // Reads the image and previews its conversion into the picture entry at row, in the
    // entry's own format; OK replaces the entry's data in place (name and position kept).
    // Returns the row, or -1 when nothing changed: cancelled, or after a message naming the
    // file and the cause. The change is undoable.
    std::int32_t ReplaceWithImage(std::size_t row, const std::string& path);

    // The folder dialog, then each selected ".B15" and ".TGF" entry written into the folder as
    // its extracted file name followed by ".png": the RGB view of a B15, the RGBA view of a
    // TGF, each file atomically. Other rows are passed over. Files already there are replaced
    // only after the replace question (Yes replaces, No skips them, Cancel writes nothing).
    // Shows the count report, then one message listing what failed (damaged or malformed
    // entries, refused or repeated names, write failures). Never changes the document.
    void ExportPng(const std::vector<std::int32_t>& rows);

  private:
    // ImportPictureFile, telling a cancelled preview apart from a failure.
    std::int32_t ImportOne(const std::string& path, bool& cancelled);
    // Shows the preview of the image for the target and returns its entry data, or nothing
    // when it was cancelled.
    std::optional<std::pair<PictureFormat, ByteBuffer>> Preview(
        Image image, const std::string& path, PictureFormat preselected, bool formatFixed,
        std::function<QString(PictureFormat)> targetText);
    // The image file decoded (ReadImageFile) off the window's thread.
    Result<Image> ReadImage(const std::string& path);
    // Reports the failure of the image at path; -1.
    std::int32_t Fail(const std::string& path, const Status& status);

    Document& document_;
    Prompt& prompt_;
    QWidget* owner_;
    DialogFolders* folders_ = nullptr;
    PreviewRunner runPreview_;
};

}  // namespace skn
