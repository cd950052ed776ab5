#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <span>
#include <vector>

#include "core/AtomicFile.h"
#include "core/Fields.h"
#include "core/Names.h"
#include "core/PackageIo.h"
#include "core/PackageLayout.h"
#include "core/Parallel.h"
#include "core/Translation.h"

namespace skn {

namespace {

// The file as pieces: the head (header, directory, name table) built here, then each
// entry's packed data as the package holds it, with the zero bytes that pad it to 4.
struct Layout {
    ByteBuffer head;
    std::vector<std::span<const std::uint8_t>> pieces;
};

constexpr std::uint8_t kPadding[3] = {0, 0, 0};

Status Limit(const std::string& cause) { return {ErrorCode::FormatLimit, cause}; }

// Rounds up to a multiple of 4: 5 gives 8, while 8 stays 8.
std::uint64_t PaddedTo4(std::uint64_t n) { return (n + 3) & ~std::uint64_t{3}; }

// The refusals of a layout, worded alike however the package is saved.
Status IdTooLong(std::size_t bytes) {
    const auto tooLong = CheckTextLength(bytes, PackageText::PackageId);
    if (!tooLong) return {};
    return Limit(FillIn(
        Translate("Package", "the package ID takes %1 bytes, more than the %2 a package can hold"),
        {std::to_string(tooLong->bytes), std::to_string(tooLong->limit)}));
}

Status TooManyEntries() {
    return Limit(Translate("Package", "the package has more entries than the format can hold"));
}

Status NameTooLong(std::size_t i, std::size_t bytes) {
    const auto tooLong = CheckTextLength(bytes, PackageText::EntryName);
    if (!tooLong) return {};
    return Limit(FillIn(
        Translate("Package", "entry %1: its name takes %2 bytes, more than the %3 allowed"),
        {std::to_string(i + 1), std::to_string(tooLong->bytes), std::to_string(tooLong->limit)}));
}

Status NegativeSize(std::size_t i) {
    return Limit(
        FillIn(Translate("Package", "entry %1: its size is negative"), {std::to_string(i + 1)}));
}

Status NameTableTooLarge() {
    return Limit(Translate("Package", "the name table is too large for the format"));
}

Status BeyondAddress(std::size_t i) {
    return Limit(FillIn(Translate("Package",
                                  "entry %1: the package grows beyond the 2 GiB "
                                  "that the format can address"),
                        {std::to_string(i + 1)}));
}

// Where every name and stream goes: the whole layout, computed from the content alone.
Result<PackageLayout> Plan(const SkinPackage& package) {
    // Texts are written as the bytes they hold, and their length bytes count those bytes.
    if (Status refused = IdTooLong(package.id.size()); !refused) return refused;
    const std::size_t count = package.entries.size();
    if (count > kMaxField) return TooManyEntries();

    PackageLayout layout;
    layout.idLength = static_cast<std::int32_t>(package.id.size());
    layout.entryCount = static_cast<std::int32_t>(count);
    layout.directory.resize(count);
    const std::uint64_t directoryStart = package.id.size() + 12;
    std::uint64_t p = directoryStart + 16 * static_cast<std::uint64_t>(count);
    for (std::size_t i = 0; i < count; ++i) {
        const SkinEntry& e = package.entries[i];
        if (Status refused = NameTooLong(i, e.name.size()); !refused) return refused;
        if (e.size < 0) return NegativeSize(i);
        layout.directory[i].nameOffset = static_cast<std::int32_t>(p - directoryStart);
        layout.directory[i].size = e.size;
        p += e.name.size() + 2;
    }
    p = PaddedTo4(p);
    if (p - directoryStart > kMaxField) return NameTableTooLarge();
    layout.directorySize = static_cast<std::int32_t>(p - directoryStart);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint64_t packed = package.entries[i].packedData.size();
        if (p > kMaxField || packed > kMaxField) return BeyondAddress(i);
        layout.directory[i].packedSize = static_cast<std::int32_t>(packed);
        layout.directory[i].dataOffset = static_cast<std::int32_t>(p);
        p = PaddedTo4(p + packed);
    }
    if (p > std::numeric_limits<std::size_t>::max())
        return Limit(Translate("Package", "the package is too large"));
    return layout;
}

// The header, directory and name table of a layout with these names, as the file starts.
ByteBuffer Head(const std::string& id, const PackageLayout& plan,
                const std::vector<std::string>& names) {
    const std::uint64_t directoryStart = id.size() + 12;
    ByteBuffer head(static_cast<std::size_t>(directoryStart + plan.directorySize));
    // Filled in place; the gaps (the ID's three bytes, the byte after each name, the
    // padding) are the zeros it starts with.
    FieldWriter w(head);
    w.WriteByte(static_cast<std::uint8_t>(id.size() + 2));
    w.WriteText(id);
    for (int k = 0; k < 3; ++k) w.WriteByte(0);
    w.WriteInt32(plan.entryCount);
    w.WriteInt32(plan.directorySize);
    for (const DirectoryRecord& r : plan.directory) {
        w.WriteInt32(r.nameOffset);
        w.WriteInt32(r.size);
        w.WriteInt32(r.packedSize);
        w.WriteInt32(r.dataOffset);
    }
    for (const std::string& name : names) {
        w.WriteByte(static_cast<std::uint8_t>(name.size()));
        w.WriteText(name);
        w.WriteByte(0);
    }
    while (w.position() % 4 != 0) w.WriteByte(0);
    return head;
}

// Lays the package out as pieces of a file without touching it. The pieces point into the
// package, which must stay as it is while they are used.
Result<Layout> Build(const SkinPackage& package) {
    Result<PackageLayout> planned = Plan(package);
    if (!planned) return planned.status();
    const std::size_t count = package.entries.size();
    std::vector<std::string> names;
    names.reserve(count);
    for (const SkinEntry& e : package.entries) names.push_back(e.name);
    Layout layout;
    layout.head = Head(package.id, planned.value(), names);

    layout.pieces.reserve(1 + 2 * count);
    layout.pieces.emplace_back(layout.head);
    for (const SkinEntry& e : package.entries) {
        layout.pieces.emplace_back(e.packedData);
        if (const std::size_t pad = PaddedTo4(e.packedData.size()) - e.packedData.size(); pad > 0) {
            layout.pieces.emplace_back(kPadding, pad);
        }
    }
    return layout;
}

Result<Layout> TryBuild(const SkinPackage& package) {
    try {
        return Build(package);
    } catch (const std::bad_alloc&) {
        return Status(ErrorCode::OutOfMemory,
                      Translate("Package", "there is not enough memory to lay it out"));
    }
}

}  // namespace

