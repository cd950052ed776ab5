#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "core/AtomicFile.h"
#include "core/FileReading.h"
#include "core/PackageIo.h"
#include "document/PackageFolder.h"
#include "fuzz/FuzzSupport.h"
#include "pictures/Image.h"
#include "pictures/ImageFileCodec.h"
#include "pictures/PictureFormats.h"

// Input: a two-byte length and a package file, then for each of the first entries an edit: a
// length byte and that many bytes, the file's new bytes (for a picture, a width byte and RGBA
// samples that make a PNG). Each entry's file, as unpack and external editing make it, gives
// back the entry's data and its size field while untouched, with or without the stored
// stream lent; read as if changed, a text gives back the same bytes and a picture the same
// view (with its bytes after the picture, or import's two zero bytes when the data was kept
// whole); after the edit, a text's new data makes a file that gives that data back again, and a
// picture keeps its size from the PNG and its bytes after the picture. (The names the files get
// are fuzz_entrynames's.) A third byte after the length of 0xF0 or above asks for the folder
// checks (see CheckFolder), its two low bits their step, with the byte after the edits as the
// length of the first file's new bytes; fuzz_entrynames reads the same inputs.

namespace {

using skn::fuzz::Require;

const skn::ImageFileCodec& Codec() {
    static const skn::ImageFileCodec codec;
    return codec;
}

bool IsPictureKind(skn::FolderEntryKind kind) {
    return kind == skn::FolderEntryKind::B15 || kind == skn::FolderEntryKind::Tgf;
}

const skn::PictureFormatInfo& FormatOf(skn::FolderEntryKind kind) {
    return skn::FormatInfo(kind == skn::FolderEntryKind::B15 ? skn::PictureFormat::B15
                                                             : skn::PictureFormat::Tgf);
}

bool EndsWith(const skn::ByteBuffer& bytes, const skn::ByteBuffer& tail) {
    return bytes.size() >= tail.size() &&
           std::equal(tail.begin(), tail.end(), bytes.end() - tail.size());
}

// The bytes of an edit for a picture's file: a PNG of the samples, or the bytes as they are
// when they make no picture.
skn::ByteBuffer PictureEdit(std::span<const std::uint8_t> edit) {
    if (edit.size() < 5) return {edit.begin(), edit.end()};
    const int width = 1 + edit[0] % 16;
    const std::size_t pixels = (edit.size() - 1) / 4;
    const int height = static_cast<int>(pixels / static_cast<std::size_t>(width));
    if (height == 0) return {edit.begin(), edit.end()};
    skn::Image image(width, height);
    for (std::size_t i = 0; i < image.pixels().size(); ++i) {
        const std::uint8_t* p = edit.data() + 1 + 4 * i;
        image.pixels()[i] = {p[0], p[1], p[2], p[3]};
    }
    const skn::Result<skn::ByteBuffer> png = Codec().EncodePng(image, true);
    Require(png.ok());
    return png.value();
}

void CheckEntry(const skn::SkinPackage& package, std::size_t index, const skn::StoredStream* lender,
                std::span<const std::uint8_t> edit) {
    const skn::SkinEntry& entry = package.entries[index];
    // Each picture goes through a dozen conversions here, PNG at the small effort among them,
    // several alive at once: a picture of more than 256 Ki pixels would take more time and
    // memory than an input has.
    if (skn::IsPicture(entry) && entry.data.size() >= 4 &&
        std::uint64_t(entry.data[0] | (entry.data[1] << 8)) *
                (entry.data[2] | (entry.data[3] << 8)) >
            (std::uint64_t{1} << 18)) {
        return;
    }
    const skn::Result<skn::EntryFile> made = skn::MakeEntryFile(package, index, Codec());
    if (!made.ok()) {
        Require(!made.status().message().empty());
        return;
    }
    const skn::EntryFile& file = made.value();
    const skn::ManifestEntry& line = file.entry;
    Require(line.name == entry.name && line.check == skn::CheckOf(file.bytes));

    // Untouched: the data back, byte for byte, and the entry whole.
    bool changed = true;
    const skn::Result<skn::ByteBuffer> back =
        skn::EntryDataFromFile(line, file.bytes, Codec(), &changed);
    Require(back.ok() && !changed);
    Require(back.value() == (entry.damaged() ? entry.packedData : entry.data));
    // Packed afresh for the first entry only: packing costs more than all the rest.
    std::vector<const skn::StoredStream*> lenders{lender};
    if (index == 0) lenders.push_back(nullptr);
    for (const skn::StoredStream* lent : lenders) {
        const skn::Result<skn::SkinEntry> rebuilt =
            skn::RebuildEntry(line, file.bytes, Codec(), &changed, lent);
        Require(rebuilt.ok() && !changed);
        const skn::SkinEntry& again = rebuilt.value();
        Require(again.name == entry.name && again.size == entry.size &&
                again.damaged() == entry.damaged());
        if (entry.damaged()) {
            Require(again.packedData == entry.packedData);
        } else {
            Require(again.data == entry.data);
            // A lent stream of the same size field that unpacks to the same data is kept.
            if (lent) {
                Require(std::equal(again.packedData.begin(), again.packedData.end(),
                                   lent->packed.begin(), lent->packed.end()));
            }
        }
    }
    if (entry.damaged()) return;

    // Read as if changed: the conversion back gives the same text, the same picture.
    skn::ManifestEntry touched = line;
    touched.check.hash ^= 1;
    const skn::Result<skn::ByteBuffer> converted =
        skn::EntryDataFromFile(touched, file.bytes, Codec(), &changed);
    Require(changed);
    if (IsPictureKind(line.kind)) {
        Require(converted.ok());
        const skn::PictureFormatInfo& format = FormatOf(line.kind);
        const skn::Result<skn::Image> before = format.view(entry.data);
        const skn::Result<skn::Image> after = format.view(converted.value());
        Require(before.ok() && after.ok() && before.value() == after.value());
        // Data that the encoder would not give back was kept whole, so what followed the
        // picture is not known apart: the two zero bytes that import adds follow instead.
        Require(EndsWith(converted.value(), line.data ? skn::ByteBuffer{0, 0} : line.tail));
    } else {
        Require(converted.ok() && converted.value() == entry.data);
    }

    // Edited: a new text's data makes a file that gives it back; a new picture keeps the
    // size of the PNG and the entry's bytes after the picture.
    const skn::ByteBuffer bytes =
        IsPictureKind(line.kind) ? PictureEdit(edit) : skn::ByteBuffer(edit.begin(), edit.end());
    const skn::Result<skn::ByteBuffer> edited =
        skn::EntryDataFromFile(line, bytes, Codec(), &changed);
    if (!edited.ok()) {
        Require(!edited.status().message().empty());
        return;
    }
    Require(changed == (skn::CheckOf(bytes) != line.check));
    if (IsPictureKind(line.kind) && changed) {
        const skn::Result<skn::Image> image = Codec().DecodeImage(bytes);
        Require(image.ok());
        const skn::Result<skn::Image> view = FormatOf(line.kind).view(edited.value());
        Require(view.ok() && view.value().width() == image.value().width() &&
                view.value().height() == image.value().height());
        Require(EndsWith(edited.value(), line.tail));
        return;
    }
    if (line.kind != skn::FolderEntryKind::Text) return;
    // A manifest that asks for more zero bytes than an entry holds is refused before any
    // memory is taken for them.
    skn::ManifestEntry endless = line;
    endless.zeros = ~std::uint32_t{0};
    Require(skn::EntryDataFromFile(endless, bytes, Codec()).status().code() ==
            skn::ErrorCode::FormatLimit);
    skn::SkinPackage one;
    skn::ResetPackage(one);
    skn::Result<skn::SkinEntry> packed = skn::PackEntryData(entry.name, edited.value());
    if (!packed.ok()) return;
    Require(skn::AppendEntry(std::move(packed).value(), one).ok());
    const skn::Result<skn::EntryFile> remade = skn::MakeEntryFile(one, 0, Codec());
    Require(remade.ok());
    skn::ManifestEntry retouched = remade.value().entry;
    retouched.check.hash ^= 1;
    const skn::Result<skn::ByteBuffer> again =
        skn::EntryDataFromFile(retouched, remade.value().bytes, Codec(), &changed);
    Require(again.ok() && again.value() == edited.value());
}

// A private folder for the folder checks, made once and removed with everything in it at exit.
struct Scratch {
    std::string path;
    Scratch() {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz-entryfile-XXXXXX";
        Require(mkdtemp(pattern.data()) != nullptr);
        path = pattern;
    }
    ~Scratch() {
        std::error_code error;
        std::filesystem::remove_all(path, error);
    }
};

bool SameEntries(const skn::SkinEntry& a, const skn::SkinEntry& b) {
    return a.name == b.name && a.size == b.size && a.damaged() == b.damaged() &&
           (a.damaged() ? a.packedData == b.packedData : a.data == b.data);
}

// The package unpacked into a folder, then one step: packed back, the same entries, each
// keeping the stream of the package file it replaces; a file edited since, which a forced
// unpack does not replace; the first file gone and one added beside a link, so that packing
// drops its entry, adds the file the manifest does not know and passes over the link; or a
// forced unpack of fewer entries then, which removes the unchanged file of the entry that went
// and leaves the added one.
void CheckFolder(const skn::SkinPackage& package, std::span<const std::uint8_t> fileBytes,
                 std::span<const std::uint8_t> edit, int step) {
    static Scratch scratch;
    const std::string folder = scratch.path + "/unpacked";
    const std::string replaced = scratch.path + "/replaced.skn";
    skn::AtomicWriteOptions quick;
    quick.sync = false;
    const skn::Result<skn::UnpackedFolder> unpacked =
        skn::UnpackPackage(package, folder, Codec(), false);
    if (!unpacked.ok()) {
        Require(!std::filesystem::exists(folder));
        return;
    }
    const std::size_t n = package.entries.size();
    const std::vector<std::string>& written = unpacked.value().written;
    Require(written.size() == n + 1 && written.back() == skn::kManifestFileName);
    std::error_code error;
    // The names the steps add must be free: an entry's file may have taken one.
    for (const std::string& name : written) {
        std::string folded = name;
        for (char& c : folded) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
        if (folded == "added.txt" || folded == "link.txt") step = 0;
    }
    // One step an input after the unpack: each writes and reads every file again.
    if (step == 0) {
        Require(skn::WriteFileAtomically(replaced, fileBytes, quick).ok());
        const skn::Result<skn::PackedFolder> packed = skn::PackFolder(folder, Codec(), replaced);
        Require(packed.ok() && packed.value().package.entries.size() == n &&
                packed.value().summary.kept == n && packed.value().package.id == package.id);
        for (std::size_t i = 0; i < n; ++i) {
            const skn::SkinEntry& again = packed.value().package.entries[i];
            Require(SameEntries(again, package.entries[i]));
            Require(again.packedData == package.entries[i].packedData);
        }
    }

    if (n > 0 && step != 0) {
        // Edited, the first entry's file is no longer one that unpack may replace.
        const std::string first = folder + "/" + written[0];
        const skn::Result<skn::ByteBuffer> before = skn::ReadRegularFile(first);
        Require(before.ok());
        const skn::ByteBuffer edited(edit.begin(), edit.end());
        if (step == 1 && edited != before.value()) {
            Require(skn::WriteFileAtomically(first, edited, quick).ok());
            const skn::Result<skn::UnpackedFolder> refused =
                skn::UnpackPackage(package, folder, Codec(), true);
            Require(refused.status().code() == skn::ErrorCode::Exists &&
                    refused.status().subject() == first);
            Require(skn::ReadRegularFile(first).value() == edited);
        }
        Require(unlink(first.c_str()) == 0);
        Require(skn::WriteFileAtomically(folder + "/added.txt", edit, quick).ok());
        Require(symlink("added.txt", (folder + "/link.txt").c_str()) == 0);
    }
    if (n > 0 && step == 2) {
        const skn::Result<skn::PackedFolder> rebuilt = skn::PackFolder(folder, Codec());
        Require(rebuilt.ok());
        const skn::PackedFolder& r = rebuilt.value();
        Require(r.summary.removed == 1 && r.summary.added == 1 && r.summary.kept == n - 1);
        Require(r.package.entries.size() == n && r.package.entries.back().name == "added.txt");
        for (std::size_t i = 1; i < n; ++i) {
            Require(SameEntries(r.package.entries[i - 1], package.entries[i]));
        }
        Require(r.passedOver.size() == 1 && r.passedOver[0].code() == skn::ErrorCode::NotAFile &&
                r.passedOver[0].subject() == folder + "/link.txt");
    }
    if (n > 1 && step == 3) {
        // Forced with the last entry gone: its unchanged file goes, the added file stays.
        skn::SkinPackage fewer = package;
        fewer.entries.pop_back();
        const skn::Result<skn::UnpackedFolder> forced =
            skn::UnpackPackage(fewer, folder, Codec(), true);
        Require(forced.ok() && forced.value().kept.empty());
        Require(!std::filesystem::exists(folder + "/" + written[n - 1]) ||
                written[n - 1] == written[0]);
        Require(std::filesystem::exists(folder + "/added.txt"));
    }
    std::filesystem::remove_all(folder, error);
    Require(!error);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    skn::fuzz::UseOneThread();
    skn::fuzz::KeepFreedMemory();
    if (size < 3) return 0;
    const std::size_t length = std::min<std::size_t>(data[0] | (data[1] << 8), size - 3);
    const std::span<const std::uint8_t> bytes(data + 3, length);
    skn::SkinPackage package;
    if (!skn::LoadPackageFromBytes(bytes, "fuzz.skn", package, skn::fuzz::kMemoryBudget).ok() ||
        !skn::fuzz::PicturesWithinFuzzMemory(package)) {
        return 0;
    }
    const std::vector<skn::StoredStream> streams = skn::StoredStreams(bytes);
    Require(streams.size() == package.entries.size());
    for (std::size_t i = 0; i < streams.size(); ++i) {
        const skn::SkinEntry& entry = package.entries[i];
        Require(streams[i].name == entry.name && streams[i].size == entry.size);
        Require(std::equal(streams[i].packed.begin(), streams[i].packed.end(),
                           entry.packedData.begin(), entry.packedData.end()));
    }
    const std::uint8_t* at = data + 3 + length;
    const std::uint8_t* const end = data + size;
    for (std::size_t i = 0; i < package.entries.size() && i < 6; ++i) {
        const std::size_t n = at < end ? std::min<std::size_t>(*at, end - at - 1) : 0;
        const std::span<const std::uint8_t> edit(at < end ? at + 1 : end, n);
        at = at < end ? at + 1 + n : end;
        CheckEntry(package, i, &streams[i], edit);
    }
    Require(skn::MakeEntryFile(package, package.entries.size(), Codec()).status().code() ==
            skn::ErrorCode::NotFound);
    // The folder checks write files: only for the inputs that ask, and small packages without
    // pictures, whose files take a PNG each way (the checks above cover those).
    const bool small =
        package.entries.size() <= 3 &&
        std::none_of(package.entries.begin(), package.entries.end(), [](const skn::SkinEntry& e) {
            return skn::IsPicture(e) || e.data.size() > 4096;
        });
    if ((data[2] & 0xF0) == 0xF0 && small) {
        const std::size_t n = at < end ? std::min<std::size_t>(*at, end - at - 1) : 0;
        CheckFolder(package, bytes, std::span<const std::uint8_t>(at < end ? at + 1 : end, n),
                    data[2] & 3);
    }
    return 0;
}
