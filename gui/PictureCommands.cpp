#include "gui/PictureCommands.h"

#include <QCoreApplication>
#include <QDialog>
#include <QString>
#include <algorithm>

#include "core/CodePage.h"
#include "core/FileSystem.h"
#include "core/PackageIo.h"
#include "core/Paths.h"
#include "document/DocumentCommands.h"
#include "document/PictureNames.h"
#include "gui/PicturePreviewDialog.h"
#include "imaging/QtImages.h"
#include "pictures/Conversion.h"

namespace skn {

namespace {

// Made when the dialog is shown, so that the descriptions are translated.
std::string ImageFilter() {
    return QCoreApplication::translate("PictureCommands", "Images (*.png *.bmp *.jpg *.jpeg *.gif)")
               .toStdString() +
           '\0' + "*.png;*.bmp;*.jpg;*.jpeg;*.gif" + '\0' +
           QCoreApplication::translate("PictureCommands", "All Files (*.*)").toStdString() + '\0' +
           "*.*" + '\0';
}

// Prompt texts are UTF-8.
std::string Utf8(const QString& text) { return text.toStdString(); }
const std::string kLineBreak = "\r\n";

std::string EntryView(const SkinPackage& package, std::size_t index) {
    return ToCharacterView(package.entries[index].name);
}

}  // namespace

PictureCommands::PictureCommands(Document& document, Prompt& prompt, QWidget* owner)
    : document_(document), prompt_(prompt), owner_(owner) {}

std::vector<std::int32_t> PictureCommands::ImportPicture(
    const std::vector<std::int32_t>& selectedRows) {
    std::int32_t filterIndex = 1;
    const std::string folder =
        folders_ ? folders_->InitialFolder(FileDialogKind::ImportPicture) : CurrentFolder();
    const std::vector<std::string> paths = prompt_.ShowOpenFilesDialog(
        Utf8(QCoreApplication::translate("PictureCommands", "Import Picture")), ImageFilter(),
        folder, filterIndex);
    if (folders_ && !paths.empty()) folders_->Chosen(FileDialogKind::ImportPicture, paths.front());
    // Replacing in place only makes sense for one image.
    const std::vector<std::int32_t> replaceable =
        paths.size() == 1 ? selectedRows : std::vector<std::int32_t>{};
    std::vector<std::int32_t> rows;
    const ChangeGroup oneUndoStep(document_);
    for (const std::string& path : paths) {
        bool cancelled = false;
        if (const std::int32_t row = ImportOne(path, replaceable, cancelled); row >= 0) {
            rows.push_back(row);
        }
        if (cancelled) break;
    }
    return rows;
}

std::int32_t PictureCommands::ImportPictureFile(const std::string& path,
                                                const std::vector<std::int32_t>& selectedRows) {
    bool cancelled = false;
    return ImportOne(path, selectedRows, cancelled);
}

std::int32_t PictureCommands::ImportOne(const std::string& path,
                                        const std::vector<std::int32_t>& selectedRows,
                                        bool& cancelled) {
    const auto fail = [this, &path](const Status& status) {
        prompt_.ShowMessage(status.Within(path).message(), MessageIcon::Exclamation,
                            MessageButtons::Ok);
        return -1;
    };
    const SkinPackage& package = document_.package();
    std::optional<std::size_t> replaced;
    std::optional<PictureFormat> replacedFormat;
    if (selectedRows.size() == 1 && selectedRows.front() >= 0 &&
        static_cast<std::size_t>(selectedRows.front()) < package.entries.size()) {
        const auto row = static_cast<std::size_t>(selectedRows.front());
        if (const PictureFormatInfo* format = FormatForName(EntryView(package, row))) {
            replacedFormat = format->format;
            replaced = row;
        }
    }

    Result<Image> image = ReadImageFile(path);
    if (!image) return fail(image.status());

    const ImportName name = ImportNameOf(path);
    const PictureFormat preselected =
        replacedFormat ? *replacedFormat : name.FormatOf(image.value());
    PicturePreviewDialog::TargetText target;
    if (replaced) {
        const QString entry = QString::fromStdString(EntryView(package, *replaced));
        target = [entry](PictureFormat) {
            return QCoreApplication::translate("PictureCommands", "Replaces the entry %1")
                .arg(entry);
        };
    } else {
        // Checked before the preview so that a name the package cannot hold costs no work;
        // the format's extension is ASCII, so the choice of format cannot change the answer.
        if (Result<std::string> bytes = PictureEntryBytes(name.EntryName(preselected)); !bytes) {
            return fail(bytes.status());
        }
        target = [name](PictureFormat format) {
            return QCoreApplication::translate("PictureCommands", "Adds the entry %1")
                .arg(QString::fromStdString(name.EntryName(format)));
        };
    }

    PicturePreviewDialog preview(std::move(image).value(), preselected,
                                 replaced.has_value() || name.namedFormat.has_value(),
                                 std::move(target), owner_);
    preview.setWindowTitle(QCoreApplication::translate("PictureCommands", "Import Picture - %1")
                               .arg(QString::fromStdString(FileNameOf(path))));
    const int answer = runPreview_ ? runPreview_(preview) : preview.exec();
    if (answer != QDialog::Accepted || !preview.conversion()) {
        cancelled = true;
        return -1;
    }

    ByteBuffer bytes = preview.bytes();
    if (replaced) {
        if (Status status = document_.ReplaceEntryFile(*replaced, std::move(bytes)); !status) {
            return fail(status);
        }
        return static_cast<std::int32_t>(*replaced);
    }
    const std::string typed = name.EntryName(preview.format());
    Result<std::string> entryName = PictureEntryBytes(typed);
    if (!entryName) return fail(entryName.status());
    // A second entry of the same name would shadow or be shadowed by the first.
    const auto& entries = document_.package().entries;
    const auto same = std::find_if(entries.begin(), entries.end(), [&](const SkinEntry& entry) {
        return entry.name == entryName.value();
    });
    if (same != entries.end()) {
        const MessageAnswer answer = prompt_.ShowMessage(
            Utf8(QCoreApplication::translate("PictureCommands",
                                             "%1 already exists in the package.\r\n"
                                             "Do you want to replace it?")
                     .arg(QString::fromStdString(typed))),
            MessageIcon::Exclamation, MessageButtons::YesNoCancel);
        if (answer != MessageAnswer::Yes) {
            cancelled = answer == MessageAnswer::Cancel;
            return -1;
        }
        const auto row = static_cast<std::size_t>(same - entries.begin());
        if (Status status = document_.ReplaceEntryFile(row, std::move(bytes)); !status) {
            return fail(status);
        }
        return static_cast<std::int32_t>(row);
    }
    if (Status status = document_.InsertEntry(std::move(entryName).value(), std::move(bytes));
        !status) {
        return fail(status);
    }
    return static_cast<std::int32_t>(document_.package().entries.size() - 1);
}

void PictureCommands::ExportPng(const std::vector<std::int32_t>& rows) {
    const std::string chosen = prompt_.BrowseForFolder(
        Utf8(QCoreApplication::translate("PictureCommands", "Browser for Folder")));
    if (chosen.empty()) return;

    const SkinPackage& package = document_.package();
    std::vector<std::size_t> pictures;
    for (const std::int32_t row : rows) {
        if (row >= 0 && static_cast<std::size_t>(row) < package.entries.size() &&
            FormatForName(EntryView(package, static_cast<std::size_t>(row)))) {
            pictures.push_back(static_cast<std::size_t>(row));
        }
    }
    // Extraction's plan names the files, each with ".png" after it, and refuses the same names.
    const ExtractionPlan plan = document_.PlanExtraction(pictures, chosen, ".png");
    const MessageAnswer answer = AskToReplaceExisting(prompt_, plan);
    if (answer == MessageAnswer::Cancel) return;
    const bool replace = answer == MessageAnswer::Yes;

    std::vector<std::size_t> written;
    std::vector<std::string> skipped;
    std::vector<Status> failures;
    {
        const auto work = prompt_.BeginWork(
            Utf8(QCoreApplication::translate("PictureCommands", "Exporting pictures")),
            plan.items.size(), true);
        AtomicWriteOptions options;
        options.followLink = false;
        options.keepPermissions = false;
        for (std::size_t done = 0; done < plan.items.size(); ++done) {
            if (!work->Advance(done)) break;
            const ExtractionItem& item = plan.items[done];
            const SkinEntry& entry = package.entries[item.index];
            const std::string subject =
                Utf8(QCoreApplication::translate("PictureCommands", "entry \"%1\"")
                         .arg(QString::fromStdString(EntryView(package, item.index))));
            if (item.action == ExtractionItem::Action::Duplicate) {
                failures.emplace_back(
                    ErrorCode::Exists, subject,
                    Utf8(QCoreApplication::translate("PictureCommands",
                                                     "another selected entry has the same name")));
                continue;
            }
            if (item.action == ExtractionItem::Action::Refused) {
                failures.push_back(item.refusal);
                continue;
            }
            if (item.exists && !replace) {
                skipped.push_back(item.fileName);
                continue;
            }
            if (entry.damaged()) {
                failures.push_back(DamagedEntryFault(entry));
                continue;
            }
            const PictureFormat format = FormatForName(EntryView(package, item.index))->format;
            Result<Image> view = FormatInfo(format).view(entry.data);
            if (!view) {
                failures.push_back(view.status().Within(subject));
                continue;
            }
            if (Status status =
                    WritePng(item.target, view.value(), FormatInfo(format).hasAlpha, options);
                !status) {
                failures.push_back(std::move(status));
                continue;
            }
            written.push_back(item.index);
        }
    }

    const std::size_t n = written.size();
    std::string text = Utf8(
        (n == 1 ? QCoreApplication::translate("PictureCommands", "%1 picture exported to\r\n%2")
                : QCoreApplication::translate("PictureCommands", "%1 pictures exported to\r\n%2"))
            .arg(n)
            .arg(QString::fromStdString(plan.folder)));
    if (!skipped.empty()) {
        text +=
            kLineBreak + kLineBreak +
            Utf8(QCoreApplication::translate("PictureCommands", "Kept, since they already exist:"));
        for (const std::string& file : skipped) text += kLineBreak + file;
    }
    prompt_.ShowMessage(text, MessageIcon::None, MessageButtons::Ok);

    if (failures.empty()) return;
    std::string list = Utf8(
        QCoreApplication::translate("PictureCommands", "These pictures could not be exported:"));
    for (const Status& failure : failures) list += kLineBreak + failure.message();
    prompt_.ShowMessage(list, MessageIcon::Exclamation, MessageButtons::Ok);
}

}  // namespace skn
