#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <span>
#include <tuple>

#include "core/CodePage.h"
#include "core/Compression.h"
#include "core/Fields.h"
#include "core/PackageIo.h"
#include "core/PackageLayout.h"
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

// What the system says when a file ends before the size it gave.
std::string ShrankText() { return SystemErrorText(EIO); }

// How much of the entries a load fills in.
enum class Depth {
    Unpacked,            // packed and unpacked bytes
    Directory,           // neither; sizes, offsets and names only
    DirectoryAndDamage,  // the same, with each stream unpacked into scratch for its code
};

// The longest name record: its length byte, 255 bytes of name and the byte after it.
constexpr std::size_t kNameRecord = 257;

// Where a load's bytes come from: all in memory, or a file read only where the load needs it,
// so that listing a package reads its header, directory and names and none of its streams.
class LoadSource {
  public:
    virtual ~LoadSource() = default;
    // The file's size in bytes.
    virtual std::uint64_t size() const = 0;
    // The file's first n bytes (n at most size()), valid until the next call.
    virtual Result<std::span<const std::uint8_t>> Front(std::size_t n) = 0;
    // Makes the name records at these positions (ascending, each inside the file) readable.
    virtual Status PrepareNames(const std::vector<std::size_t>& positions) = 0;
    // The bytes from a prepared position on: all up to the file's end, at most kNameRecord.
    virtual std::span<const std::uint8_t> NameRecord(std::size_t at) const = 0;
    // The whole file, for copying every stream. Fails with OutOfMemory beyond `budget`.
    virtual Result<std::span<const std::uint8_t>> Whole(std::uint64_t budget) = 0;
    // The memory of Whole may go.
    virtual void Release() = 0;
    // What Whole holds of the load's memory budget: nothing for bytes that the caller holds.
    virtual std::uint64_t HeldBytes() const { return 0; }
    // The packed bytes of a stream, piece by piece, from any thread; a read that fails gives
    // an empty piece and keeps its status for ReadFault.
    virtual StreamInput StreamFrom(std::uint64_t at) = 0;
    // The first read of a stream that failed, or success.
    virtual Status ReadFault() const = 0;
};

class MemorySource : public LoadSource {
  public:
    MemorySource(std::span<const std::uint8_t> bytes, std::function<void()> release)
        : bytes_(bytes), release_(std::move(release)) {}
    std::uint64_t size() const override { return bytes_.size(); }
    Result<std::span<const std::uint8_t>> Front(std::size_t n) override { return bytes_.first(n); }
    Status PrepareNames(const std::vector<std::size_t>&) override { return {}; }
    std::span<const std::uint8_t> NameRecord(std::size_t at) const override {
        return bytes_.subspan(at, std::min(kNameRecord, bytes_.size() - at));
    }
    Result<std::span<const std::uint8_t>> Whole(std::uint64_t) override { return bytes_; }
    void Release() override {
        if (release_) release_();
    }
    StreamInput StreamFrom(std::uint64_t at) override {
        return [this, at](std::uint64_t most) mutable {
            const auto piece =
                bytes_.subspan(static_cast<std::size_t>(at), static_cast<std::size_t>(most));
            at += most;
            return piece;
        };
    }
    Status ReadFault() const override { return {}; }

  private:
    std::span<const std::uint8_t> bytes_;
    std::function<void()> release_;
};

class Loader {
  public:
    Loader(LoadSource& source, const std::string& fileName)
        : source_(source), fileName_(fileName) {}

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

    // The header alone: the ID, the count and the directory size. Its bytes are the file's
    // first ones, so a file that is no package is refused before anything else is read.
    Status ReadHeader(SkinPackage& out, PackageLayout& layout) {
        const std::size_t most =
            static_cast<std::size_t>(std::min<std::uint64_t>(source_.size(), 1 + 255 + 11));
        Result<std::span<const std::uint8_t>> front = source_.Front(most);
        if (!front) return front.status();
        reader_ = FieldReader(front.value());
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
        layout.idLength = static_cast<std::int32_t>(idLength);
        if (Status s = ReadField(layout.entryCount, Field::EntryCount); !s) return s;
        if (Status s = ReadField(layout.directorySize, Field::DirectorySize); !s) return s;
        return {};
    }