Result<PackageLayout> SavedLayout(const SkinPackage& package) {
    try {
        return Plan(package);
    } catch (const std::bad_alloc&) {
        return Status(ErrorCode::OutOfMemory,
                      Translate("Package", "there is not enough memory to lay it out"));
    }
}

Result<ByteBuffer> SerializePackage(const SkinPackage& package) {
    Result<Layout> layout = TryBuild(package);
    if (!layout) return layout.status();
    ByteBuffer bytes;
    try {
        std::size_t total = 0;
        for (const auto& piece : layout.value().pieces) total += piece.size();
        bytes.resize(total);
        std::uint8_t* out = bytes.data();
        for (const auto& piece : layout.value().pieces) {
            if (piece.empty()) continue;
            std::memcpy(out, piece.data(), piece.size());
            out += piece.size();
        }
    } catch (const std::bad_alloc&) {
        return Status(ErrorCode::OutOfMemory,
                      Translate("Package", "there is not enough memory to lay it out"));
    }
    return bytes;
}

Status SavePackage(const std::string& path, const SkinPackage& package) {
    Result<Layout> layout = TryBuild(package);
    if (!layout) return layout.status().Within(path);
    AtomicWriteOptions options;
    options.guardTarget = true;
    return WritePiecesAtomically(path, layout.value().pieces, options);
}

}  // namespace skn

