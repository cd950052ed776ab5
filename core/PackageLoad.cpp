#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <new>
#include <tuple>

#include "core/CodePage.h"
#include "core/Compression.h"
#include "core/Fields.h"
#include "core/PackageIo.h"
#include "core/Parallel.h"
#include "core/SystemError.h"
#include "core/Translation.h"

namespace skn {

namespace {

// Memory for a file's bytes, mapped apart from the heap so that it goes back to the system
// when released, and in huge pages where the system offers them: reading 20 MB into 4 KiB
// pages costs 5,000 page faults, each far dearer than its copy.
class FileImage {
  public:
    explicit FileImage(std::size_t size) : size_(size) {
        if (size == 0) return;
        void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) return;
        constexpr std::size_t kHugePage = 2 << 20;
        if (size >= kHugePage) madvise(p, size, MADV_HUGEPAGE);  // a hint; refusal is fine
        bytes_ = static_cast<std::uint8_t*>(p);
    }
    FileImage(const FileImage&) = delete;
    FileImage& operator=(const FileImage&) = delete;
    ~FileImage() { reset(); }

    std::uint8_t* get() const { return bytes_; }
    void reset() {
        if (bytes_ != nullptr) munmap(bytes_, size_);
        bytes_ = nullptr;
    }

  private:
    std::size_t size_;
    std::uint8_t* bytes_ = nullptr;
};

std::string Amount(std::uint64_t bytes) {
    constexpr std::uint64_t kMiB = 1024 * 1024;
    if (bytes >= kMiB) {
        return FillIn(Translate("Package", "%1 MiB"), {std::to_string((bytes + kMiB - 1) / kMiB)});
    }
    return FillIn(Translate("Package", "%1 bytes"), {std::to_string(bytes)});
}

std::string NeedsMoreMemory(std::uint64_t need, std::uint64_t budget) {
    return FillIn(Translate("Package", "loading needs %1 of memory, more than the %2 allowed"),
                  {Amount(need), Amount(budget)});
}

// The header and directory fields, as a message names them.
enum class Field { EntryCount, DirectorySize, NameOffset, Size, PackedSize, DataOffset };

std::string FieldName(Field field, std::size_t index) {
    const std::string entry = std::to_string(index + 1);
    switch (field) {
        case Field::EntryCount:
            return Translate("Package", "the entry count");
        case Field::DirectorySize:
            return Translate("Package", "the directory size");
        case Field::NameOffset:
            return FillIn(Translate("Package", "entry %1: its name offset"), {entry});
        case Field::Size:
            return FillIn(Translate("Package", "entry %1: its size"), {entry});
        case Field::PackedSize:
            return FillIn(Translate("Package", "entry %1: its packed size"), {entry});
        case Field::DataOffset:
            return FillIn(Translate("Package", "entry %1: its data offset"), {entry});
    }
    return {};
}

std::string EntryFault(std::size_t index, const std::string& fault) {
    return FillIn(Translate("Package", "entry %1: %2"), {std::to_string(index + 1), fault});
}

// How much of the entries a load fills in.
enum class Depth {
    Unpacked,            // packed and unpacked bytes
    Directory,           // neither; sizes, offsets and names only
    DirectoryAndDamage,  // the same, with each stream unpacked into scratch for its code
};

class Loader {
  public:
    // `release`, when given, is called once every entry holds its packed copy; the bytes are
    // not read after it, so the caller may free them before the entries are unpacked.
    Loader(std::span<const std::uint8_t> bytes, const std::string& fileName,
           std::function<void()> release = {})
        : reader_(bytes), fileName_(fileName), release_(std::move(release)) {}

    // Whatever the fault, the file is no package that the player or the editor can read;
    // saying so first keeps a picture or a text opened by mistake from reading like a
    // damaged package.
    Status Malformed(const std::string& fault) const {
        return {ErrorCode::Malformed, fileName_, Translate("Package", "not a skin package"), fault};
    }