    Status Load(SkinPackage& out, PackageLayout& layout, std::uint64_t budget,
                Depth depth = Depth::Unpacked) {
        if (Status s = ReadHeader(out, layout); !s) return s;
        const std::size_t directoryStart = static_cast<std::size_t>(layout.idLength) + 12;
        const auto count = static_cast<std::size_t>(layout.entryCount);
        // Nothing is reserved for the directory before the file shows that it holds it.
        const std::size_t fileSize = static_cast<std::size_t>(source_.size());
        const std::size_t available = fileSize - directoryStart;
        if (available / 16 < count) {
            return Malformed(FillIn(
                Translate("Package",
                          "the file is too short for a directory "
                          "of %1 entries (%2 bytes needed, %3 present)"),
                {std::to_string(count), std::to_string(16 * static_cast<std::uint64_t>(count)),
                 std::to_string(available)}));
        }
        std::uint64_t need = count * (sizeof(SkinEntry) + sizeof(DirectoryRecord));
        if (need > budget) return TooMuch(need, budget);
        Result<std::span<const std::uint8_t>> front = source_.Front(directoryStart + 16 * count);
        if (!front) return front.status();
        reader_ = FieldReader(front.value());
        reader_.SkipBytes(directoryStart);
        layout.directory.resize(count);
        for (std::size_t i = 0; i < count; ++i) {
            DirectoryRecord& r = layout.directory[i];
            if (Status s = ReadField(r.nameOffset, Field::NameOffset, i); !s) return s;
            if (Status s = ReadField(r.size, Field::Size, i); !s) return s;
            if (Status s = ReadField(r.packedSize, Field::PackedSize, i); !s) return s;
            if (Status s = ReadField(r.dataOffset, Field::DataOffset, i); !s) return s;
        }

        // The names inside the file are read, in the order of the file; the first record
        // whose name lies outside is refused below as it stands.
        {
            std::vector<std::size_t> positions;
            positions.reserve(count);
            for (const DirectoryRecord& r : layout.directory) {
                const std::size_t at = directoryStart + static_cast<std::size_t>(r.nameOffset);
                if (at < fileSize) positions.push_back(at);
            }
            std::sort(positions.begin(), positions.end());
            positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
            if (Status s = source_.PrepareNames(positions); !s) return s;
        }

        // Check every record and add up what the entries will hold before allocating any.
        for (std::size_t i = 0; i < count; ++i) {
            const DirectoryRecord& r = layout.directory[i];
            const std::size_t nameAt = directoryStart + static_cast<std::size_t>(r.nameOffset);
            if (nameAt >= fileSize)
                return Malformed(
                    EntryFault(i, Translate("Package", "its name lies outside the file")));
            const std::span<const std::uint8_t> record = source_.NameRecord(nameAt);
            const std::uint8_t nameLength = record[0];
            // The length byte, the name and the byte after it that the reader passes over.
            if (record.size() < nameLength + 2u) {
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
        std::span<const std::uint8_t> bytes;
        if (depth == Depth::Unpacked) {
            // Without records that share a stream, the entries cannot claim more than the
            // file's bytes could unpack to. Sharing makes each record a copy of its own, so a
            // small file could claim gigabytes: such a layout is held to four times that, room
            // for the few names a tool may give one stream.
            const std::uint64_t holds = 2 * std::uint64_t{fileSize} +
                                        4 * MaxUnpackedSize(fileSize) +
                                        count * (sizeof(SkinEntry) + sizeof(DirectoryRecord) + 64);
            // The cap is on the entries alone, so that a file and the same bytes in memory
            // meet it alike; the file's own bytes count against the budget below.
            if (need > std::min(budget, holds)) return TooMuch(need, std::min(budget, holds));
            // The file's bytes are held until every packed copy is made.
            Result<std::span<const std::uint8_t>> whole = source_.Whole(budget);
            if (!whole) return whole.status();
            bytes = whole.value();
            if (bytes.size() < fileSize) return ShrankFault();
            budget -= std::min<std::uint64_t>(budget, source_.HeldBytes());
        }
        if (need > budget) return TooMuch(need, budget);

        out.entries.resize(count);
        for (std::size_t i = 0; i < count; ++i) {
            const DirectoryRecord& r = layout.directory[i];
            SkinEntry& e = out.entries[i];
            const std::span<const std::uint8_t> record =
                source_.NameRecord(directoryStart + static_cast<std::size_t>(r.nameOffset));
            e.name.assign(reinterpret_cast<const char*>(record.data()) + 1, record[0]);
            e.size = r.size;
            // Every buffer is allocated here, on this thread, and only filled by the others:
            // threads that allocate grow heaps of their own, and each growth is a system call
            // that stops every thread's page faults while it runs.
            if (depth == Depth::Unpacked)
                e.packedData.reserve(static_cast<std::size_t>(r.packedSize));
        }
        if (depth == Depth::Directory) return {};
        if (depth == Depth::DirectoryAndDamage) {
            FindDamage(out, layout);
            return source_.ReadFault();
        }
        // Every packed copy first, so that the file's bytes can go before the unpacked ones
        // come; each entry is independent of the others, so both passes run in parallel,
        // dealt out by bytes since one picture can outweigh a thousand texts.
        ParallelForBytes(
            count,
            [&](std::size_t i) {
                return static_cast<std::uint64_t>(layout.directory[i].packedSize);
            },
            [&](std::size_t i) {
                const DirectoryRecord& r = layout.directory[i];
                const auto packed = bytes.subspan(static_cast<std::size_t>(r.dataOffset),
                                                  static_cast<std::size_t>(r.packedSize));
                out.entries[i].packedData.assign(packed.begin(), packed.end());
            });
        source_.Release();
        for (std::size_t i = 0; i < count; ++i) {
            const DirectoryRecord& r = layout.directory[i];
            // The capacity that unpacking asks for, so that it never allocates again.
            out.entries[i].data.reserve(Capacity(r));
        }
        ParallelForBytes(
            count,
            [&](std::size_t i) {
                const DirectoryRecord& r = layout.directory[i];
                return static_cast<std::uint64_t>(r.packedSize) + Capacity(r);
            },
            [&](std::size_t i) {
                SkinEntry& e = out.entries[i];
                const DirectoryRecord& r = layout.directory[i];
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
    static std::size_t Capacity(const DirectoryRecord& r) { return EntryCapacity(r); }

    Status TooMuch(std::uint64_t need, std::uint64_t budget) const {
        return {ErrorCode::OutOfMemory, fileName_, NeedsMoreMemory(need, budget)};
    }

    Status ShrankFault() const {
        return {ErrorCode::ReadFailed, fileName_, Translate("Files", "cannot read it"),
                ShrankText()};
    }

    // Sets each entry's damage code as unpacking would, unpacking every stream once, however
    // many records share it and whatever sizes they declare: a directory that points every
    // record at one large stream costs one pass over it. The streams are checked in parallel,
    // each on one thread, read piece by piece, so memory stays a scratch buffer a thread.
    void FindDamage(SkinPackage& out, const PackageLayout& layout) {
        const std::size_t count = layout.directory.size();
        std::vector<std::size_t> order(count);
        for (std::size_t i = 0; i < count; ++i) order[i] = i;
        const auto key = [&](std::size_t i) {
            const DirectoryRecord& r = layout.directory[i];
            return std::pair(r.dataOffset, r.packedSize);
        };
        std::sort(order.begin(), order.end(),
                  [&](std::size_t a, std::size_t b) { return key(a) < key(b); });
        // Groups of records on one stream: [starts[g], starts[g + 1]) of `order`.
        std::vector<std::size_t> starts;
        for (std::size_t k = 0; k < count; ++k) {
            if (k == 0 || key(order[k]) != key(order[k - 1])) starts.push_back(k);
        }
        const std::size_t groups = starts.size();
        starts.push_back(count);
        ParallelForBytes(
            groups,
            [&](std::size_t g) {
                const DirectoryRecord& r = layout.directory[order[starts[g]]];
                return static_cast<std::uint64_t>(r.packedSize) + Capacity(r);
            },
            [&](std::size_t g) {
                const DirectoryRecord& first = layout.directory[order[starts[g]]];
                std::vector<std::size_t> capacities;
                for (std::size_t k = starts[g]; k < starts[g + 1]; ++k) {
                    capacities.push_back(Capacity(layout.directory[order[k]]));
                }
                const std::vector<std::int32_t> codes = CheckSharedStream(
                    static_cast<std::uint64_t>(first.packedSize),
                    [&] {
                        return source_.StreamFrom(static_cast<std::uint64_t>(first.dataOffset));
                    },
                    capacities);
                for (std::size_t k = starts[g]; k < starts[g + 1]; ++k) {
                    out.entries[order[k]].damageCode = codes[k - starts[g]];
                }
            });
    }

    LoadSource& source_;
    FieldReader reader_{{}};
    const std::string& fileName_;
};

Status LoadFromSource(LoadSource& source, const std::string& fileName, SkinPackage& package,
                      std::uint64_t memoryBudget, Depth depth, PackageLayout* layout) {
    SkinPackage fresh;
    PackageLayout freshLayout;
    try {
        Loader loader(source, fileName);
        if (Status s = loader.Load(fresh, freshLayout, memoryBudget, depth); !s) return s;
    } catch (const std::bad_alloc&) {
        return {ErrorCode::OutOfMemory, fileName,
                Translate("Package", "there is not enough memory to load it")};
    }
    package = std::move(fresh);
    if (layout != nullptr) *layout = std::move(freshLayout);
    return {};
}

Status LoadFromImage(std::span<const std::uint8_t> bytes, const std::string& fileName,
                     SkinPackage& package, std::uint64_t memoryBudget,
                     std::function<void()> release, Depth depth, PackageLayout* layout) {
    MemorySource source(bytes, std::move(release));
    return LoadFromSource(source, fileName, package, memoryBudget, depth, layout);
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
                            SkinPackage& package, std::uint64_t memoryBudget,
                            PackageLayout* layout) {
    return LoadFromImage(bytes, fileName, package, memoryBudget, {}, Depth::Unpacked, layout);
}

Status CheckPackageStart(std::span<const std::uint8_t> start, const std::string& fileName,
                         bool whole) {
    // A start that holds the first byte but not the whole header can only wait for the rest.
    if (!whole && !start.empty() && start[0] >= 2 && start.size() < start[0] + 10u) return {};
    MemorySource source(start, {});
    Loader loader(source, fileName);
    SkinPackage header;
    PackageLayout layout;
    return loader.ReadHeader(header, layout);
}

Status LoadPackageDirectoryFromBytes(std::span<const std::uint8_t> bytes,
                                     const std::string& fileName, SkinPackage& package,
                                     bool findDamage, PackageLayout* layout) {
    return LoadFromImage(bytes, fileName, package, std::numeric_limits<std::uint64_t>::max(), {},
                         findDamage ? Depth::DirectoryAndDamage : Depth::Directory, layout);
}

namespace {

// A package file read with pread where the load needs it: the header, the directory and the
// names, and the rest only when every stream is copied or checked.
class FileSource : public LoadSource {
  public:
    FileSource(int fd, std::uint64_t size, const std::string& path)
        : fd_(fd), size_(size), path_(path) {}

    std::uint64_t size() const override { return size_; }

    Result<std::span<const std::uint8_t>> Front(std::size_t n) override {
        if (front_.size() < n) {
            const std::size_t had = front_.size();
            front_.resize(n);
            if (Status s = ReadAt(front_.data() + had, n - had, had); !s) return s;
        }
        return std::span<const std::uint8_t>(front_.data(), n);
    }

    Status PrepareNames(const std::vector<std::size_t>& positions) override {
        // Runs of names that lie close together are read in one go, as a name table is;
        // scattered ones each on their own, so memory follows the names, not their spread.
        constexpr std::size_t kGap = 4096;
        runs_.clear();
        names_.clear();
        for (std::size_t k = 0; k < positions.size();) {
            const std::size_t from = positions[k];
            std::size_t end = std::min<std::uint64_t>(size_, from + kNameRecord);
            std::size_t next = k + 1;
            while (next < positions.size() && positions[next] <= end + kGap) {
                end = std::min<std::uint64_t>(size_, positions[next] + kNameRecord);
                ++next;
            }
            runs_.push_back({from, end, names_.size()});
            k = next;
            names_.resize(names_.size() + (end - from));
        }
        for (const Run& run : runs_) {
            if (Status s = ReadAt(names_.data() + run.at, run.end - run.from, run.from); !s) {
                return s;
            }
        }
        return {};
    }

    std::span<const std::uint8_t> NameRecord(std::size_t at) const override {
        const auto run = std::upper_bound(runs_.begin(), runs_.end(), at,
                                          [](std::size_t p, const Run& r) { return p < r.from; }) -
                         1;
        const std::size_t n = std::min(kNameRecord, run->end - at);
        return {names_.data() + run->at + (at - run->from), n};
    }

    Result<std::span<const std::uint8_t>> Whole(std::uint64_t budget) override {
        if (size_ > budget || size_ > std::numeric_limits<std::size_t>::max()) {
            return Status{ErrorCode::OutOfMemory, path_, NeedsMoreMemory(size_, budget)};
        }
        const auto capacity = static_cast<std::size_t>(size_);
        image_ = std::make_unique<FileImage>(capacity);
        if (capacity > 0 && image_->get() == nullptr) {
            return Status{ErrorCode::OutOfMemory, path_,
                          Translate("Package", "there is not enough memory to load it")};
        }
        std::size_t done = 0;
        if (Status s = ReadAt(image_->get(), capacity, 0, &done); !s) return s;
        return std::span<const std::uint8_t>(image_->get(), done);
    }

    void Release() override {
        if (image_) image_->reset();
    }

    std::uint64_t HeldBytes() const override { return size_; }

    StreamInput StreamFrom(std::uint64_t at) override {
        return [this, at](std::uint64_t most) mutable -> std::span<const std::uint8_t> {
            // A piece at a time through the thread's buffer: a stream's size is the file's
            // to claim, and a thread checks one stream at a time.
            constexpr std::size_t kPiece = std::size_t{1} << 20;
            thread_local std::vector<std::uint8_t> buffer;
            const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(most, kPiece));
            if (buffer.size() < n) buffer.resize(n);
            std::size_t done = 0;
            Status s = ReadAt(buffer.data(), n, at, &done);
            if (s && done < n)
                s = {ErrorCode::ReadFailed, path_, Translate("Files", "cannot read it"),
                     ShrankText()};
            if (!s) {
                std::lock_guard lock(faultMutex_);
                if (fault_.ok()) fault_ = s;
                return {};
            }
            at += n;
            return {buffer.data(), n};
        };
    }

    Status ReadFault() const override {
        std::lock_guard lock(faultMutex_);
        return fault_;
    }

  private:
    struct Run {
        std::size_t from;  // in the file
        std::size_t end;
        std::size_t at;  // in names_
    };

    // Reads n bytes at the file's `offset`; a file that ends sooner fails, unless `done` is
    // given, which then gets what was there.
    Status ReadAt(std::uint8_t* into, std::size_t n, std::uint64_t offset,
                  std::size_t* done = nullptr) const {
        std::size_t got = 0;
        while (got < n) {
            const ssize_t r = pread(fd_, into + got, n - got, static_cast<off_t>(offset + got));
            if (r < 0 && errno == EINTR) continue;
            if (r < 0) {
                return {ErrorCode::ReadFailed, path_, Translate("Files", "cannot read it"),
                        SystemErrorText(errno)};
            }
            if (r == 0) break;
            got += static_cast<std::size_t>(r);
        }
        if (done != nullptr) {
            *done = got;
        } else if (got < n) {
            return {ErrorCode::ReadFailed, path_, Translate("Files", "cannot read it"),
                    ShrankText()};
        }
        return {};
    }

    int fd_;
    std::uint64_t size_;
    const std::string& path_;
    std::vector<std::uint8_t> front_;
    std::vector<Run> runs_;
    std::vector<std::uint8_t> names_;
    std::unique_ptr<FileImage> image_;
    mutable std::mutex faultMutex_;
    Status fault_;
};

// A package file open for reading, closed when it goes.
class OpenFile {
  public:
    explicit OpenFile(const std::string& path) {
        // O_NONBLOCK keeps a named pipe from stalling the open; regular files ignore it.
        fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd_ < 0) {
            status_ = {ErrorCode::OpenFailed, path, Translate("Files", "cannot open it"),
                       SystemErrorText(errno)};
            return;
        }
        struct stat info {};
        if (fstat(fd_, &info) != 0) {
            status_ = {ErrorCode::ReadFailed, path, Translate("Files", "cannot read it"),
                       SystemErrorText(errno)};
        } else if (!S_ISREG(info.st_mode)) {
            status_ = {ErrorCode::NotAFile, path, Translate("Files", "it is not a file")};
        } else {
            size_ = static_cast<std::uint64_t>(info.st_size);
        }
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    ~OpenFile() {
        if (fd_ >= 0) close(fd_);
    }

    const Status& status() const { return status_; }
    int fd() const { return fd_; }
    std::uint64_t size() const { return size_; }

  private:
    int fd_ = -1;
    std::uint64_t size_ = 0;
    Status status_;
};

Status LoadFile(const std::string& path, SkinPackage& package, Depth depth, PackageLayout* layout) {
    const OpenFile file(path);
    if (!file.status()) return file.status();
    FileSource source(file.fd(), file.size(), path);
    return LoadFromSource(source, path, package, DefaultMemoryBudget(), depth, layout);
}

// Whether entry `index` of the directory lies inside a file of this size.
bool InsideFile(const PackageLayout& layout, std::size_t index, std::uint64_t size) {
    if (index >= layout.directory.size()) return false;
    const DirectoryRecord& r = layout.directory[index];
    return static_cast<std::uint64_t>(r.dataOffset) <= size &&
           size - static_cast<std::uint64_t>(r.dataOffset) >=
               static_cast<std::uint64_t>(r.packedSize);
}

Status ChangedFault(const std::string& path) {
    return {ErrorCode::ReadFailed, path, Translate("Files", "cannot read it"), ShrankText()};
}

}  // namespace

std::size_t EntryCapacity(const DirectoryRecord& r) {
    const std::uint64_t declared = static_cast<std::uint64_t>(r.size) + 1;
    const std::uint64_t possible = MaxUnpackedSize(static_cast<std::uint64_t>(r.packedSize));
    // Streams under two bytes are copied, not unpacked.
    if (r.packedSize < 2) return 0;
    return static_cast<std::size_t>(declared < possible ? declared : possible);
}

Result<std::vector<ByteBuffer>> UnpackEntryStarts(const std::string& path,
                                                  const PackageLayout& layout,
                                                  const std::vector<std::size_t>& indexes,
                                                  std::size_t most) {
    const OpenFile file(path);
    if (!file.status()) return file.status();
    FileSource source(file.fd(), file.size(), path);
    std::vector<ByteBuffer> starts(indexes.size());
    try {
        for (std::size_t k = 0; k < indexes.size(); ++k) {
            if (!InsideFile(layout, indexes[k], file.size())) return ChangedFault(path);
            const DirectoryRecord& r = layout.directory[indexes[k]];
            const std::size_t capacity = EntryCapacity(r);
            UnpackStreamFrom(static_cast<std::uint64_t>(r.packedSize),
                             source.StreamFrom(static_cast<std::uint64_t>(r.dataOffset)),
                             std::min(capacity, most), most, starts[k]);
            if (Status s = source.ReadFault(); !s) return s;
        }
    } catch (const std::bad_alloc&) {
        return Status{ErrorCode::OutOfMemory, path,
                      Translate("Package", "there is not enough memory to load it")};
    }
    return starts;
}

Result<StreamCheck> UnpackEntryFromFile(const std::string& path, const PackageLayout& layout,
                                        std::size_t index, std::size_t keep, ByteBuffer& kept) {
    const OpenFile file(path);
    if (!file.status()) return file.status();
    if (!InsideFile(layout, index, file.size())) return ChangedFault(path);
    FileSource source(file.fd(), file.size(), path);
    const DirectoryRecord& r = layout.directory[index];
    StreamCheck check;
    try {
        check = UnpackStreamFrom(static_cast<std::uint64_t>(r.packedSize),
                                 source.StreamFrom(static_cast<std::uint64_t>(r.dataOffset)),
                                 EntryCapacity(r), keep, kept);
    } catch (const std::bad_alloc&) {
        return Status{ErrorCode::OutOfMemory, path,
                      Translate("Package", "there is not enough memory to load it")};
    }
    if (Status s = source.ReadFault(); !s) return s;
    return check;
}

Status LoadPackage(const std::string& path, SkinPackage& package, PackageLayout* layout) {
    return LoadFile(path, package, Depth::Unpacked, layout);
}

Status LoadPackageDirectory(const std::string& path, SkinPackage& package, bool findDamage,
                            PackageLayout* layout) {
    return LoadFile(path, package, findDamage ? Depth::DirectoryAndDamage : Depth::Directory,
                    layout);
}

}  // namespace skn

namespace skn {

namespace {

// Reads n bytes at `offset` of the file; one that ends sooner has shrunk since it was listed.
Status ReadFully(int fd, std::uint8_t* into, std::size_t n, std::uint64_t offset,
                 const std::string& path) {
    std::size_t got = 0;
    while (got < n) {
        const ssize_t r = pread(fd, into + got, n - got, static_cast<off_t>(offset + got));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) {
            return {ErrorCode::ReadFailed, path, Translate("Files", "cannot read it"),
                    SystemErrorText(errno)};
        }
        if (r == 0) return ChangedFault(path);
        got += static_cast<std::size_t>(r);
    }
    return {};
}

// The refusals that loading the package whole gives for its memory budget, in its order, so
// that reading entry by entry answers as loading did.
Status CheckWholeLoad(const SkinPackage& package, const PackageLayout& layout,
                      std::uint64_t fileSize, bool fileHeld, const std::string& fileName,
                      std::uint64_t budget) {
    const std::size_t count = layout.directory.size();
    std::uint64_t need = count * (sizeof(SkinEntry) + sizeof(DirectoryRecord));
    if (need > budget) return {ErrorCode::OutOfMemory, fileName, NeedsMoreMemory(need, budget)};
    if (fileHeld) {
        if (fileSize > budget) {
            return {ErrorCode::OutOfMemory, fileName, NeedsMoreMemory(fileSize, budget)};
        }
        budget -= fileSize;
    }
    for (std::size_t i = 0; i < count; ++i) {
        const DirectoryRecord& r = layout.directory[i];
        need += package.entries[i].name.size() + static_cast<std::uint64_t>(r.packedSize) +
                EntryCapacity(r);
    }
    if (need > budget) return {ErrorCode::OutOfMemory, fileName, NeedsMoreMemory(need, budget)};
    return {};
}

}  // namespace

// Tells readers apart for the read-ahead below, which outlives any one of them.
std::atomic<std::uint64_t> gReaderSerial{0};

// The bytes of a reader's file from `from` on, read ahead on one thread, so that the small
// entries that follow in the file, which a thread's share of the entries mostly are, cost no
// read each.
struct ReadAhead {
    static constexpr std::size_t kSize = std::size_t{256} << 10;
    std::uint64_t reader = 0;  // 0 for none
    std::uint64_t from = 0;
    ByteBuffer bytes;

    // The packed bytes of r, or empty when they are not at hand and cannot be read ahead.
    std::span<const std::uint8_t> Find(std::uint64_t serial, int fd, const DirectoryRecord& r) {
        const auto offset = static_cast<std::uint64_t>(r.dataOffset);
        const auto size = static_cast<std::uint64_t>(r.packedSize);
        const auto holds = [&] {
            return reader == serial && offset >= from && offset - from <= bytes.size() &&
                   size <= bytes.size() - (offset - from);
        };
        if (size == 0 || size > kSize / 8) return {};
        if (!holds()) {
            reader = 0;
            bytes.resize(kSize);
            std::size_t got = 0;
            // Short of the whole window at the end of the file; a fault leaves the entry to
            // the exact read, which reports it.
            while (got < kSize) {
                const ssize_t n =
                    pread(fd, bytes.data() + got, kSize - got, static_cast<off_t>(offset + got));
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) break;
                got += static_cast<std::size_t>(n);
            }
            bytes.resize(got);
            reader = serial;
            from = offset;
            if (!holds()) return {};
        }
        return std::span<const std::uint8_t>(bytes).subspan(static_cast<std::size_t>(offset - from),
                                                            static_cast<std::size_t>(size));
    }
};

struct EntryReader::State {
    std::string path;
    int fd = -1;
    std::uint64_t serial = ++gReaderSerial;
    ByteBuffer bytes;  // the whole package, when it came as bytes
    PackageLayout layout;
    std::uint64_t budget = 0;
    std::mutex mutex;
    std::condition_variable freed;
    std::uint64_t inFlight = 0;

    ~State() {
        if (fd >= 0) close(fd);
    }

    // What entry r holds in memory while it is in hand.
    std::uint64_t Need(const DirectoryRecord& r) const {
        return (fd >= 0 ? static_cast<std::uint64_t>(r.packedSize) : 0) + EntryCapacity(r);
    }

    void SetBudget() {
        std::uint64_t largest = 0;
        for (const DirectoryRecord& r : layout.directory) largest = std::max(largest, Need(r));
        // Two large entries in hand keep two threads busy; more would only add memory, and
        // small entries fit many at a time.
        constexpr std::uint64_t kFloor = std::uint64_t{48} << 20;
        budget = std::max(kFloor, 2 * largest);
    }
};

EntryReader::EntryReader(std::unique_ptr<State> state) : state_(std::move(state)) {}
EntryReader::~EntryReader() = default;

const PackageLayout& EntryReader::layout() const { return state_->layout; }

Result<std::unique_ptr<EntryReader>> EntryReader::Open(const std::string& path,
                                                       SkinPackage& package) {
    const OpenFile file(path);
    if (!file.status()) return file.status();
    SkinPackage fresh;
    PackageLayout layout;
    {
        FileSource source(file.fd(), file.size(), path);
        if (Status s = LoadFromSource(source, path, fresh, DefaultMemoryBudget(), Depth::Directory,
                                      &layout);
            !s)
            return s;
    }
    if (Status s = CheckWholeLoad(fresh, layout, file.size(), true, path, DefaultMemoryBudget());
        !s) {
        return s;
    }
    auto state = std::make_unique<State>();
    state->path = path;
    state->fd = fcntl(file.fd(), F_DUPFD_CLOEXEC, 0);
    if (state->fd < 0) {
        return Status{ErrorCode::OpenFailed, path, Translate("Files", "cannot open it"),
                      SystemErrorText(errno)};
    }
    state->layout = std::move(layout);
    state->SetBudget();
    package = std::move(fresh);
    return std::unique_ptr<EntryReader>(new EntryReader(std::move(state)));
}

Result<std::unique_ptr<EntryReader>> EntryReader::FromBytes(ByteBuffer bytes,
                                                            const std::string& fileName,
                                                            SkinPackage& package) {
    SkinPackage fresh;
    PackageLayout layout;
    if (Status s = LoadFromImage(bytes, fileName, fresh, DefaultMemoryBudget(), {},
                                 Depth::Directory, &layout);
        !s)
        return s;
    if (Status s =
            CheckWholeLoad(fresh, layout, bytes.size(), false, fileName, DefaultMemoryBudget());
        !s)
        return s;
    auto state = std::make_unique<State>();
    state->path = fileName;
    state->bytes = std::move(bytes);
    state->layout = std::move(layout);
    state->SetBudget();
    package = std::move(fresh);
    return std::unique_ptr<EntryReader>(new EntryReader(std::move(state)));
}

Status EntryReader::Unpack(std::size_t index, const Use& use) const {
    State& s = *state_;
    if (index >= s.layout.directory.size()) {
        return {ErrorCode::NotFound,
                FillIn(Translate("Entries", "there is no entry %1"), {std::to_string(index + 1)})};
    }
    const DirectoryRecord& r = s.layout.directory[index];
    const std::uint64_t need = s.Need(r);
    constexpr std::size_t kKeep = std::size_t{512} << 10;
    {
        std::unique_lock lock(s.mutex);
        s.freed.wait(lock, [&] { return s.inFlight == 0 || s.inFlight + need <= s.budget; });
        s.inFlight += need;
    }
    // Buffers kept by each thread from one entry to the next spare small entries the page
    // faults of fresh memory; large ones go back at once, since the budget counts them only
    // while they are in hand. A call made from inside `use` has buffers of its own.
    thread_local ByteBuffer keptPacked;
    thread_local ByteBuffer keptData;
    thread_local bool kept = false;
    ByteBuffer ownPacked;
    ByteBuffer ownData;
    const bool nested = kept;
    ByteBuffer& packed = nested ? ownPacked : keptPacked;
    ByteBuffer& data = nested ? ownData : keptData;
    kept = true;
    Status result;
    try {
        std::span<const std::uint8_t> input;
        // A call made from inside `use` leaves the read-ahead to the entry that is in hand.
        thread_local ReadAhead ahead;
        if (s.fd >= 0 && !nested) input = ahead.Find(s.serial, s.fd, r);
        if (!input.empty()) {
        } else if (s.fd >= 0) {
            packed.resize(static_cast<std::size_t>(r.packedSize));
            result = ReadFully(s.fd, packed.data(), packed.size(),
                               static_cast<std::uint64_t>(r.dataOffset), s.path);
            input = packed;
        } else {
            input = std::span<const std::uint8_t>(s.bytes).subspan(
                static_cast<std::size_t>(r.dataOffset), static_cast<std::size_t>(r.packedSize));
        }
        if (result) {
            const std::int32_t code =
                UnpackEntryInto(input, static_cast<std::size_t>(r.size), EntryCapacity(r), data);
            if (code == 0 && s.fd >= 0 && packed.capacity() > kKeep) {
                // A sound entry's packed copy is done with, and its memory can go first.
                ByteBuffer().swap(packed);
                input = {};
            }
            result = code == 0 ? use(0, data, input) : use(code, {}, input);
        }
    } catch (const std::bad_alloc&) {
        result = {ErrorCode::OutOfMemory, s.path,
                  Translate("Package", "there is not enough memory to load it")};
    }
    kept = nested;
    if (packed.capacity() > kKeep) ByteBuffer().swap(packed);
    if (data.capacity() > kKeep) ByteBuffer().swap(data);
    {
        std::lock_guard lock(s.mutex);
        s.inFlight -= need;
    }
    s.freed.notify_all();
    return result;
}

}  // namespace skn
