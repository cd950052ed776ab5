#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "core/Package.h"
#include "core/PackageIo.h"
#include "core/Status.h"
#include "document/FolderManifest.h"
#include "pictures/Image.h"
#include "pictures/ImageFileCodec.h"

namespace skn {

// An entry as a file of its own, to edit outside the package, and what putting it back needs.
struct EntryFile {
    std::string fileName;  // the entry's extracted name, with ".png" after it for a picture
    ByteBuffer bytes;      // what the file holds
    ManifestEntry entry;   // kind, name bytes, check of `bytes`, what the data needs back
};

// The file of entry `index`, named by SafeFileName: a picture (".B15", ".TGF" by name, that
// decodes) as the PNG that Export as PNG writes; a text (IsTextEntry) without its trailing zero
// bytes, in UTF-8 where TextForOtherPrograms gives it (entry.utf8); a damaged entry as its stored
// stream; anything else as its data. Fails with NotFound for an index outside the package, or with
// the codec's status (the entry named).
Result<EntryFile> MakeEntryFile(const SkinPackage& package, std::size_t index,
                                const ImageFileCodec& codec);

// The same for the entry itself (its name, size, damage code, data and, when damaged, its
// packed data).
Result<EntryFile> MakeEntryFile(const SkinEntry& source, const ImageFileCodec& codec);

// The entry data that the file's bytes give back by the manifest entry: an untouched file
// (its check unchanged) the data it was made from, byte for byte; a changed text its bytes
// (converted back by TextFromOtherPrograms when entry.utf8, which fails with its Encoding
// status) with the zero bytes after it again; a changed picture the image converted to the entry's
// format as import converts it (the nearest levels, B15 over the default matte), with the
// B15 header bytes and the bytes after the picture kept; anything else its bytes. `changed`
// tells which. A damaged entry's untouched file gives back its stream (see RebuildEntry).
// Fails with the codec's status for a picture that does not decode, or BadPicture/FormatLimit
// when it cannot be encoded.
Result<ByteBuffer> EntryDataFromFile(const ManifestEntry& entry, const ByteBuffer& bytes,
                                     const ImageFileCodec& codec, bool* changed = nullptr);

// An entry's stream as a package file stores it, which a rebuilt entry may keep.
struct StoredStream {
    std::string name;                      // the entry's name bytes
    std::int32_t size = 0;                 // its size field
    std::span<const std::uint8_t> packed;  // its stream, within the file's bytes
};

// The streams of the package file `fileBytes` in package order, pointing into those bytes;
// empty when they are no package. Reads the directory alone, unpacking nothing.
std::vector<StoredStream> StoredStreams(std::span<const std::uint8_t> fileBytes);

// The whole entry from the file's bytes, packed as insertion packs (FLG byte 0x01): its data
// from EntryDataFromFile, its size field as the manifest recorded for an untouched entry; an
// untouched damaged entry gets its stream back as stored, damaged again. With `lender`, of
// the same size field and a stream that unpacks to the same data, the entry keeps that
// stream instead of packing the data again. Fails as EntryDataFromFile does, or as
// PackEntryData does.
Result<SkinEntry> RebuildEntry(const ManifestEntry& entry, const ByteBuffer& bytes,
                               const ImageFileCodec& codec, bool* changed = nullptr,
                               const StoredStream* lender = nullptr);

// A file name for the entry name bytes: ExtractFileName(name) when CheckExtractName accepts
// it, else with every character that a file name cannot hold ('/', '\\', ':', control
// characters) written as "%XX", an empty name as "%00", and a first character escaped the
// same way where the name would still be refused ("." and "..", Windows device names).
std::string SafeFileName(const std::string& nameBytes);

// The wanted file names made unique in their order, each within maxLength bytes (the file
// system's limit): a name taken already (ASCII letter case ignored, the manifest's included)
// gets "~2", "~3", ... before a final ".png" of a picture (`picture` true), else at its end; a
// name too long is cut before its extension (FitFileName). Never fails; linear in the names.
std::vector<std::string> UniqueFileNames(const std::vector<std::string>& wanted,
                                         const std::vector<bool>& picture,
                                         std::size_t maxLength = 255);

// Gives entry i's data to `use`, as EntryReader::Unpack(i, use) does.
using EntryUnpacker = std::function<Status(std::size_t, const EntryReader::Use&)>;

// How many items of how many are done, for a front end to show.
using FolderStep = std::function<void(std::size_t done, std::size_t total)>;

struct UnpackedFolder {
    // The files written (in the folder, no path): the entries' in package order, the
    // manifest's last.
    std::vector<std::string> written;
    // Files of the earlier manifest that no entry takes now and that were left, since they
    // changed after that unpack wrote them (or it never wrote them), in name order.
    std::vector<std::string> kept;
};

// Writes every entry of the package into folder as MakeEntryFile makes it, under the names of
// UniqueFileNames (within the file system's limit), then the manifest. The folder is made when
// absent; it must be empty unless `force`. With `force`, a file at a name that an entry takes
// is replaced only when the folder's earlier manifest lists it and its check is unchanged, and
// a file of that manifest that no entry takes now is removed on the same proof, else kept.
// Every file is written whole before any takes its name, so a failure leaves the folder as it
// was (a folder made for it removed again). `step`, when given, is told how many entries of
// how many have their files made (0 first), one call at a time from any working thread; it
// cannot stop the unpack, which is whole or nothing. Fails with Exists for a folder that is not
// empty or, with `force`, a name an entry takes that holds anything else (the first such file
// named, nothing written), NotAFile for a path that is no folder, MakeEntryFile's first failure in
// package order, or the first write failure.
// With `unpack`, the package holds the entries' names and sizes alone and unpack(i, use) gives
// entry i's data as EntryReader::Unpack does (its failure is then the unpack's): each file is
// made and written under a temporary name while the entry is in hand, so that memory follows
// the few entries that the threads hold, not the package.
Result<UnpackedFolder> UnpackPackage(const SkinPackage& package, const std::string& folder,
                                     const ImageFileCodec& codec, bool force,
                                     const FolderStep& step = {}, const EntryUnpacker& unpack = {});

struct PackSummary {
    std::size_t kept = 0;     // files untouched
    std::size_t changed = 0;  // files of the manifest whose bytes changed
    std::size_t added = 0;    // files that the manifest does not know
    std::size_t removed = 0;  // files of the manifest that are gone
};

struct PackedFolder {
    SkinPackage package;
    PackSummary summary;
    // The files passed over, each as its path and why: a symbolic link (never read through,
    // whether the manifest lists it or not; a listed one counts as removed) and a file the
    // manifest does not know whose name add refuses (a control character, not UTF-8, ...).
    std::vector<Status> passedOver;
    // The files behind the summary's counts, in package order (removed: in the manifest's).
    std::vector<std::string> changedFiles;
    std::vector<std::string> addedFiles;
    std::vector<std::string> removedFiles;
    // When files were added: the manifest with a line for each of them after its own, as if
    // unpack had written them, so that the next build keeps them where they are and gives
    // them back byte for byte while untouched. The caller writes it (WriteManifest) once the
    // package is saved.
    std::optional<FolderManifest> manifest;
};

// True for a file that packing passes over unless the manifest names it: a name starting
// with "." (version control, editors' swap files) or ending in "~" (backups).
bool IgnoredInFolder(const std::string& fileName);

// The package that the folder describes: the manifest's ID, its entries in its order rebuilt
// by RebuildEntry from their files (a file that is gone drops its entry), then every plain
// file that the manifest does not know and IgnoredInFolder passes (links and names that add
// refuses passed over, see PackedFolder::passedOver), in name order: an image
// (".png", ".bmp", ".jpg", ".jpeg", ".gif") named and converted as import does, any other
// file as Insert File packs it. Folders inside are passed over. Fails with NotFound when the
// folder has no manifest, Malformed for a manifest that does not read, or the first failure
// in the manifest's, then the added files' order, its subject the file.
// `replaced`, the package file that this build replaces (or empty), lends its streams when it
// reads as a package: the k-th entry of a name in the manifest keeps the stream of the k-th
// entry of that name there when it gives the same size field and data (RebuildEntry's
// lender), as an archiver that updates an archive keeps the members that did not change.
// Packing the data again would cost most of the build. `step` is told of the files built as
// UnpackPackage tells of the entries.
Result<PackedFolder> PackFolder(const std::string& folder, const ImageFileCodec& codec,
                                const std::string& replaced = {}, const FolderStep& step = {});

// PackFolder that writes the package to `target` while it builds the entries, saved as
// SavePackage saves (by the same rules for the target, which is replaced only once the whole
// package is written), so that memory follows the few entries in hand, not the package. The
// result's package holds the entries' names and sizes alone. Fails as PackFolder does, a
// failure to build an entry first, or as saving does; the target then stays as it was.
Result<PackedFolder> PackFolderTo(const std::string& folder, const ImageFileCodec& codec,
                                  const std::string& target, const std::string& replaced = {},
                                  const FolderStep& step = {});

}  // namespace skn
