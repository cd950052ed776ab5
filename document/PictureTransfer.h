#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/Package.h"
#include "core/Status.h"
#include "document/Document.h"
#include "document/ExtractionPlan.h"
#include "document/PictureNames.h"
#include "pictures/Image.h"
#include "pictures/PictureFormats.h"

namespace skn {

// The one flow of pictures into and out of a document that the editor and skntool share.
// Reading images and writing PNG files stay with the caller (imaging/); the questions and
// the printing stay with each front end.

// The entry that one image becomes, for one format.
struct PictureImportTarget {
    PictureFormat format = PictureFormat::B15;
    std::string entryText;   // the entry's name, UTF-8
    std::string entryBytes;  // the same name in package bytes
    // The row of the entry of that name (letter case ignored, as the player looks names
    // up), which the import would replace; -1 when the name is new.
    std::int32_t existing = -1;
};

// Importing one image file: its name and the format it may take, before the image is read.
struct PictureImportPlan {
    std::string imagePath;
    ImportName name;
    // The format the name or the caller fixes; nullopt lets the image's opacity choose.
    std::optional<PictureFormat> fixedFormat;

    // The format an image takes: the fixed one, else TGF when any pixel is less than opaque
    // and B15 otherwise.
    PictureFormat FormatOf(const Image& image) const;
    // The entry the image becomes in that format. Fails as PictureEntryBytes does
    // (Encoding, FormatLimit, NameRefused), naming the entry.
    Result<PictureImportTarget> TargetIn(const SkinPackage& package, PictureFormat format) const;
};

// Plans the import of the image at imagePath (only its last component names it). The name's
// own format is fixed first; else `requested` (a format the caller asks for), if any.
PictureImportPlan PlanPictureImport(const std::string& imagePath,
                                    std::optional<PictureFormat> requested = {});

// Stores an entry's data made by ConvertImage as the target's entry: with replaceExisting and
// an existing entry, that entry's data in place (name and position kept); otherwise a new
// last entry. Undoable as one change. Returns the row; fails as the document's insertion or
// replacement fails, the document then unchanged.
Result<std::size_t> ApplyPictureImport(Document& document, const PictureImportTarget& target,
                                       ByteBuffer entryData, bool replaceExisting);

// Replacing the picture entry at `row` with an image: the target is that entry itself, in
// its own format. Fails with NotFound for a row out of range and BadPicture for an entry
// that is not a picture.
Result<PictureImportTarget> PlanPictureReplace(const SkinPackage& package, std::size_t row);

// The rows (in that order) that are pictures, as indexes; other rows and rows out of range
// are passed over.
std::vector<std::size_t> PictureRows(const SkinPackage& package,
                                     const std::vector<std::int32_t>& rows);

// What exporting the picture entries at `indexes` (in that order) as PNG files into `folder`
// would do: extraction's plan with ".png" after each file name, so that export refuses and
// reports the same names and clashes as Extract. Every index must be a picture's.
ExtractionPlan PlanPictureExport(const Document& document, const std::vector<std::size_t>& indexes,
                                 const std::string& folder);

// The same for a package whose own file is `ownPath` (never a target; empty for none), as
// PlanExtraction takes it. Reads the entries' names alone.
ExtractionPlan PlanPictureExport(const SkinPackage& package, const std::string& ownPath,
                                 const std::vector<std::size_t>& indexes,
                                 const std::string& folder);

// A picture entry's pixels, ready to be written as a PNG.
struct PictureToWrite {
    Image image;
    bool withAlpha = false;  // the format has an opacity, so the PNG keeps one
};

// The view of the picture that a planned export item writes. Fails with the item's own
// failure: Exists for a Duplicate ("another selected entry has the same name"), the refusal of
// a Refused item, Damaged for a stream that did not unpack, or the decoder's BadPicture or
// OutOfMemory (with the subject `entry "NAME"`).
Result<PictureToWrite> PictureForExport(const SkinPackage& package, const ExtractionItem& item);

}  // namespace skn