    // Reads a header field, or a directory field of entry `index`; the message that names
    // it is only built on failure, since the directory can be long.
    Status ReadField(std::int32_t& out, Field what, std::size_t index = 0) {
        bool outOfRange = false;
        if (reader_.ReadInt32(out, &outOfRange)) return {};
        const std::string field = FieldName(what, index);
        if (outOfRange) {
            return Malformed(FillIn(
                Translate("Package", "%1 is out of range (its fourth byte is 0x80 or above)"),
                {field}));
        }
        return Malformed(FillIn(Translate("Package", "the file ends inside %1"), {field}));
    }

    Status Load(SkinPackage& out, std::uint64_t budget, Depth depth = Depth::Unpacked) {
        std::uint8_t idByte = 0;
        if (!reader_.ReadByte(idByte)) return Malformed(Translate("Package", "the file is empty"));
        if (idByte < 2) {
            return Malformed(
                FillIn(Translate("Package", "the ID length byte is %1, which is below 2"),
                       {std::to_string(idByte)}));
        }
        const std::size_t idLength = idByte - 2u;
        if (!reader_.ReadText(idLength, out.id) || !reader_.SkipBytes(3)) {
            return Malformed(Translate("Package", "the file is too short for its header"));
        }
        out.idLength = static_cast<std::int32_t>(idLength);
        if (Status s = ReadField(out.entryCount, Field::EntryCount); !s) return s;
        if (Status s = ReadField(out.directorySize, Field::DirectorySize); !s) return s;

        const std::size_t directoryStart = idLength + 12;
        const auto count = static_cast<std::size_t>(out.entryCount);
        // Nothing is reserved for the directory before the file shows that it holds it.
        const std::size_t available = reader_.size() - directoryStart;
        if (available / 16 < count) {
            return Malformed(FillIn(
                Translate("Package",
                          "the file is too short for a directory "
                          "of %1 entries (%2 bytes needed, %3 present)"),
                {std::to_string(count), std::to_string(16 * static_cast<std::uint64_t>(count)),
                 std::to_string(available)}));
        }
        out.directory.resize(count);
        for (std::size_t i = 0; i < count; ++i) {
            DirectoryRecord& r = out.directory[i];
            if (Status s = ReadField(r.nameOffset, Field::NameOffset, i); !s) return s;
            if (Status s = ReadField(r.size, Field::Size, i); !s) return s;
            if (Status s = ReadField(r.packedSize, Field::PackedSize, i); !s) return s;
            if (Status s = ReadField(r.dataOffset, Field::DataOffset, i); !s) return s;
        }

        // Check every record and add up what the entries will hold before allocating any.
        const std::size_t fileSize = reader_.size();
        std::uint64_t need = count * (sizeof(SkinEntry) + sizeof(DirectoryRecord));
        for (std::size_t i = 0; i < count; ++i) {
            const DirectoryRecord& r = out.directory[i];
            const std::size_t nameAt = directoryStart + static_cast<std::size_t>(r.nameOffset);
            std::uint8_t nameLength = 0;
            if (!reader_.ReadByteAt(nameAt, nameLength)) {
                return Malformed(
                    EntryFault(i, Translate("Package", "its name lies outside the file")));
            }
            // The length byte, the name and the byte after it that the reader passes over.
            if (fileSize - nameAt < nameLength + 2u) {
                return Malformed(
                    EntryFault(i, Translate("Package", "its name runs past the end of the file")));
            }
            const auto dataAt = static_cast<std::size_t>(r.dataOffset);
            const auto packed = static_cast<std::size_t>(r.packedSize);
            if (dataAt > fileSize || fileSize - dataAt < packed) {
                return Malformed(
                    EntryFault(i, Translate("Package", "its data lies outside the file")));
            }
            need += nameLength;
            if (depth == Depth::Unpacked) need += packed + Capacity(r);
        }
        if (need > budget) {
            return {ErrorCode::OutOfMemory, fileName_, NeedsMoreMemory(need, budget)};
        }

        out.entries.resize(count);
        for (std::size_t i = 0; i < count; ++i) {
            const DirectoryRecord& r = out.directory[i];
            SkinEntry& e = out.entries[i];
            std::uint8_t nameLength = 0;
            reader_.ReadByteAt(directoryStart + static_cast<std::size_t>(r.nameOffset), nameLength);
            reader_.ReadText(nameLength, e.name);
            e.size = r.size;
            e.packedSize = r.packedSize;
            e.dataOffset = r.dataOffset;
            // Every buffer is allocated here, on this thread, and only filled by the others:
            // threads that allocate grow heaps of their own, and each growth is a system call
            // that stops every thread's page faults while it runs.
            if (depth == Depth::Unpacked)
                e.packedData.reserve(static_cast<std::size_t>(r.packedSize));
        }
        if (depth != Depth::Unpacked) {
            if (depth == Depth::DirectoryAndDamage) {
                // Entries that share a stream and a capacity share its code, so a directory
                // that points every entry at one large stream unpacks it once. A small stream
                // costs less to check again than to look up, and all of them together at most
                // kSmallWork per 16 bytes of directory.
                constexpr std::size_t kSmallWork = 1024;
                std::map<std::tuple<std::int32_t, std::int32_t, std::size_t>, std::int32_t> seen;
                const std::span<const std::uint8_t> bytes = reader_.bytes();
                for (std::size_t i = 0; i < count; ++i) {
                    const DirectoryRecord& r = out.directory[i];
                    const std::size_t capacity = Capacity(r);
                    const auto stream = bytes.subspan(static_cast<std::size_t>(r.dataOffset),
                                                      static_cast<std::size_t>(r.packedSize));
                    if (stream.size() + capacity < kSmallWork) {
                        out.entries[i].damageCode = CheckStream(stream, capacity);
                        continue;
                    }
                    const auto key = std::tuple(r.dataOffset, r.packedSize, capacity);
                    auto known = seen.find(key);
                    if (known == seen.end()) {
                        known = seen.emplace(key, CheckStream(stream, capacity)).first;
                    }
                    out.entries[i].damageCode = known->second;
                }
            }
            return {};
        }
        // Every packed copy first, so that the file's bytes can go before the unpacked ones
        // come; each entry is independent of the others, so both passes run in parallel,
        // dealt out by bytes since one picture can outweigh a thousand texts.
        const std::span<const std::uint8_t> bytes = reader_.bytes();
        ParallelForBytes(
            count,
            [&](std::size_t i) { return static_cast<std::uint64_t>(out.directory[i].packedSize); },
            [&](std::size_t i) {
                const DirectoryRecord& r = out.directory[i];
                const auto packed = bytes.subspan(static_cast<std::size_t>(r.dataOffset),
                                                  static_cast<std::size_t>(r.packedSize));
                out.entries[i].packedData.assign(packed.begin(), packed.end());
            });
        if (release_) release_();
        for (std::size_t i = 0; i < count; ++i) {
            const DirectoryRecord& r = out.directory[i];
            // The capacity that unpacking asks for, so that it never allocates again.
            out.entries[i].data.reserve(Capacity(r));
        }
        ParallelForBytes(
            count,
            [&](std::size_t i) {
                const DirectoryRecord& r = out.directory[i];
                return static_cast<std::uint64_t>(r.packedSize) + Capacity(r);
            },
            [&](std::size_t i) {
                SkinEntry& e = out.entries[i];
                const DirectoryRecord& r = out.directory[i];
                const std::int32_t code = UnpackEntryInto(
                    e.packedData, static_cast<std::size_t>(r.size), Capacity(r), e.data);
                if (code != 0) {
                    // A damaged stream keeps its packed bytes for saving; its data stays
                    // empty so nothing shows compressed bytes as content.
                    e.data.clear();
                    e.damageCode = code;
                }
            });
        return {};
    }