namespace skn {

namespace {

// The memory that the entries in hand may take together beside the largest one.
constexpr std::uint64_t kStreamBudget = std::uint64_t{36} << 20;
// The most entries that go out in one write.
constexpr std::size_t kBatch = 512;
// What small entries wait for before they go out: so many, or so many bytes.
constexpr std::size_t kSmallBatch = 32;
constexpr std::uint64_t kBatchBytes = std::uint64_t{1} << 20;

// Writes the entries of a source in order as threads make them: a window of consecutive
// entries is in hand at a time, bounded in number and in memory, and whichever thread finds
// the next entries to write made writes them while the others go on making.
class StreamedSave {
  public:
    StreamedSave(const PackageSource& source, AtomicWriter& writer, PackageLayout& plan,
                 std::uint64_t streamStart, std::size_t threads)
        : source_(source),
          writer_(writer),
          plan_(plan),
          offset_(streamStart),
          window_(4 * threads + 256),
          slots_(std::min(window_, source.nameLengths.size())),
          names_(source.nameLengths.size()),
          granted_(source.nameLengths.size(), 0) {}

    // One thread's share: claims entries, makes them, and writes what is ready in order.
    void Work() {
        const std::size_t count = source_.nameLengths.size();
        for (;;) {
            std::size_t i = 0;
            {
                std::unique_lock lock(mutex_);
                ++waitingForRoom_;
                room_.wait(lock,
                           [&] { return stop_ || next_ >= count || next_ < written_ + window_; });
                --waitingForRoom_;
                if (stop_ || next_ >= count) return;
                i = next_++;
            }
            std::uint64_t cost = 0;
            bool reserved = false;
            bool stopped = false;
            const auto reserve = [&](std::uint64_t bytes) {
                if (reserved) return;
                reserved = true;
                cost = bytes;
                stopped = !Grant(i, bytes);
            };
            Slot& slot = slots_[i % slots_.size()];
            Status made = Make(i, slot.entry, reserve);
            // Those after it may not wait on an entry that needed no memory.
            if (!reserved) stopped = !Grant(i, 0);
            // What stays in hand until it is written: the stream alone.
            slot.entry.data = ByteBuffer();
            ByteBuffer& packed = slot.entry.packedData;
            if (packed.capacity() - packed.size() > packed.size() / 4 + 4096)
                packed.shrink_to_fit();
            std::unique_lock lock(mutex_);
            if (!stopped) --making_;
            if (stopped || stop_) return;
            slot.status = std::move(made);
            used_ = used_ - cost + packed.capacity();
            slot.held = packed.capacity();
            slot.ready = true;
            if (!writing_) {
                writing_ = true;
                WriteReady(lock);
                writing_ = false;
            }
            lock.unlock();
            memory_.notify_all();
        }
    }

    // The first failure in entry order: make's or a write's, else the layout's (`layout` then
    // true).
    Status Failure(bool& layout) const {
        layout = failure_.ok();
        return failure_.ok() ? limit_ : failure_;
    }
    const std::vector<std::string>& names() const { return names_; }

  private:
    struct Slot {
        SkinEntry entry;
        Status status;
        std::uint64_t held = 0;
        bool ready = false;
    };

    // Gives entry i `cost` bytes of the memory, waiting for room: the entries in hand take a
    // fixed share beside the largest one, and the next entry to write gets its memory at the
    // latest once those being made are made, so that the entries after it never hold it up. In any
    // order otherwise, so that a thread that the system holds back holds back no other. False once
    // the save stops.
    bool Grant(std::size_t i, std::uint64_t cost) {
        std::unique_lock lock(mutex_);
        ++waitingForMemory_;
        memory_.wait(lock, [&] {
            if (stop_) return true;
            // The next to write may add the largest entry to the fixed share, once those being
            // made are made if need be.
            if (i == written_) {
                return used_ == 0 || making_ == 0 ||
                       used_ + cost <= kStreamBudget + std::max(largest_, cost);
            }
            // A large entry gets its memory in entry order, lest the ones to write first be
            // left with none while it is made; the others take what the fixed share leaves.
            if (4 * cost > kStreamBudget) {
                return i == ungranted_ &&
                       (used_ == 0 || used_ + cost <= kStreamBudget + std::max(largest_, cost));
            }
            return used_ == 0 || used_ + cost <= kStreamBudget;
        });
        --waitingForMemory_;
        if (stop_) return false;
        used_ += cost;
        largest_ = std::max(largest_, cost);
        ++making_;
        granted_[i] = 1;
        while (ungranted_ < granted_.size() && granted_[ungranted_]) ++ungranted_;
        lock.unlock();
        memory_.notify_all();
        return true;
    }

