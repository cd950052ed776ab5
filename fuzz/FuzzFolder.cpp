#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "core/PackageIo.h"
#include "document/FolderManifest.h"
#include "document/PackageFolder.h"
#include "editor/DragFiles.h"
#include "editor/ExternalEdits.h"
#include "fuzz/FuzzFiles.h"
#include "fuzz/FuzzSupport.h"
#include "imaging/QtImageFileCodec.h"

// Input: a two-byte length and a package file, then changes to make to the folder. The
// package that loads is unpacked into an empty folder with Qt's image files, and the folder
// packs back into the same package: the ID, and every entry's name, size field and data (a
// damaged entry its stream, damaged again). Then each of up to 16 changes (a selector byte, an
// index byte and a length byte with that many bytes) removes a file, writes new bytes into one,
// or adds a file of any name without a separator; the folder then packs or is refused with a
// message, and a pack's summary counts the manifest's files. Unpacking and packing run on two
// threads. Then each of the first entries is opened for editing in another program: its file reads
// back as untouched and gives back the entry's data byte for byte; and the entries dragged
// out are handed over as files that hold them.

namespace {

using skn::fuzz::Require;

// The private parent of the folder that each input unpacks into, for the whole run.
const skn::fuzz::ScratchFolder& Parent() {
    static const skn::fuzz::ScratchFolder parent("folder");
    return parent;
}

const std::string& Folder() {
    static const std::string folder = Parent().path() + "/unpacked";
    return folder;
}

// The folders that the editing in another program (one for each of the first entries, as the
// editor gives each edit its own) and the dragging out write into: made once, and emptied
// before each input that uses them.
constexpr std::size_t kEdited = 4;
struct Outbox {
    std::string path;
    int fd = -1;
    bool used = false;
};

Outbox& OutboxFor(std::size_t index) {
    static Outbox* const boxes = [] {
        auto* made = new Outbox[kEdited + 1];
        for (std::size_t i = 0; i <= kEdited; ++i) {
            const std::string name = i < kEdited ? "edit" + std::to_string(i) : "drag";
            Require(::mkdirat(Parent().fd(), name.c_str(), 0700) == 0);
            made[i].fd = ::openat(Parent().fd(), name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            Require(made[i].fd >= 0);
            made[i].path = Parent().path() + "/" + name;
        }
        return made;
    }();
    Outbox& box = boxes[index];
    if (box.used) skn::fuzz::EmptyFolder(box.fd);
    box.used = true;
    return box;
}

void WriteFile(const std::string& path, std::span<const std::uint8_t> bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return;  // a name the file system refuses
    Require(::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()));
    ::close(fd);
}

// Each change costs a file's making or removal; the packing meets every kind of change
// (kept, rewritten, removed, added, refused) within a few.
constexpr int kMostChanges = 16;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool twoThreads = [] {
        skn::SetWorkerCount(2);
        return true;
    }();
    (void)twoThreads;
    if (size < 2) return 0;
    const std::size_t length = std::min<std::size_t>(data[0] | (data[1] << 8), size - 2);
    const std::span<const std::uint8_t> bytes(data + 2, length);
    if (!skn::fuzz::PackageWithinFuzzMemory(bytes)) return 0;
    skn::SkinPackage package;
    if (!skn::LoadPackageFromBytes(bytes, "fuzz.skn", package, skn::fuzz::kMemoryBudget).ok()) {
        return 0;
    }
    static const skn::QtImageFileCodec codec;
    const std::string& folder = Folder();
    // Unpacking makes the folder; what the input before left goes first.
    skn::fuzz::RemoveAt(Parent().fd(), "unpacked");
    const skn::Result<skn::UnpackedFolder> written =
        skn::UnpackPackage(package, folder, codec, false);
    if (!written.ok()) {
        // A name too long for the file system, say; never a silent failure.
        Require(!written.status().message().empty());
        return 0;
    }
    Require(written.value().written.size() == package.entries.size() + 1);
    skn::Result<skn::PackedFolder> packed = skn::PackFolder(folder, codec);
    Require(packed.ok());
    const skn::SkinPackage& again = packed.value().package;
    Require(again.id == package.id && again.entries.size() == package.entries.size());
    for (std::size_t i = 0; i < package.entries.size(); ++i) {
        const skn::SkinEntry& a = package.entries[i];
        const skn::SkinEntry& b = again.entries[i];
        Require(a.name == b.name && a.size == b.size && a.damaged() == b.damaged());
        Require(a.damaged() ? a.packedData == b.packedData : a.data == b.data);
    }
    Require(packed.value().summary.kept == package.entries.size());

    // Changes to the folder, then a pack that succeeds or says why not.
    const std::vector<std::string>& files = written.value().written;
    const std::uint8_t* at = data + 2 + length;
    const std::uint8_t* const end = data + size;
    for (int changes = 0; changes < kMostChanges && end - at >= 3; ++changes) {
        const std::uint8_t selector = at[0];
        const std::string& file = files[at[1] % files.size()];
        const std::size_t n = std::min<std::size_t>(at[2], static_cast<std::size_t>(end - at - 3));
        const std::span<const std::uint8_t> piece(at + 3, n);
        at += 3 + n;
        switch (selector % 3) {
            case 0:
                ::unlink((folder + "/" + file).c_str());
                break;
            case 1:
                WriteFile(folder + "/" + file, piece);
                break;
            default: {
                std::string name(piece.begin(), piece.end());
                for (char& c : name) {
                    if (c == '/' || c == '\0') c = '_';
                }
                if (name.empty() || name == "." || name == "..") name = "_";
                WriteFile(folder + "/" + name, {});
                break;
            }
        }
    }
    skn::Result<skn::PackedFolder> changed = skn::PackFolder(folder, codec);
    if (changed.ok()) {
        const skn::PackSummary& summary = changed.value().summary;
        Require(summary.kept + summary.changed + summary.removed <= package.entries.size());
    } else {
        Require(!changed.status().message().empty());
    }

    // Editing in another program, and dragging out.
    skn::ExternalEdits edits;
    for (std::size_t row = 0; row < package.entries.size() && row < kEdited; ++row) {
        // A folder of its own for each, as the editor gives each edit: names may be alike.
        const std::string& own = OutboxFor(row).path;
        const skn::Result<std::size_t> opened = edits.Open(package, row, own, codec);
        if (!opened.ok()) {
            Require(!opened.status().message().empty());
            continue;
        }
        skn::ByteBuffer bytes;
        skn::Status failure;
        Require(edits.Look(opened.value(), bytes, failure) == skn::ExternalEdits::FileState::Same);
        const std::string& path = edits.edits()[opened.value()].path;
        skn::ByteBuffer file;
        {
            std::FILE* in = std::fopen(path.c_str(), "rb");
            Require(in != nullptr);
            std::uint8_t chunk[4096];
            for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, in)) > 0;) {
                file.insert(file.end(), chunk, chunk + n);
            }
            std::fclose(in);
        }
        const skn::Result<skn::ByteBuffer> back = edits.DataFor(opened.value(), file, codec);
        Require(back.ok() && back.value() == package.entries[row].data);
    }
    Require(!edits.AnyNotTakenBack());
    skn::DragFiles drag(OutboxFor(kEdited).path);
    std::vector<std::size_t> indexes;
    for (std::size_t i = 0; i < package.entries.size() && i < 8; ++i) indexes.push_back(i);
    for (const skn::DragFile& dragged : drag.Files(package, indexes)) {
        Require(dragged.index < package.entries.size() && !dragged.path.empty());
    }
    return 0;
}