  private:
    static std::size_t Capacity(const DirectoryRecord& r) {
        const std::uint64_t declared = static_cast<std::uint64_t>(r.size) + 1;
        const std::uint64_t possible = MaxUnpackedSize(static_cast<std::uint64_t>(r.packedSize));
        // Streams under two bytes are copied, not unpacked.
        if (r.packedSize < 2) return 0;
        return static_cast<std::size_t>(declared < possible ? declared : possible);
    }

    FieldReader reader_;
    const std::string& fileName_;
    std::function<void()> release_;
};

Status LoadFromImage(std::span<const std::uint8_t> bytes, const std::string& fileName,
                     SkinPackage& package, std::uint64_t memoryBudget,
                     std::function<void()> release, Depth depth = Depth::Unpacked) {
    SkinPackage fresh;
    try {
        Loader loader(bytes, fileName, std::move(release));
        if (Status s = loader.Load(fresh, memoryBudget, depth); !s) return s;
    } catch (const std::bad_alloc&) {
        return {ErrorCode::OutOfMemory, fileName,
                Translate("Package", "there is not enough memory to load it")};
    }
    package = std::move(fresh);
    return {};
}

}  // namespace

std::uint64_t DefaultMemoryBudget() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    constexpr std::uint64_t kFloor = std::uint64_t{1} << 30;
    if (pages <= 0 || pageSize <= 0) return kFloor;
    // Half of physical memory leaves room for the rest of the system and for the editor; a
    // gibibyte even on a small machine, where the system's own limits then take over.
    const std::uint64_t half =
        static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize) / 2;
    return half > kFloor ? half : kFloor;
}