    Status Make(std::size_t i, SkinEntry& entry,
                const std::function<void(std::uint64_t)>& reserve) const {
        try {
            return source_.make(i, entry, reserve);
        } catch (const std::bad_alloc&) {
            return {ErrorCode::OutOfMemory, "",
                    Translate("Package", "there is not enough memory to lay it out")};
        }
    }

    // Writes the run of made entries from the next one on, with the lock held on entry and on
    // return, and released while the bytes go out.
    void WriteReady(std::unique_lock<std::mutex>& lock) {
        const std::size_t count = source_.nameLengths.size();
        std::vector<std::span<const std::uint8_t>> pieces;
        pieces.reserve(2 * kBatch);
        for (;;) {
            if (stop_ || written_ >= count || !slots_[written_ % slots_.size()].ready) return;
            std::size_t end = written_;
            std::uint64_t bytes = 0;
            // A slot holds one of the entries in hand, which never span more than the slots.
            const std::size_t most = std::min(kBatch, slots_.size());
            while (end < count && end - written_ < most && slots_[end % slots_.size()].ready) {
                bytes += slots_[end % slots_.size()].entry.packedData.size();
                ++end;
            }
            // Small entries wait to go out together, a call for many, while nothing waits on
            // them: the window and the memory have room, and more entries are to come.
            const bool worth = end == count || end - written_ >= kSmallBatch ||
                               bytes >= kBatchBytes || waitingForRoom_ > 0 ||
                               waitingForMemory_ > 0 ||
                               !slots_[written_ % slots_.size()].status.ok();
            if (!worth) return;
            const std::size_t from = written_;
            lock.unlock();
            pieces.clear();
            bool failed = false;
            for (std::size_t i = from; i < end && !failed; ++i) {
                failed = !Lay(i, slots_[i % slots_.size()], pieces);
            }
            if (!failed && !pieces.empty()) {
                if (Status wrote = writer_.Write(pieces); !wrote) {
                    failure_ = wrote;
                    failed = true;
                }
            }
            lock.lock();
            for (std::size_t i = from; i < end; ++i) {
                Slot& slot = slots_[i % slots_.size()];
                used_ -= slot.held;
                slot.held = 0;
                slot.ready = false;
                slot.entry = SkinEntry();
                slot.status = Status();
            }
            written_ = end;
            if (failed) stop_ = true;
            lock.unlock();
            room_.notify_all();
            memory_.notify_all();
            lock.lock();
        }
    }

    // Places entry i after those before it, adding its pieces; false once the save must stop.
    bool Lay(std::size_t i, Slot& slot, std::vector<std::span<const std::uint8_t>>& pieces) {
        if (!slot.status) {
            failure_ = slot.status;
            return false;
        }
        SkinEntry& e = slot.entry;
        if (e.name.size() != source_.nameLengths[i]) {
            failure_ =
                Limit(FillIn(Translate("Package", "entry %1: its name is not the one laid out"),
                             {std::to_string(i + 1)}));
            return false;
        }
        names_[i] = std::move(slot.entry.name);
        // After a limit the entries are still made, since a failure to make one comes first.
        if (e.size < 0 && (limit_.ok() || !negative_)) {
            limit_ = NegativeSize(i);
            negative_ = true;
        }
        if (!limit_.ok()) return true;
        const std::uint64_t packed = e.packedData.size();
        if (offset_ > kMaxField || packed > kMaxField) {
            limit_ = BeyondAddress(i);
            return true;
        }
        DirectoryRecord& r = plan_.directory[i];
        r.size = e.size;
        r.packedSize = static_cast<std::int32_t>(packed);
        r.dataOffset = static_cast<std::int32_t>(offset_);
        offset_ = PaddedTo4(offset_ + packed);
        pieces.emplace_back(e.packedData);
        if (const std::size_t pad = PaddedTo4(packed) - packed; pad > 0)
            pieces.emplace_back(kPadding, pad);
        return true;
    }

