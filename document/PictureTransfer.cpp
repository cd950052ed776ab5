/*
 * Plans how pictures enter and leave a package, then stores or decodes them. An import runs from
 * PlanPictureImport through FormatOf and TargetIn to ApplyPictureImport, while PlanPictureReplace
 * builds the same kind of target straight from an existing row. An export is planned by
 * PlanPictureExport and decoded item by item in PictureForExport. Targets and plan items hold row
 * numbers, so they fit only the package state they were made from.
 */
#include "document/PictureTransfer.h"

#include <optional>

#include "core/CodePage.h"
#include "core/Paths.h"
#include "core/Translation.h"

namespace skn {

namespace {

std::string EntrySubject(const SkinEntry& entry) {
    return FillIn(Translate("PictureTransfer", "entry %1"), {QuotedEntryName(entry.name)});
}

}  // namespace

PictureFormat PictureImportPlan::FormatOf(const Image& image) const {
    return fixedFormat ? *fixedFormat : FormatFor(image);
}

Result<PictureImportTarget> PictureImportPlan::TargetIn(const SkinPackage& package,
                                                        PictureFormat format) const {
    PictureImportTarget target;
    target.format = format;
    target.entryText = name.EntryName(format);
    Result<std::string> bytes = PictureEntryBytes(target.entryText);
    // Returning here keeps a name that cannot be stored from reaching the lookup, which works on
    // package bytes.
    if (!bytes) return bytes.status();
    target.entryBytes = std::move(bytes).value();
    const std::optional<std::size_t> existing = FindEntryForPlayer(package, target.entryBytes);
    // A match at index 0 gives 0, which ApplyPictureImport still counts as existing because it
    // tests for >= 0.
    target.existing = existing ? static_cast<std::int32_t>(*existing) : -1;
    return target;
}

PictureImportPlan PlanPictureImport(const std::string& imagePath,
                                    std::optional<PictureFormat> requested) {
    PictureImportPlan plan;
    plan.imagePath = imagePath;
    plan.name = ImportNameOf(imagePath);
    // The name wins over the caller: "play.TGF.png" stays TGF even when B15 is requested. With
    // neither set, fixedFormat stays empty and FormatOf asks FormatFor.
    plan.fixedFormat = plan.name.namedFormat ? plan.name.namedFormat : requested;
    return plan;
}

Result<std::size_t> ApplyPictureImport(Document& document, const PictureImportTarget& target,
                                       ByteBuffer entryData, bool replaceExisting) {
    // Without replaceExisting, a target whose name is already present goes on to the insertion
    // below, and the document's status decides the outcome.
    if (replaceExisting && target.existing >= 0) {
        const auto row = static_cast<std::size_t>(target.existing);
        if (Status status = document.ReplaceWithFileBytes(row, std::move(entryData)); !status) {
            return status;
        }
        return row;
    }
    if (Status status = document.InsertFileBytes(target.entryBytes, std::move(entryData));
        !status) {
        return status;
    }
    // Relies on the insertion appending: with 4 entries before, the size is now 5 and the new row
    // is 4.
    return document.package().entries.size() - 1;
}

Result<PictureImportTarget> PlanPictureReplace(const SkinPackage& package, std::size_t row) {
    if (row >= package.entries.size()) {
        // Messages count entries from 1, so row 7 is reported as entry 8.
        return Status{ErrorCode::NotFound, FillIn(Translate("Document", "there is no entry %1"),
                                                  {std::to_string(row + 1)})};
    }
    const SkinEntry& entry = package.entries[row];
    const PictureFormatInfo* format = FormatOfEntry(entry);
    if (!format) {
        return Status{ErrorCode::BadPicture, EntrySubject(entry),
                      Translate("PictureTransfer", "it is not a .B15 or .TGF picture")};
    }
    PictureImportTarget target;
    target.format = format->format;
    target.entryText = ToCharacterView(entry.name);
    // The stored bytes are taken as they are, not encoded again from entryText, so the name does
    // not pass through PictureEntryBytes.
    target.entryBytes = entry.name;
    target.existing = static_cast<std::int32_t>(row);
    return target;
}

std::vector<std::size_t> PictureRows(const SkinPackage& package,
                                     const std::vector<std::int32_t>& rows) {
    std::vector<std::size_t> pictures;
    for (const std::int32_t row : rows) {
        // Both bounds are tested before the entry is indexed. A row listed twice is kept twice.
        if (row >= 0 && static_cast<std::size_t>(row) < package.entries.size() &&
            IsPicture(package.entries[static_cast<std::size_t>(row)])) {
            pictures.push_back(static_cast<std::size_t>(row));
        }
    }
    return pictures;
}

ExtractionPlan PlanPictureExport(const Document& document, const std::vector<std::size_t>& indexes,
                                 const std::string& folder) {
    return PlanPictureExport(document.package(), document.path(), indexes, folder);
}

ExtractionPlan PlanPictureExport(const SkinPackage& package, const std::string& ownPath,
                                 const std::vector<std::size_t>& indexes,
                                 const std::string& folder) {
    std::vector<std::size_t> pictures;
    for (const std::size_t index : indexes) {
        // Dropped indexes shift the later ones, so a caller must match plan items by their index
        // field, not by position in indexes.
        if (index < package.entries.size() && IsPicture(package.entries[index])) {
            pictures.push_back(index);
        }
    }
    return PlanExtraction(package, ownPath, pictures, folder, ".png");
}

Result<PictureToWrite> PictureForExport(const SkinPackage& package, const ExtractionItem& item) {
    if (item.index >= package.entries.size()) {
        return Status{ErrorCode::NotFound, FillIn(Translate("Document", "there is no entry %1"),
                                                  {std::to_string(item.index + 1)})};
    }
    const SkinEntry& entry = package.entries[item.index];
    // The plan's own verdict comes before any look at the data, so a duplicate that is also
    // damaged is reported as a duplicate.
    switch (item.action) {
        case ExtractionItem::Action::Duplicate:
            return DuplicateTargetFault(entry);
        case ExtractionItem::Action::Refused:
            return item.refusal;
        case ExtractionItem::Action::Write:
            break;
    }
    if (entry.damaged()) return DamagedEntryFault(entry);
    const PictureFormatInfo* format = FormatOfEntry(entry);
    if (!format) {
        return Status{ErrorCode::BadPicture, EntrySubject(entry),
                      Translate("PictureTransfer", "it is not a .B15 or .TGF picture")};
    }
    Result<Image> view = format->view(entry.data);
    if (!view) return view.status().Within(EntrySubject(entry));
    return PictureToWrite{std::move(view).value(), format->hasAlpha};
}

}  // namespace skn
