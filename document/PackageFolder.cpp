#include "document/PackageFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <map>
#include <mutex>
#include <new>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "core/AtomicFile.h"
#include "core/CodePage.h"
#include "core/Compression.h"
#include "core/FileReading.h"
#include "core/FileSystem.h"
#include "core/Names.h"
#include "core/PackageIo.h"
#include "core/Parallel.h"
#include "core/Paths.h"
#include "core/Translation.h"
#include "document/NameRules.h"
#include "document/PictureNames.h"
#include "document/TextEdit.h"
#include "document/TextTransfer.h"
#include "pictures/B15.h"
#include "pictures/Conversion.h"
#include "pictures/PictureFormats.h"

namespace skn {

namespace {

namespace fs = std::filesystem;

constexpr const char* kPngSuffix = ".png";

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

std::string EntrySubject(const std::string& nameBytes) {
    return FillIn(Translate("PackageFolder", "entry %1"), {Quoted(ToCharacterView(nameBytes))});
}

// Folds ASCII letters only, without regard to the locale; bytes of multi-byte UTF-8 characters
// pass unchanged.
std::string Folded(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// The high half of the byte comes first, so '/' (0x2F) becomes "%2F".
std::string Percent(unsigned char b) {
    static const char kHex[] = "0123456789ABCDEF";
    return {'%', kHex[b >> 4], kHex[b & 0xF]};
}

// The name check works on package bytes, so the view is converted back first. A view that cannot
// be converted counts as not acceptable.
bool Acceptable(const std::string& view) {
    const Result<std::string> bytes = FromCharacterView(view);
    return bytes && CheckExtractName(bytes.value()).ok();
}

// The entry data the format's encoder makes of the image, undithered over the default matte.
Result<ByteBuffer> Encode(const Image& image, PictureFormat format) {
    return FormatInfo(format).encode(image, EncodeOptions{});
}

// An empty result means the kind's file holds plain bytes and needs no picture decoding. The kinds
// are listed without a default so that a compiler can point out a new one.
std::optional<PictureFormat> FormatOfKind(FolderEntryKind kind) {
    switch (kind) {
        case FolderEntryKind::B15:
            return PictureFormat::B15;
        case FolderEntryKind::Tgf:
            return PictureFormat::Tgf;
        case FolderEntryKind::Text:
        case FolderEntryKind::Other:
        case FolderEntryKind::Damaged:
            break;
    }
    return std::nullopt;
}

// The length of the bytes that the format's encoder makes of the picture's view, when data
// starts with them apart from the free header bytes; nullopt otherwise.
std::optional<std::size_t> CanonicalLength(std::span<const std::uint8_t> data, const Image& view,
                                           PictureFormat format) {
    // What the encoder would give back is known from the words themselves, without encoding
    // the picture again and comparing.
    if (format == PictureFormat::B15 && !view.empty()) {
        if (!B15WordsAreCanonical(data)) return std::nullopt;
        return 8 + 2 * view.pixels().size();
    }
    const PictureFormatInfo& info = FormatInfo(format);
    const Result<ByteBuffer> canonical = Encode(view, format);
    bool same = canonical && canonical.value().size() <= data.size();
    for (std::size_t i = 0; same && i < canonical.value().size(); ++i) {
        const bool free = i >= info.freeFrom && i < info.freeTo;
        same = free || canonical.value()[i] == data[i];
    }
    if (!same) return std::nullopt;
    return canonical.value().size();
}

// Fills in what the picture's data needs beyond its pixels: the header bytes of its own that
// the format allows and the bytes after the picture when the encoder gives the rest back, else
// the whole data.
void RecordPictureResidue(std::span<const std::uint8_t> data, const Image& view,
                          PictureFormat format, ManifestEntry& entry) {
    const PictureFormatInfo& info = FormatInfo(format);
    const std::optional<std::size_t> length = CanonicalLength(data, view, format);
    if (!length) {
        entry.data.emplace(data.begin(), data.end());
        return;
    }
    const auto from = static_cast<std::ptrdiff_t>(info.freeFrom);
    const auto to = static_cast<std::ptrdiff_t>(info.freeTo);
    if (*length >= info.freeTo && std::any_of(data.begin() + from, data.begin() + to,
                                              [](std::uint8_t b) { return b != 0; })) {
        entry.header.assign(data.begin() + from, data.begin() + to);
    }
    entry.tail.assign(data.begin() + static_cast<std::ptrdiff_t>(*length), data.end());
}

// The settings for every file that unpacking writes. Sync is off for the entry files, and
// UnpackPackage turns it on again for the manifest alone.
AtomicWriteOptions FolderWrite() {
    AtomicWriteOptions write;
    write.followLink = false;
    write.keepPermissions = false;
    write.sync = false;
    return write;
}

bool IsImageFileName(const std::string& fileName) {
    const std::size_t dot = fileName.rfind('.');
    if (dot == std::string::npos) return false;
    // The extension is taken from the last dot and folded, so "Photo.JPG" gives ".jpg" and
    // "a.png.txt" is no image. The dot is part of what is compared.
    const std::string extension = Folded(fileName.substr(dot));
    for (const char* known : {".png", ".bmp", ".jpg", ".jpeg", ".gif"}) {
        if (extension == known) return true;
    }
    return false;
}

// The entry an added file becomes: an image converted and named as import does, anything
// else as Insert File packs it.
Result<SkinEntry> AddedEntry(const std::string& fileName, ByteBuffer bytes,
                             const ImageFileCodec& codec) {
    if (!IsImageFileName(fileName)) {
        Result<std::string> name = EncodeEntryName(fileName);
        if (!name) return name.status();
        return PackEntry(std::move(name).value(), std::move(bytes));
    }
    Result<Image> image = codec.DecodeImage(bytes);
    if (!image) return image.status();
    const ImportName target = ImportNameOf(fileName);
    const PictureFormat format = target.FormatOf(image.value());
    Result<std::string> name = PictureEntryBytes(target.EntryName(format));
    if (!name) return name.status();
    Result<ByteBuffer> data = Encode(image.value(), format);
    if (!data) return data.status();
    return PackEntry(std::move(name).value(), std::move(data).value());
}

// The manifest line of a file that packing added as `entry`: a converted image as the
// picture it became (what the encoder would not give back kept, as unpack keeps it), any
// other file as a text of its bytes and the zero bytes that insertion put after them, which
// is what an edit of it gives too.
ManifestEntry AddedManifestEntry(const std::string& file, FileCheck check, const SkinEntry& entry) {
    ManifestEntry line;
    line.file = file;
    line.name = entry.name;
    line.check = check;
    const PictureFormatInfo* format = IsImageFileName(file) ? FormatOfEntry(entry) : nullptr;
    if (format) {
        line.kind =
            format->format == PictureFormat::B15 ? FolderEntryKind::B15 : FolderEntryKind::Tgf;
        if (Result<Image> view = format->view(entry.data); view) {
            RecordPictureResidue(entry.data, view.value(), format->format, line);
        } else {
            line.data = entry.data;
        }
        return line;
    }
    line.kind = FolderEntryKind::Text;
    line.zeros = static_cast<std::uint32_t>(
        entry.data.size() - std::min<std::uint64_t>(check.length, entry.data.size()));
    return line;
}

}  // namespace

// Returns the usual extract name when that is acceptable, and changes it only as far as needed
// otherwise. Different entries can still end up with the same result, so UniqueFileNames has to
// run over the names afterwards.
std::string SafeFileName(const std::string& nameBytes) {
    std::string view = ExtractFileName(nameBytes);
    if (!view.empty() && CheckExtractName(nameBytes).ok()) return view;
    std::string safe;
    for (const char c : view) {
        const auto b = static_cast<unsigned char>(c);
        // Separators, colons and control bytes are written as percent escapes, so a view of "a/b"
        // becomes "a%2Fb" and stays a single file name.
        safe += c == '/' || c == '\\' || c == ':' || b < 0x20 || b == 0x7F ? Percent(b)
                                                                           : std::string(1, c);
    }
    if (safe.empty()) return "%00";
    // A name may be refused as a whole and not for one character. Escaping its first byte makes it
    // a different name: one that starts with "C" then starts with "%43".
    if (!Acceptable(safe)) safe = Percent(static_cast<unsigned char>(safe[0])) + safe.substr(1);
    return safe;
}

std::vector<std::string> UniqueFileNames(const std::vector<std::string>& wanted,
                                         const std::vector<bool>& picture, std::size_t maxLength) {
    std::unordered_set<std::string> taken{Folded(kManifestFileName)};
    // Where the search for a free "~k" of each wanted name goes on, so that many entries of
    // one name cost one step each rather than a search from 2 each.
    std::unordered_map<std::string, std::size_t> nextOf;
    std::vector<std::string> names;
    names.reserve(wanted.size());
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        const std::string& want = wanted[i];
        const bool png = i < picture.size() && picture[i] && want.ends_with(kPngSuffix);
        const std::string stem = png ? want.substr(0, want.size() - 4) : want;
        const std::string tail = png ? kPngSuffix : "";
        std::string name = FitFileName(stem, tail, maxLength);
        if (!taken.insert(Folded(name)).second) {
            std::size_t& k = nextOf.try_emplace(Folded(want), 2).first->second;
            do {
                name = FitFileName(stem, "~" + std::to_string(k++) + tail, maxLength);
            } while (!taken.insert(Folded(name)).second);
        }
        names.push_back(std::move(name));
    }
    return names;
}

namespace {

// The file of a sound entry that is a picture which decodes: its PNG. Nullopt for any other
// entry, which MakeFileOf makes a file of; a picture that does not decode has no PNG and goes
// out as its bytes.
std::optional<Result<EntryFile>> PictureFileOf(const std::string& name, std::int32_t size,
                                               std::span<const std::uint8_t> data,
                                               const ImageFileCodec& codec) {
    const PictureFormatInfo* format = FormatForName(ToCharacterView(name));
    if (!format) return std::nullopt;
    Result<Image> view = format->view(data);
    if (!view || view.value().empty()) return std::nullopt;
    EntryFile file;
    file.fileName = SafeFileName(name) + kPngSuffix;
    ManifestEntry& entry = file.entry;
    entry.name = name;
    if (static_cast<std::uint64_t>(size) != data.size()) entry.size = size;
    Result<ByteBuffer> png = codec.EncodeFastPng(view.value(), format->hasAlpha);
    if (!png) return png.status().Within(EntrySubject(name));
    entry.kind = format->format == PictureFormat::B15 ? FolderEntryKind::B15 : FolderEntryKind::Tgf;
    RecordPictureResidue(data, view.value(), format->format, entry);
    file.bytes = std::move(png).value();
    entry.check = CheckOf(file.bytes);
    return file;
}

// MakeEntryFile, taking the bytes of `owned` (source itself) where the file holds them as they
// are, rather than a copy: an entry in hand need not be in memory twice.
Result<EntryFile> MakeFileOf(const SkinEntry& source, SkinEntry* owned,
                             const ImageFileCodec& codec) {
    EntryFile file;
    file.fileName = SafeFileName(source.name);
    ManifestEntry& entry = file.entry;
    entry.name = source.name;
    if (source.damaged()) {
        entry.kind = FolderEntryKind::Damaged;
        entry.size = source.size;
        entry.damageCode = source.damageCode;
        file.bytes = owned ? std::move(owned->packedData) : source.packedData;
        entry.check = CheckOf(file.bytes);
        return file;
    }
    if (std::optional<Result<EntryFile>> picture =
            PictureFileOf(source.name, source.size, source.data, codec)) {
        return std::move(*picture);
    }
    if (static_cast<std::uint64_t>(source.size) != source.data.size()) entry.size = source.size;
    if (IsTextEntry(source)) {
        entry.kind = FolderEntryKind::Text;
        std::size_t end = source.data.size();
        while (end > 0 && source.data[end - 1] == 0) --end;
        entry.zeros = static_cast<std::uint32_t>(source.data.size() - end);
        file.bytes.assign(source.data.begin(),
                          source.data.begin() + static_cast<std::ptrdiff_t>(end));
        if (std::optional<std::string> utf8 = TextForOtherPrograms(file.bytes)) {
            file.bytes.assign(utf8->begin(), utf8->end());
            entry.utf8 = true;
        }
    } else {
        entry.kind = FolderEntryKind::Other;
        file.bytes = owned ? std::move(owned->data) : source.data;
    }
    entry.check = CheckOf(file.bytes);
    return file;
}

}  // namespace

Result<EntryFile> MakeEntryFile(const SkinPackage& package, std::size_t index,
                                const ImageFileCodec& codec) {
    if (index >= package.entries.size()) {
        return Status{ErrorCode::NotFound, FillIn(Translate("Document", "there is no entry %1"),
                                                  {std::to_string(index + 1)})};
    }
    return MakeEntryFile(package.entries[index], codec);
}

Result<EntryFile> MakeEntryFile(const SkinEntry& source, const ImageFileCodec& codec) {
    return MakeFileOf(source, nullptr, codec);
}

Result<ByteBuffer> EntryDataFromFile(const ManifestEntry& entry, const ByteBuffer& bytes,
                                     const ImageFileCodec& codec, bool* changed) {
    const bool untouched = CheckOf(bytes) == entry.check;
    if (changed) *changed = !untouched;
    const std::optional<PictureFormat> format = FormatOfKind(entry.kind);
    if (!format) {
        ByteBuffer text;
        if (entry.kind == FolderEntryKind::Text && entry.utf8) {
            Result<ByteBuffer> stored = TextFromOtherPrograms(bytes);
            if (!stored) return stored.status();
            text = std::move(stored).value();
        }
        const ByteBuffer& body = entry.kind == FolderEntryKind::Text && entry.utf8 ? text : bytes;
        const std::uint64_t zeros = entry.kind == FolderEntryKind::Text ? entry.zeros : 0;
        // The manifest's count is checked against what an entry can hold before it is made.
        if (body.size() + zeros > kMaxField) {
            return Status{ErrorCode::FormatLimit,
                          FillIn(Translate("PackageFolder",
                                           "the text and its %1 zero bytes are "
                                           "longer than an entry can be"),
                                 {std::to_string(zeros)})};
        }
        ByteBuffer data;
        try {
            data.reserve(body.size() + zeros);
            data = body;
            data.resize(data.size() + zeros, 0);
        } catch (const std::bad_alloc&) {
            return Status{ErrorCode::OutOfMemory,
                          Translate("PackageFolder", "there is not enough memory for the entry")};
        }
        return data;
    }
    if (untouched && entry.data) return *entry.data;
    Result<Image> image = codec.DecodeImage(bytes);
    if (!image) return image.status();
    Result<ByteBuffer> data = Encode(image.value(), *format);
    if (!data) return data.status();
    ByteBuffer& picture = data.value();
    if (entry.data) {
        // What followed the picture in the kept data is not known apart: as import adds it.
        picture.resize(picture.size() + 2, 0);
        return data;
    }
    const PictureFormatInfo& info = FormatInfo(*format);
    if (!entry.header.empty() && entry.header.size() == info.freeTo - info.freeFrom &&
        picture.size() >= info.freeTo) {
        std::copy(entry.header.begin(), entry.header.end(),
                  picture.begin() + static_cast<std::ptrdiff_t>(info.freeFrom));
    }
    picture.insert(picture.end(), entry.tail.begin(), entry.tail.end());
    return data;
}

Result<SkinEntry> RebuildEntry(const ManifestEntry& entry, const ByteBuffer& bytes,
                               const ImageFileCodec& codec, bool* changed,
                               const StoredStream* lender) {
    bool differs = false;
    if (entry.kind == FolderEntryKind::Damaged && CheckOf(bytes) == entry.check) {
        if (changed) *changed = false;
        SkinEntry damaged;
        damaged.name = entry.name;
        damaged.packedData = bytes;
        damaged.size = entry.size.value_or(0);
        // Anything but 0 marks it; loading gives it zlib's code again.
        damaged.damageCode = entry.damageCode != 0 ? entry.damageCode : -3;
        return damaged;
    }
    Result<ByteBuffer> data = EntryDataFromFile(entry, bytes, codec, &differs);
    if (changed) *changed = differs;
    if (!data) return data.status();
    const auto size =
        !differs && entry.size ? *entry.size : static_cast<std::int32_t>(data.value().size());
    // Unpacking the stream to compare costs a fraction of packing the data again. It gets the
    // room that loading gives it, no more than the stream can unpack to, so that a size field
    // of 2 GiB on a few bytes reserves nothing near it.
    ByteBuffer lent;
    if (lender && lender->size == size && size >= 0 &&
        UnpackEntryInto(
            lender->packed, static_cast<std::size_t>(size),
            EntryCapacity({0, size, static_cast<std::int32_t>(lender->packed.size()), 0}),
            lent) == Z_OK &&
        lent == data.value()) {
        SkinEntry kept;
        kept.name = entry.name;
        kept.size = size;
        kept.data = std::move(data).value();
        kept.packedData.assign(lender->packed.begin(), lender->packed.end());
        return kept;
    }
    Result<SkinEntry> packed = PackEntryData(entry.name, std::move(data).value());
    if (packed && !differs && entry.size) packed.value().size = *entry.size;
    return packed;
}

// Hidden files and backup files ending in '~' are not taken in as added ones. The empty test comes
// first because front() and back() need at least one character. A numbered name such as "a~2" is
// not affected.
bool IgnoredInFolder(const std::string& fileName) {
    return fileName.empty() || fileName.front() == '.' || fileName.back() == '~';
}

namespace {

// Tells a FolderStep of the items that the working threads finish, one call at a time; a
// thread that finds another one telling goes on, since the next item tells again.
class StepCounter {
  public:
    StepCounter(const FolderStep& step, std::size_t total) : step_(step), total_(total) {
        if (step_) step_(0, total_);
    }
    void Done() {
        ++done_;
        if (!step_) return;
        const std::unique_lock lock(mutex_, std::try_to_lock);
        // Read under the lock, so that the counts told never go back.
        if (lock.owns_lock()) step_(done_.load(), total_);
    }

