#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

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
// are fuzz_entrynames's.) A third byte after the length is unused, so that both targets read
// the same inputs.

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
    return 0;
}
