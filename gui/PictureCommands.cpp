/*
 * Brings image files into the package as picture entries and writes picture entries out as PNG
 * files. Import and replacement share one path: the file is decoded, a preview dialog yields a
 * format and the converted bytes, and ApplyPictureImport puts those bytes into the document.
 * Decoding and encoding run inside the prompt's RunWork, while dialogs and document changes stay
 * outside it. A result of -1 means that nothing was changed; failures have been reported by then,
 * so callers need no message of their own.
 */
#include "gui/PictureCommands.h"

#include <QCoreApplication>
#include <QDialog>
#include <QString>

#include "core/CodePage.h"
#include "core/FileSystem.h"
#include "core/PackageIo.h"
#include "core/Paths.h"
#include "document/ExtractionPlan.h"
#include "document/PictureTransfer.h"
#include "gui/PicturePreviewDialog.h"
#include "imaging/QtImageFileCodec.h"
#include "imaging/QtImages.h"

namespace skn {

namespace {

// Made when the dialog is shown, so that the descriptions are translated.
std::vector<FileFilter> ImageFilter() {
    return {
        {QCoreApplication::translate("PictureCommands", "Images (*.png *.bmp *.jpg *.jpeg *.gif)")
             .toStdString(),
         {"*.png", "*.bmp", "*.jpg", "*.jpeg", "*.gif"}},
        {QCoreApplication::translate("PictureCommands", "All Files (*.*)").toStdString(), {"*.*"}}};
}

// Prompt texts are UTF-8.
std::string Utf8(const QString& text) { return text.toStdString(); }
const std::string kLineBreak = "\n";

}  // namespace

PictureCommands::PictureCommands(Document& document, Prompt& prompt, QWidget* owner)
    : document_(document), prompt_(prompt), owner_(owner) {}

// Returns -1 so that a caller can report and leave in one statement. Within ties the status to the
// path before its message is shown.
std::int32_t PictureCommands::Fail(const std::string& path, const Status& status) {
    prompt_.ShowMessage(status.Within(path).message(), MessageIcon::Exclamation,
                        MessageButtons::Ok);
    return -1;
}

// The result starts as Cancelled, so a work function that never gets to run still leaves a failure
// here and not an image. The work function fills the local by reference, so RunWork must be done
// with it before this returns.
Result<Image> PictureCommands::ReadImage(const std::string& path) {
    // Off the window's thread: a large image takes seconds to decode.
    Result<Image> image = Status{ErrorCode::Cancelled, "cancelled"};
    prompt_.RunWork(Utf8(QCoreApplication::translate("PictureCommands", "Reading %1")
                             .arg(QString::fromStdString(FileNameOf(path)))),
                    0, false, [&](WorkProgress&) { image = ImageFiles().ReadImageFile(path); });
    return image;
}

// Imports the chosen files in order and returns the rows that took a picture. A file that fails or
// is declined adds no row and the loop goes on; only a cancel ends it. With three files of which
// the second cannot be decoded, the result holds the rows of the first and third.
std::vector<std::int32_t> PictureCommands::ImportPicture() {
    const std::vector<std::string> paths = ChooseFiles(
        prompt_, folders_, FileDialogKind::ImportPicture,
        Utf8(QCoreApplication::translate("PictureCommands", "Import Picture")), ImageFilter());
    std::vector<std::int32_t> rows;
    // Must live until the loop is over: it gathers the changes of all the files into one group.
    // Pictures imported before a cancel stay in the document.
    const ChangeGroup oneUndoStep(document_);
    for (const std::string& path : paths) {
        bool cancelled = false;
        if (const std::int32_t row = ImportOne(path, cancelled); row >= 0) rows.push_back(row);
        if (cancelled) break;
    }
    return rows;
}

// The cancel flag is dropped because there is no next file to stop; the caller sees -1 for a
// cancel and a failure alike.
std::int32_t PictureCommands::ImportPictureFile(const std::string& path) {
    bool cancelled = false;
    return ImportOne(path, cancelled);
}

// An empty result means the user backed out, not that an error needs reporting. The path serves
// only the title; targetText gives the dialog its line about the affected entry for a format.
std::optional<std::pair<PictureFormat, ByteBuffer>> PictureCommands::Preview(
    Image image, const std::string& path, PictureFormat preselected, bool formatFixed,
    std::function<QString(PictureFormat)> targetText) {
    PicturePreviewDialog preview(std::move(image), preselected, formatFixed, std::move(targetText),
                                 owner_);
    preview.setWindowTitle(QCoreApplication::translate("PictureCommands", "Import Picture - %1")
                               .arg(QString::fromStdString(FileNameOf(path))));
    const int answer = runPreview_ ? runPreview_(preview) : preview.exec();
    // Accepting is not enough: without a conversion there are no bytes to hand on, so that case
    // counts as backing out too.
    if (answer != QDialog::Accepted || !preview.conversion()) return std::nullopt;
    return std::pair{preview.format(), preview.bytes()};
}

// Sets cancelled only when the preview or the replace question is cancelled. Failures leave it
// alone, which lets ImportPicture go on with the next file.
std::int32_t PictureCommands::ImportOne(const std::string& path, bool& cancelled) {
    const PictureImportPlan plan = PlanPictureImport(path);
    Result<Image> image = ReadImage(path);
    if (!image) return Fail(path, image.status());

    const PictureFormat preselected = plan.FormatOf(image.value());
    // Checked before the preview so that a name the package cannot hold costs no work; the
    // format's extension is ASCII, so the choice of format cannot change the answer.
    if (Result<PictureImportTarget> first = plan.TargetIn(document_.package(), preselected);
        !first) {
        return Fail(path, first.status());
    }
    const ImportName name = plan.name;
    auto chosen =
        Preview(std::move(image).value(), path, preselected, plan.fixedFormat.has_value(),
                [name](PictureFormat format) {
                    return QCoreApplication::translate("PictureCommands", "Adds the entry %1")
                        .arg(QString::fromStdString(name.EntryName(format)));
                });
    if (!chosen) {
        cancelled = true;
        return -1;
    }
    // Worked out again because the entry's name depends on the format, and the user may have
    // picked another than the preselected one. A different existing entry, or none, may now match.
    Result<PictureImportTarget> target = plan.TargetIn(document_.package(), chosen->first);
    if (!target) return Fail(path, target.status());
    // A second entry of the same name would shadow or be shadowed by the first.
    if (const std::int32_t existing = target.value().existing; existing >= 0) {
        const std::string shown =
            ToCharacterView(document_.package().entries[static_cast<std::size_t>(existing)].name);
        if (const ReplaceChoice answer = prompt_.AskReplaceEntry(shown);
            answer != ReplaceChoice::Replace) {
            // Any answer but Replace keeps the existing entry; only Cancel also ends the batch.
            cancelled = answer == ReplaceChoice::Cancel;
            return -1;
        }
    }
    Result<std::size_t> row =
        ApplyPictureImport(document_, target.value(), std::move(chosen->second), true);
    if (!row) return Fail(path, row.status());
    return static_cast<std::int32_t>(row.value());
}

void PictureCommands::Replace(std::size_t row, DocumentCommands& commands) {
    const std::string path = commands.ChooseReplacement();
    if (path.empty()) return;
    // A picture entry takes an image through the preview, converted to its own format.
    const bool image = IsImageFile(path);
    // The range check must come before the entry is read. A row past the end, a file that is no
    // image and an entry that is no picture all go to ReplaceWith.
    if (image && row < document_.package().entries.size() &&
        IsPicture(document_.package().entries[row])) {
        ReplaceWithImage(row, path);
        return;
    }
    commands.ReplaceWith(row, path);
}

// The target is settled before the file is read, so an entry that cannot take a picture is
// reported without decoding anything.
std::int32_t PictureCommands::ReplaceWithImage(std::size_t row, const std::string& path) {
    Result<PictureImportTarget> target = PlanPictureReplace(document_.package(), row);
    if (!target) return Fail(path, target.status());
    Result<Image> image = ReadImage(path);
    if (!image) return Fail(path, image.status());
    const QString entry = QString::fromStdString(target.value().entryText);
    // The format is fixed to the entry's own, so the text names the same entry whatever format is
    // passed.
    auto chosen = Preview(
        std::move(image).value(), path, target.value().format, true, [entry](PictureFormat) {
            return QCoreApplication::translate("PictureCommands", "Replaces the entry %1")
                .arg(entry);
        });
    if (!chosen) return -1;
    Result<std::size_t> replaced =
        ApplyPictureImport(document_, target.value(), std::move(chosen->second), true);
    if (!replaced) return Fail(path, replaced.status());
    return static_cast<std::int32_t>(replaced.value());
}

void PictureCommands::ExportPng(const std::vector<std::int32_t>& rows) {
    const std::string chosen = prompt_.BrowseForFolder(
        Utf8(QCoreApplication::translate("PictureCommands", "Browser for Folder")));
    if (chosen.empty()) return;

    const SkinPackage& package = document_.package();
    const ExtractionPlan plan = PlanPictureExport(document_, PictureRows(package, rows), chosen);
    // One answer covers all the files that already exist, and it is asked before the work starts.
    const ReplaceChoice answer = AskToReplaceExisting(prompt_, plan);
    if (answer == ReplaceChoice::Cancel) return;
    const bool replace = answer == ReplaceChoice::Replace;

    // Filled by the work function through references and read only after RunWork returns.
    std::vector<std::size_t> written;
    std::vector<std::string> skipped;
    std::vector<Status> failures;
    // Off the window's thread: a large picture takes seconds to encode.
    prompt_.RunWork(
        Utf8(QCoreApplication::translate("PictureCommands", "Exporting pictures")),
        plan.items.size(), true, [&](WorkProgress& work) {
            AtomicWriteOptions options;
            options.followLink = false;
            options.keepPermissions = false;
            for (std::size_t done = 0; done < plan.items.size(); ++done) {
                // Stopping keeps the files already written. If the third of five is refused,
                // Advance(2) returns false and the message counts at most two; the rest are listed
                // nowhere.
                if (!work.Advance(done)) break;
                const ExtractionItem& item = plan.items[done];
                if (item.action == ExtractionItem::Action::Write && item.exists && !replace) {
                    skipped.push_back(item.fileName);
                    continue;
                }
                Result<PictureToWrite> picture = PictureForExport(package, item);
                if (!picture) {
                    // A failure is collected, not shown, so the remaining pictures are still
                    // exported.
                    failures.push_back(picture.status());
                    continue;
                }
                if (Status status = ImageFiles().WritePng(item.target, picture.value().image,
                                                          picture.value().withAlpha, options);
                    !status) {
                    failures.push_back(std::move(status));
                    continue;
                }
                written.push_back(item.index);
            }
        });

    const std::size_t n = written.size();
    // The count goes in first and the folder last, so a folder name containing "%1" is not taken
    // for a placeholder. Zero uses the plural text.
    std::string text = Utf8(
        (n == 1 ? QCoreApplication::translate("PictureCommands", "%1 picture exported to\n%2")
                : QCoreApplication::translate("PictureCommands", "%1 pictures exported to\n%2"))
            .arg(n)
            .arg(QString::fromStdString(plan.folder)));
    if (!skipped.empty()) {
        text +=
            kLineBreak + kLineBreak +
            Utf8(QCoreApplication::translate("PictureCommands", "Kept, since they already exist:"));
        for (const std::string& file : skipped) text += kLineBreak + file;
    }
    // Shown even when nothing was written. Of four pictures with one kept and one failed, this
    // reports two and names the kept file; the failure follows in a second message.
    prompt_.ShowMessage(text, MessageIcon::None, MessageButtons::Ok);

    if (failures.empty()) return;
    std::string list = Utf8(
        QCoreApplication::translate("PictureCommands", "These pictures could not be exported:"));
    for (const Status& failure : failures) list += kLineBreak + failure.message();
    prompt_.ShowMessage(list, MessageIcon::Exclamation, MessageButtons::Ok);
}

}  // namespace skn