  private:
    const FolderStep& step_;
    const std::size_t total_;
    std::atomic<std::size_t> done_{0};
    std::mutex mutex_;
};

// What stands at a name in the folder, for telling a file that unpack wrote and nobody changed.
enum class Standing { Nothing, Proven, Other };

Standing StandingOf(const std::string& path, const ManifestEntry* earlier) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0)
        return errno == ENOENT ? Standing::Nothing : Standing::Other;
    if (!earlier || !S_ISREG(info.st_mode) ||
        static_cast<std::uint64_t>(info.st_size) != earlier->check.length) {
        return Standing::Other;
    }
    const Result<ByteBuffer> bytes = ReadRegularFile(path, kMaxField, /*followLink=*/false);
    return bytes && CheckOf(bytes.value()) == earlier->check ? Standing::Proven : Standing::Other;
}

// The folders from `folder` up that are missing, the deepest first.
std::vector<std::string> MissingFolders(const std::string& folder) {
    std::vector<std::string> missing;
    std::error_code error;
    for (fs::path at = fs::path(folder).lexically_normal(); !at.empty(); at = at.parent_path()) {
        if (fs::exists(fs::symlink_status(at, error)) || at == at.parent_path()) break;
        if (at.filename().empty()) continue;
        missing.push_back(at.string());
    }
    return missing;
}