Status LoadPackageFromBytes(std::span<const std::uint8_t> bytes, const std::string& fileName,
                            SkinPackage& package, std::uint64_t memoryBudget) {
    return LoadFromImage(bytes, fileName, package, memoryBudget, {});
}

Status LoadPackageDirectoryFromBytes(std::span<const std::uint8_t> bytes,
                                     const std::string& fileName, SkinPackage& package,
                                     bool findDamage) {
    return LoadFromImage(bytes, fileName, package, std::numeric_limits<std::uint64_t>::max(), {},
                         findDamage ? Depth::DirectoryAndDamage : Depth::Directory);
}

namespace {

Status LoadFile(const std::string& path, SkinPackage& package, Depth depth) {
    // O_NONBLOCK keeps a named pipe from stalling the open; regular files ignore it.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return {ErrorCode::OpenFailed, path, Translate("Files", "cannot open it"),
                SystemErrorText(errno)};
    }
    struct stat info {};
    if (fstat(fd, &info) != 0) {
        const int error = errno;
        close(fd);
        return {ErrorCode::ReadFailed, path, Translate("Files", "cannot read it"),
                SystemErrorText(error)};
    }
    if (!S_ISREG(info.st_mode)) {
        close(fd);
        return {ErrorCode::NotAFile, path, Translate("Files", "it is not a file")};
    }
    const std::uint64_t budget = DefaultMemoryBudget();
    const auto fileSize = static_cast<std::uint64_t>(info.st_size);
    if (fileSize > budget || fileSize > std::numeric_limits<std::size_t>::max()) {
        close(fd);
        return {ErrorCode::OutOfMemory, path, NeedsMoreMemory(fileSize, budget)};
    }
    const auto capacity = static_cast<std::size_t>(fileSize);
    FileImage bytes(capacity);
    if (capacity > 0 && bytes.get() == nullptr) {
        close(fd);
        return {ErrorCode::OutOfMemory, path,
                Translate("Package", "there is not enough memory to load it")};
    }
    // One read of the whole file; the loop only covers reads that the system splits.
    std::size_t done = 0;
    while (done < capacity) {
        const ssize_t n = read(fd, bytes.get() + done, capacity - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int error = errno;
            close(fd);
            return {ErrorCode::ReadFailed, path, Translate("Files", "cannot read it"),
                    SystemErrorText(error)};
        }
        if (n == 0) break;  // shrank since fstat: load what is there
        done += static_cast<std::size_t>(n);
    }
    close(fd);
    return LoadFromImage(
        {bytes.get(), done}, path, package, budget - done, [&bytes] { bytes.reset(); }, depth);
}

}  // namespace

Status LoadPackage(const std::string& path, SkinPackage& package) {
    return LoadFile(path, package, Depth::Unpacked);
}

Status LoadPackageDirectory(const std::string& path, SkinPackage& package, bool findDamage) {
    return LoadFile(path, package, findDamage ? Depth::DirectoryAndDamage : Depth::Directory);
}

}  // namespace skn