    const PackageSource& source_;
    AtomicWriter& writer_;
    PackageLayout& plan_;
    std::uint64_t offset_;  // where the next stream goes
    const std::size_t window_;
    std::vector<Slot> slots_;
    std::vector<std::string> names_;
    Status failure_;
    Status limit_;
    bool negative_ = false;  // limit_ is a negative size, which the layout finds first

    std::mutex mutex_;
    std::condition_variable room_;      // the window moved on
    std::condition_variable memory_;    // memory was given out or freed
    std::size_t waitingForRoom_ = 0;    // threads that wait to claim an entry
    std::size_t waitingForMemory_ = 0;  // threads that wait in Grant
    std::size_t next_ = 0;              // the next entry to claim
    std::size_t written_ = 0;           // the entries written (or passed over after a failure)
    std::uint64_t used_ = 0;
    std::uint64_t largest_ = 0;
    std::size_t making_ = 0;
    std::vector<char> granted_;  // which entries have their memory
    std::size_t ungranted_ = 0;  // the first entry that has not  // entries that have their memory
                                 // and are not made yet  // the largest cost granted so far
    bool writing_ = false;
    bool stop_ = false;
};

}  // namespace

Status SavePackageAsMade(const std::string& path, const PackageSource& source) {
    const std::size_t count = source.nameLengths.size();
    PackageLayout plan;
    std::uint64_t streamStart = 0;
    try {
        if (Status refused = IdTooLong(source.id.size()); !refused) return refused.Within(path);
        if (count > kMaxField) return TooManyEntries().Within(path);
        plan.idLength = static_cast<std::int32_t>(source.id.size());
        plan.entryCount = static_cast<std::int32_t>(count);
        plan.directory.resize(count);
        const std::uint64_t directoryStart = source.id.size() + 12;
        std::uint64_t p = directoryStart + 16 * static_cast<std::uint64_t>(count);
        for (std::size_t i = 0; i < count; ++i) {
            if (Status refused = NameTooLong(i, source.nameLengths[i]); !refused)
                return refused.Within(path);
            plan.directory[i].nameOffset = static_cast<std::int32_t>(p - directoryStart);
            p += source.nameLengths[i] + 2;
        }
        p = PaddedTo4(p);
        if (p - directoryStart > kMaxField) return NameTableTooLarge().Within(path);
        plan.directorySize = static_cast<std::int32_t>(p - directoryStart);
        streamStart = p;
    } catch (const std::bad_alloc&) {
        return Status(ErrorCode::OutOfMemory, path,
                      Translate("Package", "there is not enough memory to lay it out"));
    }

    AtomicWriteOptions options;
    options.guardTarget = true;
    Result<std::unique_ptr<AtomicWriter>> opened = AtomicWriter::Open(path, options);
    if (!opened) return opened.status();
    AtomicWriter& writer = *opened.value();
    if (Status skipped = writer.Skip(streamStart); !skipped) return skipped;

    std::vector<std::string> names;
    if (count > 0) {
        const std::size_t threads = std::max<std::size_t>(1, std::min(WorkerCount(), count));
        try {
            StreamedSave save(source, writer, plan, streamStart, threads);
            ParallelFor(
                threads, [&](std::size_t) { save.Work(); }, threads);
            bool layout = false;
            if (Status failed = save.Failure(layout); !failed.ok()) {
                return layout ? failed.Within(path) : failed;
            }
            names = save.names();
        } catch (const std::bad_alloc&) {
            return Status(ErrorCode::OutOfMemory, path,
                          Translate("Package", "there is not enough memory to lay it out"));
        }
    }
    try {
        const ByteBuffer head = Head(source.id, plan, names);
        if (Status wrote = writer.WriteAt(0, head); !wrote) return wrote;
    } catch (const std::bad_alloc&) {
        return Status(ErrorCode::OutOfMemory, path,
                      Translate("Package", "there is not enough memory to lay it out"));
    }
    return writer.Commit();
}

}  // namespace skn