Status Unchanged(const std::string& path, std::size_t more) {
    const std::string cause =
        more == 0 ? Translate("PackageFolder",
                              "it is not a file that an earlier unpack wrote and that is unchanged "
                              "since, so --force does not replace it; move it away or pack the "
                              "folder first")
        : more == 1
            ? Translate("PackageFolder",
                        "it is not a file that an earlier unpack wrote and that is unchanged "
                        "since, so --force does not replace it (nor %1 other file); move it away "
                        "or pack the folder first")
            : Translate("PackageFolder",
                        "it is not a file that an earlier unpack wrote and that is unchanged "
                        "since, so --force does not replace it (nor %1 other files); move it "
                        "away or pack the folder first");
    return {ErrorCode::Exists, path, FillIn(cause, {std::to_string(more)})};
}

}  // namespace

Result<UnpackedFolder> UnpackPackage(const SkinPackage& package, const std::string& folder,
                                     const ImageFileCodec& codec, bool force,
                                     const FolderStep& step, const EntryUnpacker& unpack) {
    std::error_code error;
    const fs::file_status status = fs::status(folder, error);
    const bool present = fs::exists(status);
    // The file each name had when an earlier unpack wrote it.
    std::unordered_map<std::string, ManifestEntry> earlier;
    if (present) {
        if (!fs::is_directory(status)) {
            return Status{ErrorCode::NotAFile, folder,
                          Translate("PackageFolder", "is not a folder")};
        }
        const bool empty = fs::is_empty(folder, error);
        if (error) {
            return Status{ErrorCode::OpenFailed, folder,
                          Translate("PackageFolder", "cannot read the folder"), error.message()};
        }
        if (!empty && !force) {
            return Status{
                ErrorCode::Exists, folder,
                Translate("PackageFolder", "the folder is not empty (--force writes into it)")};
        }
        if (Result<ByteBuffer> old = ReadRegularFile(folder + "/" + kManifestFileName,
                                                     DefaultMemoryBudget(), /*followLink=*/false);
            old) {
            const std::string text(old.value().begin(), old.value().end());
            if (Result<FolderManifest> manifest = ReadManifest(text); manifest) {
                for (ManifestEntry& entry : manifest.value().entries) {
                    std::string file = entry.file;
                    earlier.emplace(std::move(file), std::move(entry));
                }
            }
        }
    }

    const std::size_t count = package.entries.size();
    // Each file is staged under a temporary name as soon as it is made, so that only a few
    // entries' bytes are in memory at a time; the names are given once all are known.
    const std::vector<std::string> made =
        present ? std::vector<std::string>{} : MissingFolders(folder);
    Status folderFault;
    if (!present && !fs::create_directories(folder, error) && error) {
        folderFault = Status{ErrorCode::OpenFailed, folder,
                             Translate("PackageFolder", "cannot make the folder"), error.message()};
    }
    const auto unmake = [&] {
        for (const std::string& dir : made) fs::remove(dir, error);
    };
    const std::string prefix = folder.ends_with('/') ? folder : folder + "/";
    std::vector<Result<EntryFile>> files(count, Status{ErrorCode::NotFound, ""});
    std::vector<Result<StagedFile>> staged(count + 1, Status{ErrorCode::NotFound, ""});
    const auto stage = [&](std::size_t i) {
        if (!files[i]) return;
        if (folderFault) {
            staged[i] = StageFile(prefix + files[i].value().fileName, files[i].value().bytes,
                                  FolderWrite());
        }
        ByteBuffer().swap(files[i].value().bytes);
    };
    StepCounter counter(step, count);
    ParallelFor(count, [&](std::size_t i) {
        if (!unpack) {
            files[i] = MakeFileOf(package.entries[i], nullptr, codec);
            stage(i);
        } else if (const Status read =
                       unpack(i,
                              [&](std::int32_t code, std::span<const std::uint8_t> data,
                                  std::span<const std::uint8_t> packed) {
                                  // A picture is made from the reader's bytes, not a copy.
                                  if (code == 0) {
                                      if (std::optional<Result<EntryFile>> picture =
                                              PictureFileOf(package.entries[i].name,
                                                            package.entries[i].size, data, codec)) {
                                          files[i] = std::move(*picture);
                                          stage(i);
                                          return Status{};
                                      }
                                  }
                                  SkinEntry entry;
                                  entry.name = package.entries[i].name;
                                  entry.size = package.entries[i].size;
                                  entry.damageCode = code;
                                  entry.data.assign(data.begin(), data.end());
                                  if (code != 0) {
                                      entry.packedData.assign(packed.begin(), packed.end());
                                  }
                                  files[i] = MakeFileOf(entry, &entry, codec);
                                  stage(i);
                                  return Status{};
                              });
                   !read) {
            files[i] = read;
        }
        counter.Done();
    });
    const auto discard = [&] {
        for (const Result<StagedFile>& one : staged) {
            if (one) DiscardStaged(one.value());
        }
        unmake();
    };
    std::vector<std::string> wanted;
    std::vector<bool> pictures;
    for (const Result<EntryFile>& file : files) {
        if (!file) {
            discard();
            return file.status();
        }
        wanted.push_back(file.value().fileName);
        const FolderEntryKind kind = file.value().entry.kind;
        pictures.push_back(kind == FolderEntryKind::B15 || kind == FolderEntryKind::Tgf);
    }
    if (!folderFault) return folderFault;
    const std::vector<std::string> names = UniqueFileNames(wanted, pictures, FileNameLimit(folder));

    // Only a file that an earlier unpack wrote and nobody changed since is replaced or
    // removed: anything else at a name may be someone's work.
    std::vector<Standing> standing(count, Standing::Nothing);
    if (present) {
        ParallelFor(count, [&](std::size_t i) {
            const auto known = earlier.find(names[i]);
            standing[i] =
                StandingOf(prefix + names[i], known == earlier.end() ? nullptr : &known->second);
        });
        std::size_t refused = 0;
        std::size_t first = count;
        for (std::size_t i = 0; i < count; ++i) {
            if (standing[i] != Standing::Other) continue;
            if (refused++ == 0) first = i;
        }
        if (refused > 0) {
            discard();
            return Unchanged(prefix + names[first], refused - 1);
        }
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (staged[i]) {
            staged[i].value().target = prefix + names[i];
        } else if (const Status& fault = staged[i].status();
                   fault.subject() == prefix + wanted[i]) {
            // Staged before the names were known; the failure names the file it was for.
            staged[i] = Status{fault.code(), prefix + names[i], fault.cause(), fault.detail()};
        }
    }
    std::vector<std::string> stale;
    for (std::size_t i = 0; i < count; ++i) earlier.erase(names[i]);
    for (const auto& [file, entry] : earlier) stale.push_back(file);
    std::sort(stale.begin(), stale.end());

    FolderManifest manifest;
    manifest.id = package.id;
    for (std::size_t i = 0; i < count; ++i) {
        files[i].value().entry.file = names[i];
        manifest.entries.push_back(files[i].value().entry);
    }
    const std::string text = WriteManifest(manifest);

    // Every file went to a temporary name first, the manifest last; only when all are whole do
    // they take their names, so that a failure leaves the folder as it was.
    AtomicWriteOptions manifestWrite = FolderWrite();
    manifestWrite.sync = true;
    staged[count] =
        StageFile(prefix + kManifestFileName,
                  {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, manifestWrite);
    const auto failed = std::find_if(staged.begin(), staged.end(),
                                     [](const Result<StagedFile>& one) { return !one.ok(); });
    if (failed != staged.end()) {
        const Status fault = failed->status();
        discard();
        return fault;
    }
    for (std::size_t i = 0; i <= count; ++i) {
        if (Status published = PublishStaged(staged[i].value()); !published) {
            // A rename in one folder fails almost never; take back the names that are new.
            for (std::size_t j = i + 1; j <= count; ++j) DiscardStaged(staged[j].value());
            for (std::size_t j = 0; j < i && j < count; ++j) {
                if (standing[j] == Standing::Nothing) ::unlink((prefix + names[j]).c_str());
            }
            unmake();
            return published;
        }
    }
    SyncFolder(folder);

    UnpackedFolder result;
    for (const std::string& file : stale) {
        const auto known = earlier.find(file);
        if (StandingOf(prefix + file, &known->second) == Standing::Proven) {
            fs::remove(prefix + file, error);
        } else if (fs::exists(fs::symlink_status(prefix + file, error))) {
            result.kept.push_back(file);
        }
    }
    result.written = names;
    result.written.push_back(kManifestFileName);
    return result;
}

std::vector<StoredStream> StoredStreams(std::span<const std::uint8_t> fileBytes) {
    SkinPackage directory;
    PackageLayout layout;
    if (!LoadPackageDirectoryFromBytes(fileBytes, "", directory, false, &layout)) return {};
    std::vector<StoredStream> streams;
    streams.reserve(directory.entries.size());
    for (std::size_t i = 0; i < directory.entries.size(); ++i) {
        // Loading the directory checked that each stream lies inside the bytes.
        const DirectoryRecord& r = layout.directory[i];
        streams.push_back({std::move(directory.entries[i].name), directory.entries[i].size,
                           fileBytes.subspan(static_cast<std::size_t>(r.dataOffset),
                                             static_cast<std::size_t>(r.packedSize))});
    }
    return streams;
}

namespace {

// The bytes that an entry's name takes in the package, as far as it can be told before its
// file is read: a listed entry's own, an added file's name as it encodes, an added image's
// entry name for either picture format (their extensions are of one length). 0 for a name
// that does not encode, whose entry then fails.
std::size_t AddedNameLength(const std::string& file) {
    if (!IsImageFileName(file)) {
        Result<std::string> name = EncodeEntryName(file);
        return name ? name.value().size() : 0;
    }
    Result<std::string> name = PictureEntryBytes(ImportNameOf(file).EntryName(PictureFormat::B15));
    return name ? name.value().size() : 0;
}

// Fills `into` with the bytes of the open file from `offset` on; false when they cannot be
// read.
bool ReadPart(int fd, std::uint64_t offset, ByteBuffer& into) {
    if (fd < 0) return false;
    std::size_t got = 0;
    while (got < into.size()) {
        const ssize_t n =
            ::pread(fd, into.data() + got, into.size() - got, static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    return got == into.size();
}

// The replaced package, open once for all the streams it lends.
struct LendingFile {
    int fd = -1;
    LendingFile() = default;
    LendingFile(const LendingFile&) = delete;
    LendingFile& operator=(const LendingFile&) = delete;
    ~LendingFile() {
        if (fd >= 0) ::close(fd);
    }
};

// PackFolder, and with `target` the package written there as its entries are built.
Result<PackedFolder> BuildFolder(const std::string& folder, const ImageFileCodec& codec,
                                 const std::string& replaced, const FolderStep& step,
                                 const std::string* target) {
    const std::string prefix = folder.ends_with('/') ? folder : folder + "/";
    const std::string manifestPath = prefix + kManifestFileName;
    // Three reads that wait on the disk more than on the processor, side by side: the
    // manifest, the folder's listing and the package that lends its streams.
    Result<ByteBuffer> manifestBytes = ByteBuffer{};
    std::vector<std::string> present;
    std::set<std::string> links;
    // Every name of the folder, of any kind: a listed file not among them is gone, without a
    // look of its own, however many a manifest lists.
    std::unordered_set<std::string> everything;
    std::error_code listError;
    Result<ByteBuffer> earlierBytes = ByteBuffer{};
    SkinPackage earlierDirectory;
    PackageLayout earlierLayout;
    bool earlierStreams = false;
    ParallelFor(
        3,
        [&](std::size_t task) {
            if (task == 0) {
                manifestBytes = ReadRegularFile(manifestPath, kMaxField, /*followLink=*/false);
            } else if (task == 1) {
                for (fs::directory_iterator it(folder, listError), end; !listError && it != end;
                     it.increment(listError)) {
                    std::string name = it->path().filename().string();
                    std::error_code kindError;
                    // A link is never read through: it may lead anywhere, as to a key.
                    const fs::file_status kind = it->symlink_status(kindError);
                    everything.insert(name);
                    if (IgnoredInFolder(name)) continue;
                    if (fs::is_symlink(kind)) {
                        links.insert(std::move(name));
                    } else if (fs::is_regular_file(kind)) {
                        present.push_back(std::move(name));
                    }
                }
            } else if (std::error_code kindError;
                       !replaced.empty() && fs::is_regular_file(replaced, kindError)) {
                if (!target) {
                    earlierBytes = ReadRegularFile(replaced);
                } else if (LoadPackageDirectory(replaced, earlierDirectory, false,
                                                &earlierLayout)) {
                    // Written as it is built, the package's memory follows its entries: each
                    // lent stream is read from the file when its entry is built.
                    earlierStreams = true;
                }
            }
        },
        3);
    if (!manifestBytes) {
        std::error_code error;
        if (!fs::is_directory(folder, error)) {
            return Status{ErrorCode::NotFound, folder,
                          Translate("PackageFolder", "there is no such folder")};
        }
        if (manifestBytes.status().code() == ErrorCode::OpenFailed &&
            !fs::exists(manifestPath, error)) {
            return Status{ErrorCode::NotFound, folder,
                          FillIn(Translate("PackageFolder",
                                           "the folder holds no %1; make it with skntool unpack"),
                                 {kManifestFileName})};
        }
        return manifestBytes.status().Within(manifestPath);
    }
    Result<FolderManifest> read = ReadManifest(std::string_view(
        reinterpret_cast<const char*>(manifestBytes.value().data()), manifestBytes.value().size()));
    if (!read) return read.status().Within(manifestPath);
    const FolderManifest& manifest = read.value();
    // Every text's zero bytes are made in memory: a forged count must not exhaust it.
    std::uint64_t zeros = 0;
    for (const ManifestEntry& entry : manifest.entries) zeros += entry.zeros;
    if (zeros > DefaultMemoryBudget()) {
        return Status{ErrorCode::OutOfMemory, manifestPath,
                      FillIn(Translate("PackageFolder",
                                       "its texts' %1 zero bytes need more memory than there is"),
                             {std::to_string(zeros)})};
    }

    // The files the manifest does not know, in name order.
    if (listError) {
        return Status{ErrorCode::OpenFailed, folder,
                      Translate("PackageFolder", "cannot read the folder"), listError.message()};
    }
    PackedFolder result;
    std::set<std::string> known{kManifestFileName};
    for (const ManifestEntry& entry : manifest.entries) known.insert(entry.file);
    std::vector<std::string> added;
    for (std::string& name : present) {
        if (known.contains(name)) continue;
        // A name that add would refuse is no entry; it is passed over as a link is.
        if (Result<std::string> entryName = EncodeEntryName(name); !entryName) {
            result.passedOver.push_back(
                Status{entryName.status().code(), prefix + name, entryName.status().cause()});
            continue;
        }
        added.push_back(std::move(name));
    }
    std::sort(added.begin(), added.end());
    for (const std::string& link : links) {
        result.passedOver.push_back(
            Status{ErrorCode::NotAFile, prefix + link,
                   Translate("Files", "is a symbolic link, which is not followed")});
    }
    // Bytes that are no package lend nothing.
    std::vector<StoredStream> earlier =
        earlierBytes ? StoredStreams(earlierBytes.value()) : std::vector<StoredStream>{};
    LendingFile lending;
    if (earlierStreams) {
        // Their streams empty for now; earlierLayout says where each lies.
        for (SkinEntry& entry : earlierDirectory.entries)
            earlier.push_back({std::move(entry.name), entry.size, {}});
        lending.fd = ::open(replaced.c_str(), O_RDONLY | O_CLOEXEC);
    }

    const std::size_t listed = manifest.entries.size();
    // The k-th entry of a name in the manifest meets the k-th of that name in `earlier`.
    std::vector<const StoredStream*> lenders(listed, nullptr);
    if (!earlier.empty()) {
        std::map<std::string_view, std::vector<const StoredStream*>> byName;
        for (auto it = earlier.rbegin(); it != earlier.rend(); ++it) {
            byName[it->name].push_back(&*it);
        }
        for (std::size_t i = 0; i < listed; ++i) {
            const auto same = byName.find(manifest.entries[i].name);
            if (same == byName.end() || same->second.empty()) continue;
            lenders[i] = same->second.back();
            same->second.pop_back();
        }
    }
    struct Built {
        Result<SkinEntry> entry = Status{ErrorCode::NotFound, ""};
        bool gone = false;
        bool changed = false;
        FileCheck check;     // of an added file
        ManifestEntry line;  // of an added file, when the package is written as it is built
    };
    std::vector<Built> built(listed + added.size());
    const auto fileOf = [&](std::size_t i) -> const std::string& {
        return i < listed ? manifest.entries[i].file : added[i - listed];
    };
    // Builds item i into built[i]; false when a listed file vanished on the way, which then
    // counts as gone.
    const auto build = [&](std::size_t i, const PackageSource::Reserve& reserve) {
        const std::string& file = fileOf(i);
        if (reserve) {
            // A picture is in hand as its file, its image, its data and its stream.
            struct stat info {};
            const std::uint64_t size =
                ::lstat((prefix + file).c_str(), &info) == 0 && S_ISREG(info.st_mode)
                    ? static_cast<std::uint64_t>(info.st_size)
                    : 0;
            const std::uint64_t lent =
                i < listed && lenders[i] && earlierStreams
                    ? static_cast<std::uint64_t>(
                          earlierLayout
                              .directory[static_cast<std::size_t>(lenders[i] - earlier.data())]
                              .packedSize)
                    : 0;
            reserve(4 * size + 2 * lent + 65536);
        }
        // A lent stream read from the replaced file, which may have changed meanwhile: a
        // stream that cannot be read lends nothing.
        const StoredStream* lender = i < listed ? lenders[i] : nullptr;
        StoredStream lent;
        ByteBuffer lentBytes;
        if (lender && earlierStreams) {
            const DirectoryRecord& r =
                earlierLayout.directory[static_cast<std::size_t>(lender - earlier.data())];
            lentBytes.resize(static_cast<std::size_t>(r.packedSize));
            lent = {lender->name, lender->size, lentBytes};
            lender = ReadPart(lending.fd, static_cast<std::uint64_t>(r.dataOffset), lentBytes)
                         ? &lent
                         : nullptr;
        }
        Result<ByteBuffer> bytes = ReadRegularFile(prefix + file, kMaxField, /*followLink=*/false);
        if (!bytes) {
            std::error_code missing;
            built[i].gone = i < listed && bytes.status().code() == ErrorCode::OpenFailed &&
                            !fs::exists(prefix + file, missing);
            built[i].entry = bytes.status().Within(prefix + file);
            return !built[i].gone;
        }
        if (i >= listed) built[i].check = CheckOf(bytes.value());
        built[i].entry = i < listed ? RebuildEntry(manifest.entries[i], bytes.value(), codec,
                                                   &built[i].changed, lender)
                                    : AddedEntry(file, std::move(bytes).value(), codec);
        if (!built[i].entry) built[i].entry = built[i].entry.status().Within(prefix + file);
        return true;
    };
    const auto knownGone = [&](std::size_t i) {
        return i < listed && (links.contains(fileOf(i)) || !everything.contains(fileOf(i)));
    };

    if (!target) {
        StepCounter counter(step, built.size());
        ParallelFor(built.size(), [&](std::size_t i) {
            // Counted however the item ends, below.
            struct Count {
                StepCounter& counter;
                ~Count() { counter.Done(); }
            } count{counter};
            if (knownGone(i)) {
                built[i].gone = true;
                return;
            }
            build(i, {});
        });
    } else {
        // A listed file that vanishes after the listing changes the layout, which is laid out
        // before the first stream: the build then starts again without it.
        std::set<std::size_t> vanished;
        for (int attempt = 0;; ++attempt) {
            std::vector<std::size_t> items;
            PackageSource source;
            source.id = manifest.id;
            for (std::size_t i = 0; i < built.size(); ++i) {
                built[i] = Built();
                if (knownGone(i) || vanished.contains(i)) {
                    built[i].gone = true;
                    continue;
                }
                items.push_back(i);
                source.nameLengths.push_back(i < listed ? manifest.entries[i].name.size()
                                                        : AddedNameLength(fileOf(i)));
            }
            std::vector<char> vanishedNow(built.size(), 0);
            StepCounter counter(step, built.size());
            for (std::size_t i = 0; i < built.size(); ++i) {
                if (built[i].gone) counter.Done();
            }
            source.make = [&](std::size_t k, SkinEntry& entry,
                              const PackageSource::Reserve& reserve) -> Status {
                struct Count {
                    StepCounter& counter;
                    ~Count() { counter.Done(); }
                } count{counter};
                const std::size_t i = items[k];
                if (!build(i, reserve)) {
                    vanishedNow[i] = 1;
                    return {ErrorCode::NotFound, prefix + fileOf(i),
                            Translate("PackageFolder", "it vanished while the package was built")};
                }
                if (!built[i].entry) return built[i].entry.status();
                if (i >= listed) {
                    built[i].line =
                        AddedManifestEntry(fileOf(i), built[i].check, built[i].entry.value());
                }
                entry = std::move(built[i].entry).value();
                // What the result keeps of it: its name and size.
                SkinEntry kept;
                kept.name = entry.name;
                kept.size = entry.size;
                built[i].entry = std::move(kept);
                return {};
            };
            const Status saved = SavePackageAsMade(*target, source);
            bool again = false;
            for (std::size_t i = 0; i < built.size(); ++i) {
                if (vanishedNow[i]) {
                    vanished.insert(i);
                    again = true;
                }
            }
            if (again && attempt < 8) continue;
            if (!saved) return saved;
            break;
        }
    }

    ResetPackage(result.package);
    result.package.id = manifest.id;
    FolderManifest grown;
    for (std::size_t i = 0; i < built.size(); ++i) {
        const std::string& file = fileOf(i);
        if (built[i].gone) {
            ++result.summary.removed;
            result.removedFiles.push_back(file);
            continue;
        }
        if (!built[i].entry) return built[i].entry.status();
        if (i >= listed) {
            if (grown.entries.empty()) grown = manifest;
            grown.entries.push_back(
                target ? std::move(built[i].line)
                       : AddedManifestEntry(file, built[i].check, built[i].entry.value()));
        }
        if (Status appended = AppendEntry(std::move(built[i].entry).value(), result.package);
            !appended) {
            return appended;
        }
        if (i >= listed) {
            ++result.summary.added;
            result.addedFiles.push_back(file);
        } else if (built[i].changed) {
            ++result.summary.changed;
            result.changedFiles.push_back(file);
        } else {
            ++result.summary.kept;
        }
    }
    if (!added.empty() && !grown.entries.empty()) result.manifest = std::move(grown);
    return result;
}

}  // namespace

Result<PackedFolder> PackFolder(const std::string& folder, const ImageFileCodec& codec,
                                const std::string& replaced, const FolderStep& step) {
    return BuildFolder(folder, codec, replaced, step, nullptr);
}

Result<PackedFolder> PackFolderTo(const std::string& folder, const ImageFileCodec& codec,
                                  const std::string& target, const std::string& replaced,
                                  const FolderStep& step) {
    return BuildFolder(folder, codec, replaced, step, &target);
}

}  // namespace skn
