#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/AtomicFile.h"
#include "core/Fields.h"
#include "core/FileReading.h"
#include "core/FileSystem.h"
#include "core/PackageIo.h"
#include "core/Parallel.h"
#include "core/Paths.h"
#include "core/SystemError.h"
#include "fuzz/FuzzSupport.h"

// Small pieces of the core against plain models of their rules; a selector byte picks one.
// Fields (selector 0, 1): the field reader and writer. A read that would pass the end fails and
// leaves the position, a positioned read moves it past what it read, a value with its fourth
// byte at 0x80 or above is out of range; a write inside what is written overwrites it, past
// the end it grows the buffer, a positioned write past the end fills the gap with zero bytes;
// what the writer made reads back. Then a length byte and that many bytes for the reader, and
// operations of three bytes each: a kind, and two bytes of count, position (reaching a little
// past the end) or value.
// Pool (selector 2): every item of ParallelFor and ParallelForBytes runs once on one or two
// threads (two items that wait for each other finish together), and of the items that throw,
// the lowest one's exception comes back; the thread count follows the setting or else the
// affinity mask, and ThreadsForBytes its rule.
// Files (selector 3): reading a file whole or its start, and inserting it, on files made once
// (a file, an empty one, links to it and to nothing, a folder, a FIFO, a device, a sparse file
// larger than an entry holds, a missing name): the bytes as written, or the refusal that the
// kind of file gets; and a staged file published over a folder that is not empty fails and
// leaves no temporary file; a link counts where it leads when a file's folder is asked for.
// Writes (selector 4): the atomic writer against a model (pieces, gaps that count once written
// past, positioned writes, commit or discard, a name that appears meanwhile), then every
// writer under a file size limit below its bytes, as on a full disk, and without descriptors
// to spare: each fails naming the file, the target as it was, no temporary file left.
// Saves (selector 5): a package saved as its entries are made is the file that laying it out
// whole gives, or fails as that does; a failure to make an entry, a name that is not the one
// laid out or one too long fails the save with the target as it was.

namespace {

using skn::fuzz::Require;

struct ReaderModel {
    std::span<const std::uint8_t> bytes;
    std::size_t position = 0;
};

void ReadStep(skn::FieldReader& reader, ReaderModel& model, std::uint8_t kind, std::size_t arg) {
    const std::size_t n = model.bytes.size();
    const std::size_t p = model.position;
    const std::size_t at = arg % (n + 8);
    const std::size_t count = arg % 16;
    switch (kind % 6) {
        case 0: {
            std::uint8_t b = 0;
            const bool ok = reader.ReadByte(b);
            Require(ok == (p < n));
            if (ok) Require(b == model.bytes[model.position++]);
            break;
        }
        case 1: {
            std::uint8_t b = 0;
            const bool ok = reader.ReadByteAt(at, b);
            Require(ok == (at < n));
            if (ok) {
                Require(b == model.bytes[at]);
                model.position = at + 1;
            }
            break;
        }
        case 2: {
            std::int32_t v = -1;
            bool outOfRange = false;
            const bool ok = reader.ReadInt32(v, arg % 2 ? &outOfRange : nullptr);
            const bool room = n - p >= 4;
            const bool high = room && model.bytes[p + 3] >= 0x80;
            Require(ok == (room && !high));
            if (arg % 2) Require(outOfRange == high);
            if (ok) {
                const std::uint32_t expected = model.bytes[p] | model.bytes[p + 1] << 8 |
                                               model.bytes[p + 2] << 16 |
                                               std::uint32_t{model.bytes[p + 3]} << 24;
                Require(static_cast<std::uint32_t>(v) == expected);
                model.position += 4;
            }
            break;
        }
        case 3: {
            std::string text = "x";
            const bool ok = reader.ReadText(count, text);
            Require(ok == (n - p >= count));
            if (ok) {
                Require(text.size() == count &&
                        std::equal(text.begin(), text.end(), model.bytes.begin() + p,
                                   [](char c, std::uint8_t b) {
                                       return static_cast<std::uint8_t>(c) == b;
                                   }));
                model.position += count;
            }
            break;
        }
        case 4: {
            skn::ByteBuffer out;
            const bool ok = reader.ReadBytesAt(count, at, out);
            Require(ok == (at <= n && n - at >= count));
            if (ok) {
                Require(std::equal(out.begin(), out.end(), model.bytes.begin() + at,
                                   model.bytes.begin() + at + count) &&
                        out.size() == count);
                model.position = at + count;
            }
            break;
        }
        case 5: {
            const bool ok = reader.SkipBytes(count);
            Require(ok == (n - p >= count));
            if (ok) model.position += count;
            break;
        }
    }
    Require(reader.position() == model.position && reader.size() == n &&
            reader.bytes().data() == model.bytes.data());
}

// The model's write: byte by byte at the position, over what is there or at the end.
void ModelWrite(std::vector<std::uint8_t>& out, std::size_t& position,
                std::span<const std::uint8_t> bytes) {
    for (const std::uint8_t b : bytes) {
        if (position < out.size()) {
            out[position] = b;
        } else {
            out.push_back(b);
        }
        ++position;
    }
}

std::vector<std::uint8_t> Le(std::uint32_t v) {
    return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
            static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
}

// The processors of the affinity mask, at least one.
std::size_t AllowedProcessors() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return 0;
    return static_cast<std::size_t>(std::max(1, CPU_COUNT(&allowed)));
}

// Keeps the calling thread on one processor, the same in every input, while the pool works:
// the pool's helper thread, started under it, stays there too. Where a helper wakes would
// otherwise be the scheduler's choice, and with it which lines of the pool run.
class OneProcessor {
  public:
    OneProcessor() {
        static const int cpu = sched_getcpu();
        pinned_ = cpu >= 0 && sched_getaffinity(0, sizeof saved_, &saved_) == 0 &&
                  CPU_ISSET(cpu, &saved_);
        if (!pinned_) return;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        pinned_ = sched_setaffinity(0, sizeof one, &one) == 0;
    }
    ~OneProcessor() {
        if (pinned_) sched_setaffinity(0, sizeof saved_, &saved_);
    }
    OneProcessor(const OneProcessor&) = delete;
    OneProcessor& operator=(const OneProcessor&) = delete;

  private:
    cpu_set_t saved_;
    bool pinned_ = false;
};

// Two items that each wait, within a second, for the other to have started: they can only
// finish on two threads, so the helper is sure to take part.
void CheckTwoTogether() {
    std::mutex lock;
    std::condition_variable changed;
    int started = 0;
    bool bothSeen = true;
    skn::ParallelFor(
        2,
        [&](std::size_t) {
            std::unique_lock hold(lock);
            ++started;
            changed.notify_all();
            const bool seen =
                changed.wait_for(hold, std::chrono::seconds(1), [&] { return started == 2; });
            bothSeen = bothSeen && seen;
        },
        2);
    Require(started == 2 && bothSeen);
}

// Input: a byte of thread count (1 or 2) and most threads, two of item count, then a byte
// of item weight each (its bytes, in 4 KiB), and after the items' bytes a bitmap of the items
// that throw.
void CheckPool(std::span<const std::uint8_t> in) {
    if (in.size() < 3) return;
    // The machine's count is only looked at: working with it would make the run depend on it.
    skn::SetWorkerCount(0);
    const std::size_t machine = AllowedProcessors();
    Require(machine == 0 || skn::WorkerCount() == machine);
    const std::size_t threads = 1 + in[0] % 2;
    const OneProcessor pinned;
    skn::SetWorkerCount(threads);
    Require(skn::WorkerCount() == threads);
    if (threads == 2) CheckTwoTogether();
    const std::size_t maxThreads = in[0] / 2 % 4;
    const std::size_t count = (in[1] | in[2] << 8) % 300;
    const std::span<const std::uint8_t> weights = in.subspan(3, std::min(count, in.size() - 3));
    const std::span<const std::uint8_t> bitmap = in.subspan(3 + weights.size());
    const auto throws = [&](std::size_t i) {
        if (bitmap.empty()) return false;
        const std::size_t bit = i % (8 * bitmap.size());
        return (bitmap[bit / 8] >> (bit % 8) & 1) != 0;
    };
    std::size_t lowest = count;
    for (std::size_t i = 0; i < count && lowest == count; ++i) {
        if (throws(i)) lowest = i;
    }
    const auto weight = [&](std::size_t i) -> std::uint64_t {
        return weights.empty() ? 0 : std::uint64_t{weights[i % weights.size()]} << 12;
    };

    auto runs = std::make_unique<std::atomic<int>[]>(count);
    std::size_t caught = count;
    try {
        skn::ParallelFor(
            count,
            [&](std::size_t i) {
                runs[i].fetch_add(1, std::memory_order_relaxed);
                if (throws(i)) throw i;
            },
            maxThreads);
    } catch (std::size_t i) {
        caught = i;
    }
    Require(caught == lowest);
    for (std::size_t i = 0; i < count; ++i) Require(runs[i].load() == 1);

    auto again = std::make_unique<std::atomic<int>[]>(count);
    caught = count;
    try {
        skn::ParallelForBytes(count, weight, [&](std::size_t i) {
            again[i].fetch_add(1, std::memory_order_relaxed);
            if (throws(i)) throw i;
        });
    } catch (std::size_t i) {
        caught = i;
    }
    Require(caught == lowest);
    for (std::size_t i = 0; i < count; ++i) Require(again[i].load() == 1);

    // One thread for each 64 KiB, at least one and at most the count set.
    for (std::size_t i = 0; i < std::min<std::size_t>(count, 8); ++i) {
        const std::uint64_t bytes = weight(i) << (in[0] % 5);
        Require(skn::ThreadsForBytes(bytes) ==
                std::clamp<std::uint64_t>(bytes / (64 * 1024), 1, threads));
    }
    skn::SetWorkerCount(1);
}

// The files that CheckFiles reads, made once in a private folder that goes with them at exit.
enum Fixture { Regular, Empty, Link, Dangling, Folder, Fifo, Device, Sparse, Missing, kFixtures };

struct Fixtures {
    std::string folder;
    std::string writes;         // an empty folder for the writers
    std::string package;        // a package of one entry
    skn::ByteBuffer manyBytes;  // twenty entries with short streams that declare 8000 bytes
    std::string path[kFixtures];
    skn::ByteBuffer content;
    std::uint64_t sparseSize = std::uint64_t{skn::kMaxField} + 1;

    Fixtures() {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz-basics-XXXXXX";
        Require(mkdtemp(pattern.data()) != nullptr);
        folder = pattern;
        const char* names[kFixtures] = {"file.ini",   "empty.txt", "link.ini", "dangling.ini",
                                        "folder",     "fifo",      "",         "sparse.bin",
                                        "missing.ini"};
        for (int k = 0; k < kFixtures; ++k) path[k] = folder + "/" + names[k];
        path[Device] = "/dev/null";
        for (int i = 0; i < 3000; ++i) content.push_back(static_cast<std::uint8_t>(i * 7 + 3));
        Require(skn::WriteFileAtomically(path[Regular], content).ok());
        Require(skn::WriteFileAtomically(path[Empty], {}).ok());
        Require(symlink("file.ini", path[Link].c_str()) == 0);
        Require(symlink("nothing-here", path[Dangling].c_str()) == 0);
        Require(mkdir(path[Folder].c_str(), 0700) == 0);
        Require(mkfifo(path[Fifo].c_str(), 0600) == 0);
        Require(symlink("link.ini", (folder + "/link-to-link.ini").c_str()) == 0);
        Require(symlink("/dev/null", (folder + "/outside.lnk").c_str()) == 0);
        skn::SkinPackage one;
        skn::ResetPackage(one);
        Require(skn::AppendEntry(skn::PackEntry("a.ini", content).value(), one).ok());
        package = folder + "/one.skn";
        Require(skn::SavePackage(package, one).ok());
        // Enough entries that finding their damage is worth two threads: what counts is the
        // room their size fields ask for, so their streams can be short and quick to check.
        skn::SkinPackage many;
        skn::ResetPackage(many);
        for (int i = 0; i < 20; ++i) {
            const std::string name = "short" + std::to_string(i) + ".ini";
            skn::SkinEntry entry = skn::PackEntry(name, skn::ByteBuffer(24, 'a' + i)).value();
            entry.size = 8000;
            Require(skn::AppendEntry(std::move(entry), many).ok());
        }
        manyBytes = skn::SerializePackage(many).value();
        writes = folder + "/writes";
        Require(mkdir(writes.c_str(), 0700) == 0);
        const int fd = open(path[Sparse].c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        Require(fd >= 0 && ftruncate(fd, static_cast<off_t>(sparseSize)) == 0 && close(fd) == 0);
    }
    ~Fixtures() {
        std::error_code error;
        std::filesystem::remove_all(folder, error);
    }
    static Fixtures& Get() {
        static Fixtures fixtures;
        return fixtures;
    }
};

// The names in the writers' folder, which holds nothing but a target between checks.
std::vector<std::string> Listing(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    Require(dir != nullptr);
    while (const dirent* e = readdir(dir)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

// What stands at the target: its bytes, or nothing.
std::optional<skn::ByteBuffer> Contents(const std::string& path) {
    const skn::Result<skn::ByteBuffer> read = skn::ReadRegularFile(path);
    if (!read) return std::nullopt;
    return read.value();
}

// The sanitizers' runtime probes memory through a pipe of its own, which a process without
// descriptors to spare cannot make: it would report sound objects as broken.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitizerRuntime = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitizerRuntime = true;
#else
constexpr bool kSanitizerRuntime = false;
#endif
#else
constexpr bool kSanitizerRuntime = false;
#endif

// No file descriptor to spare beyond `spare` more inside its scope, as in a process that
// holds all it may have.
class DescriptorLimit {
  public:
    explicit DescriptorLimit(int spare) {
        const int lowest = fcntl(0, F_DUPFD_CLOEXEC, 0);
        Require(lowest >= 0 && close(lowest) == 0);
        Require(getrlimit(RLIMIT_NOFILE, &saved_) == 0);
        rlimit limited = saved_;
        limited.rlim_cur = static_cast<rlim_t>(lowest + spare);
        Require(setrlimit(RLIMIT_NOFILE, &limited) == 0);
    }
    ~DescriptorLimit() { setrlimit(RLIMIT_NOFILE, &saved_); }
    DescriptorLimit(const DescriptorLimit&) = delete;
    DescriptorLimit& operator=(const DescriptorLimit&) = delete;

  private:
    rlimit saved_{};
};

// A file size limit for the writes inside its scope, as a full disk would stop them.
class SizeLimit {
  public:
    explicit SizeLimit(std::uint64_t bytes) {
        static const bool ignored = [] {
            // Past the limit a write fails with EFBIG instead of the signal ending the process.
            signal(SIGXFSZ, SIG_IGN);
            return true;
        }();
        (void)ignored;
        Require(getrlimit(RLIMIT_FSIZE, &saved_) == 0);
        rlimit limited = saved_;
        limited.rlim_cur = static_cast<rlim_t>(bytes);
        Require(setrlimit(RLIMIT_FSIZE, &limited) == 0);
    }
    ~SizeLimit() { setrlimit(RLIMIT_FSIZE, &saved_); }
    SizeLimit(const SizeLimit&) = delete;
    SizeLimit& operator=(const SizeLimit&) = delete;

  private:
    rlimit saved_{};
};

// Input: a mode byte (bit 0: a file stands at the target; bit 1: the named temporary way;
// bit 2: commit; bits 3-7: the gap), two bytes of size limit (the high bit: a name appears
// before the commit), a byte of split (and of check: the model, no replacing, the size
// limit) and one of position, then the bytes.
void CheckWrites(std::span<const std::uint8_t> in) {
    if (in.size() < 5) return;
    Fixtures& f = Fixtures::Get();
    const std::string target = f.writes + "/out.bin";
    const std::uint8_t mode = in[0];
    const std::span<const std::uint8_t> bytes = in.subspan(5);
    const std::size_t split = bytes.empty() ? 0 : in[3] % (bytes.size() + 1);
    if (mode & 1) Require(skn::WriteFileAtomically(target, f.content).ok());
    const std::optional<skn::ByteBuffer> before = Contents(target);
    const std::vector<std::string> listed = Listing(f.writes);
    const auto unchanged = [&] {
        return Contents(target) == before && Listing(f.writes) == listed;
    };
    skn::AtomicWriteOptions options;
    options.sync = false;
    options.allowUnnamed = (mode & 2) == 0;
    // One of three checks an input: each writes a few files, which costs most of the time.
    const int check = in[3] % 3;

    // The writer against its model: pieces, a gap of zeros, a write at a position (over the
    // written bytes or past them), then the file in place or nothing.
    if (check == 0) {
        skn::Result<std::unique_ptr<skn::AtomicWriter>> opened =
            skn::AtomicWriter::Open(target, options);
        Require(opened.ok());
        skn::AtomicWriter& writer = *opened.value();
        std::vector<std::uint8_t> model(bytes.begin(), bytes.begin() + split);
        const std::span<const std::uint8_t> first = bytes.first(split);
        Require(writer.Write(std::span(&first, 1)).ok());
        const std::size_t gap = mode >> 3;
        Require(writer.Skip(gap).ok());
        const std::span<const std::uint8_t> rest = bytes.subspan(split);
        const std::span<const std::uint8_t> pieces[] = {rest.first(rest.size() / 2),
                                                        rest.subspan(rest.size() / 2)};
        Require(writer.Write(pieces).ok());
        // The gap is part of the file once something is written after it.
        if (!rest.empty()) {
            model.resize(model.size() + gap, 0);
            model.insert(model.end(), rest.begin(), rest.end());
        }
        const std::size_t at = in[4] % (model.size() + 4);
        const std::span<const std::uint8_t> patch =
            bytes.first(std::min<std::size_t>(bytes.size(), 3));
        Require(writer.WriteAt(at, patch).ok());
        if (!patch.empty()) {
            if (model.size() < at + patch.size()) model.resize(at + patch.size(), 0);
            std::copy(patch.begin(), patch.end(), model.begin() + static_cast<std::ptrdiff_t>(at));
        }
        // Past what a file can hold, a gap fails, for that reason.
        if (gap == 1) {
            errno = ENOENT;
            const skn::Status skipped = writer.Skip(~std::uint64_t{0});
            Require(skipped.code() == skn::ErrorCode::WriteFailed &&
                    skipped.detail() == skn::SystemErrorText(EFBIG));
        }
        const bool appear = (in[2] & 0x80) != 0;
        if ((mode & 4) != 0 && gap != 1 && appear && before) {
            // The target turned into a folder that holds a file: nothing can go over it.
            Require(unlink(target.c_str()) == 0 && mkdir(target.c_str(), 0700) == 0);
            Require(skn::WriteFileAtomically(target + "/inside", f.content, options).ok());
            Require(writer.Commit().code() == skn::ErrorCode::WriteFailed);
            Require(Listing(f.writes) == std::vector<std::string>{"out.bin"});
            std::error_code error;
            std::filesystem::remove_all(target, error);
            Require(skn::WriteFileAtomically(target, *before, options).ok() && unchanged());
        } else if ((mode & 4) != 0 && gap != 1 && appear) {
            // A file appeared at the name meanwhile: replaced, or kept when the writer may
            // not replace.
            Require(skn::WriteFileAtomically(target, f.content, options).ok());
            Require(writer.Commit().ok());
            Require(Contents(target) == std::optional<skn::ByteBuffer>(model));
            Require(unlink(target.c_str()) == 0);
        } else if ((mode & 4) != 0 && gap != 1) {
            Require(writer.Commit().ok());
            Require(Contents(target) == std::optional<skn::ByteBuffer>(model));
            Require(Listing(f.writes) == std::vector<std::string>{"out.bin"});
            // Put back as it was for what follows.
            if (before) {
                Require(skn::WriteFileAtomically(target, *before, options).ok());
            } else {
                Require(unlink(target.c_str()) == 0);
            }
        } else {
            writer.Discard();
            Require(unchanged());
        }
    }

    // A writer that may not replace: refused at once where a file stands, else refused at
    // the end should one appear meanwhile, which then stays as it is.
    if (check == 1) {
        skn::AtomicWriteOptions keep = options;
        keep.replace = false;
        skn::Result<std::unique_ptr<skn::AtomicWriter>> opened =
            skn::AtomicWriter::Open(target, keep);
        if (before) {
            Require(opened.status().code() == skn::ErrorCode::Exists && unchanged());
        } else {
            Require(opened.ok());
            Require(opened.value()->Write(std::span(&bytes, 1)).ok());
            Require(skn::WriteFileAtomically(target, f.content, options).ok());
            Require(opened.value()->Commit().code() == skn::ErrorCode::Exists);
            Require(Contents(target) == std::optional<skn::ByteBuffer>(f.content) &&
                    Listing(f.writes) == std::vector<std::string>{"out.bin"});
            Require(unlink(target.c_str()) == 0 && unchanged());
        }
    }

    // Under a size limit below the bytes every writer fails, naming the target, and leaves
    // it and the folder as they were. The pieces all at once, without a limit, are the bytes.
    if (check == 2 && !bytes.empty()) {
        const std::uint64_t limit = (in[1] | in[2] << 8) % bytes.size();
        const std::span<const std::uint8_t> pieces[] = {bytes.first(split), bytes.subspan(split)};
        skn::Result<skn::SkinEntry> entry =
            skn::PackEntryData("a.ini", {bytes.begin(), bytes.end()});
        Require(entry.ok());
        skn::SkinPackage package;
        skn::ResetPackage(package);
        Require(skn::AppendEntry(std::move(entry).value(), package).ok());
        {
            const SizeLimit full(limit);
            const skn::Status written = skn::WriteFileAtomically(target, bytes, options);
            Require(written.code() == skn::ErrorCode::WriteFailed && written.subject() == target);
            Require(unchanged());
            const skn::Status piecewise = skn::WritePiecesAtomically(target, pieces, options);
            Require(piecewise.code() == skn::ErrorCode::WriteFailed && unchanged());
            const skn::Result<skn::StagedFile> staged = skn::StageFile(target, bytes, options);
            Require(staged.status().code() == skn::ErrorCode::WriteFailed && unchanged());
        }
        {
            // The package file may be shorter than the bytes: below its own length.
            const std::size_t length = skn::SerializePackage(package).value().size();
            const SizeLimit full(std::min<std::uint64_t>(limit, length - 1));
            const skn::Status saved = skn::SavePackage(target, package);
            Require(saved.code() == skn::ErrorCode::WriteFailed && saved.subject() == target &&
                    unchanged());
        }
        Require(skn::WritePiecesAtomically(target, pieces, options).ok());
        Require(Contents(target) == std::optional<skn::ByteBuffer>({bytes.begin(), bytes.end()}));
        if (before) {
            Require(skn::WriteFileAtomically(target, *before, options).ok());
        } else {
            Require(unlink(target.c_str()) == 0);
        }
    }
    Require(unchanged());
    if (before) Require(unlink(target.c_str()) == 0);
    Require(Listing(f.writes).empty());
}

// Input: a mode byte (bit 0: a file stands at the target; bits 1-3: the entry whose making
// fails, 0 for none; bit 4: its name made a byte longer; bit 5: a name too long laid out;
// bit 6: a negative size), then up to four entries, each a length byte and its data.
void CheckSaves(std::span<const std::uint8_t> in) {
    if (in.empty()) return;
    Fixtures& f = Fixtures::Get();
    const std::string target = f.writes + "/saved.skn";
    const std::uint8_t mode = in[0];
    skn::SkinPackage package;
    skn::ResetPackage(package);
    std::size_t at = 1;
    while (at < in.size() && package.entries.size() < 4) {
        const std::size_t n = std::min<std::size_t>(in[at], in.size() - at - 1);
        const std::string name = "e" + std::to_string(package.entries.size()) + ".ini";
        skn::Result<skn::SkinEntry> entry =
            skn::PackEntry(name, {in.begin() + at + 1, in.begin() + at + 1 + n});
        Require(entry.ok());
        Require(skn::AppendEntry(std::move(entry).value(), package).ok());
        at += 1 + n;
    }
    const std::size_t count = package.entries.size();
    if ((mode & 64) && count > 0) package.entries[count - 1].size = -1;
    const std::size_t failing = mode >> 1 & 7;  // entry failing - 1 fails to be made
    const bool longerName = (mode & 16) != 0 && failing == 0;
    const bool tooLong = (mode & 32) != 0 && failing == 0 && !longerName && count > 0;
    if (mode & 1) Require(skn::WriteFileAtomically(target, Fixtures::Get().content).ok());
    const std::optional<skn::ByteBuffer> before = Contents(target);

    skn::PackageSource source;
    source.id = package.id;
    for (const skn::SkinEntry& e : package.entries) source.nameLengths.push_back(e.name.size());
    if (tooLong) source.nameLengths[0] = skn::kMaxNameBytes + 1;
    source.make = [&](std::size_t i, skn::SkinEntry& entry,
                      const skn::PackageSource::Reserve& reserve) -> skn::Status {
        // As a file that cannot be read fails before it takes any memory.
        if (i + 1 == failing) return {skn::ErrorCode::ReadFailed, "made", "cannot make it"};
        reserve(2 * package.entries[i].packedData.size());
        entry = package.entries[i];
        entry.data.clear();
        // A stream made with room to spare, as a packer's output buffer has.
        if (i % 2 == 1) entry.packedData.reserve(entry.packedData.size() + 8192);
        if (longerName && i + 1 == count) entry.name += "x";
        return {};
    };
    const skn::Status saved = skn::SavePackageAsMade(target, source);
    const skn::Result<skn::ByteBuffer> whole = skn::SerializePackage(package);
    if (failing >= 1 && failing <= count) {
        Require(saved.code() == skn::ErrorCode::ReadFailed && Contents(target) == before);
    } else if (longerName && count > 0) {
        Require(saved.code() == skn::ErrorCode::FormatLimit && Contents(target) == before);
    } else if (tooLong) {
        Require(saved.code() == skn::ErrorCode::FormatLimit && Contents(target) == before);
    } else if (!whole.ok()) {
        Require(saved.code() == whole.status().code() && Contents(target) == before);
    } else {
        Require(saved.ok() && Contents(target) == std::optional<skn::ByteBuffer>(whole.value()));
        // Within a budget it loads as within any larger one, or is refused for its memory.
        skn::SkinPackage loaded;
        Require(skn::LoadPackageFromBytes(whole.value(), target, loaded, skn::fuzz::kMemoryBudget)
                    .ok());
        skn::SkinPackage small;
        const std::uint64_t budget = std::uint64_t{in.back()} << (mode & 7);
        const skn::Status within = skn::LoadPackageFromBytes(whole.value(), target, small, budget);
        Require(within.ok() ? small.id == loaded.id && small.entries.size() == loaded.entries.size()
                            : within.code() == skn::ErrorCode::OutOfMemory);
        for (std::size_t i = 0; within.ok() && i < small.entries.size(); ++i) {
            Require(small.entries[i].data == loaded.entries[i].data &&
                    small.entries[i].name == loaded.entries[i].name);
        }
    }
    unlink(target.c_str());
    Require(Listing(f.writes).empty());

    if ((mode & 128) == 0) return;
    // The damage found in a package's streams is the same on one thread and on two, a stream
    // damaged at a byte that the input picks or not.
    skn::ByteBuffer bytes = f.manyBytes;
    const std::size_t flipped = bytes.size() - 1 - in.back() % 256;
    bytes[flipped] ^= static_cast<std::uint8_t>(1 + (mode & 63));
    skn::SkinPackage alone;
    skn::SkinPackage shared;
    Require(skn::LoadPackageDirectoryFromBytes(bytes, "many.skn", alone, true).ok());
    {
        const OneProcessor pinned;
        skn::SetWorkerCount(2);
        Require(skn::LoadPackageDirectoryFromBytes(bytes, "many.skn", shared, true).ok());
        skn::SetWorkerCount(1);
    }
    Require(alone.entries.size() == 20 && shared.entries.size() == 20);
    for (std::size_t i = 0; i < 20; ++i) {
        Require(alone.entries[i].name == shared.entries[i].name &&
                alone.entries[i].size == shared.entries[i].size &&
                alone.entries[i].damageCode == shared.entries[i].damageCode);
    }
}

// Input: a fixture byte (its high bit: not following links), four bytes of the most bytes
// to read, then a byte that picks the start-only read and the insertion.
void CheckFiles(std::span<const std::uint8_t> in) {
    if (in.size() < 6) return;
    Fixtures& f = Fixtures::Get();
    const auto kind = static_cast<Fixture>(in[0] % 16 % (kFixtures + 1));
    const bool follow = (in[0] & 0x80) == 0;
    const std::uint64_t most = in[1] | in[2] << 8 | in[3] << 16 | std::uint64_t{in[4]} << 24;
    const bool startOnly = (in[5] & 1) != 0;

    if (kind == kFixtures) {
        // Published over a folder that holds a file, a staged file fails and is gone.
        const std::string target = f.folder + "/taken";
        Require(mkdir(target.c_str(), 0700) == 0);
        Require(skn::WriteFileAtomically(target + "/inside", f.content).ok());
        const skn::Result<skn::StagedFile> staged = skn::StageFile(target, in);
        Require(staged.ok());
        Require(skn::PublishStaged(staged.value()).code() == skn::ErrorCode::WriteFailed);
        Require(access(staged.value().temporary.c_str(), F_OK) != 0);
        std::error_code error;
        std::filesystem::remove_all(target, error);
        return;
    }

    const std::string& path = f.path[kind];
    // The sparse file is never read whole: its bytes would be 2 GiB.
    const std::uint64_t limit = kind == Sparse ? std::min<std::uint64_t>(most, 1 << 16) : most;
    const skn::Result<skn::ByteBuffer> read = startOnly
                                                  ? skn::ReadRegularFileStart(path, limit, follow)
                                                  : skn::ReadRegularFile(path, limit, follow);
    const skn::ErrorCode code = read.status().code();
    switch (kind) {
        case Link:
        case Dangling:
            if (!follow) {
                Require(code == skn::ErrorCode::NotAFile);
                break;
            }
            if (kind == Dangling) {
                Require(code == skn::ErrorCode::OpenFailed);
                break;
            }
            [[fallthrough]];
        case Regular:
        case Empty:
        case Sparse: {
            const std::uint64_t length = kind == Empty    ? 0
                                         : kind == Sparse ? f.sparseSize
                                                          : f.content.size();
            if (!startOnly && length > limit) {
                Require(code == skn::ErrorCode::FormatLimit);
                break;
            }
            Require(read.ok());
            const std::size_t n = static_cast<std::size_t>(std::min(length, limit));
            Require(read.value().size() == n);
            if (kind == Sparse) {
                Require(std::all_of(read.value().begin(), read.value().end(),
                                    [](std::uint8_t b) { return b == 0; }));
            } else if (kind != Empty) {
                Require(std::equal(read.value().begin(), read.value().end(), f.content.begin()));
            }
            break;
        }
        case Folder:
        case Fifo:
        case Device:
            Require(code == skn::ErrorCode::NotAFile);
            break;
        case Missing:
            Require(code == skn::ErrorCode::OpenFailed);
            break;
        case kFixtures:
            break;
    }

    // A link counts where it leads, through links too; anything else by its own folder.
    Require(skn::LiesInFolder(path, kind == Device ? "/dev" : f.folder));
    if (kind == Link) {
        Require(skn::LiesInFolder(f.folder + "/link-to-link.ini", f.folder) &&
                !skn::LiesInFolder(f.folder + "/outside.lnk", f.folder) &&
                skn::LiesInFolder(f.folder + "/outside.lnk", "/dev"));
    }

    if (kind == Missing) {
        // A folder that is not there cannot be flushed.
        Require(skn::SyncFileSystem(path).code() == skn::ErrorCode::OpenFailed);
    }
    if (kind == Regular && (in[5] & 4) != 0 && !kSanitizerRuntime) {
        // Without a descriptor to spare a package cannot be opened for reading entry by entry,
        // nor a file written in place; either says so, the file as it was.
        skn::SkinPackage package;
        {
            const DescriptorLimit none(0);
            Require(skn::EntryReader::Open(f.package, package).status().code() ==
                    skn::ErrorCode::OpenFailed);
            skn::AtomicWriteOptions inPlace;
            inPlace.inPlace = true;
            inPlace.sync = false;
            Require(skn::WriteFileAtomically(path, in, inPlace).code() ==
                    skn::ErrorCode::OpenFailed);
        }
        {
            // One to spare: the file opens, and the reader's own copy of it fails.
            const DescriptorLimit one(1);
            Require(skn::EntryReader::Open(f.package, package).status().code() ==
                    skn::ErrorCode::OpenFailed);
        }
        Require(skn::ReadRegularFile(path).value() == f.content && package.entries.empty());
        Require(skn::EntryReader::Open(f.package, package).ok() && package.entries.size() == 1);
    }

    if ((in[5] & 2) == 0) return;
    // Inserted: the file's bytes as PackEntry packs them, or the refusal its kind gets.
    skn::SkinPackage package;
    skn::ResetPackage(package);
    const skn::Status inserted = skn::InsertFile(path, package);
    switch (kind) {
        case Regular:
        case Empty:
        case Link: {
            Require(inserted.ok() && package.entries.size() == 1);
            const skn::Result<skn::SkinEntry> packed = skn::PackEntry(
                skn::FileNameOf(path), kind == Empty ? skn::ByteBuffer{} : f.content);
            Require(packed.ok());
            const skn::SkinEntry& entry = package.entries[0];
            Require(entry.name == packed.value().name && entry.size == packed.value().size &&
                    entry.data == packed.value().data &&
                    entry.packedData == packed.value().packedData);
            break;
        }
        case Sparse:
            Require(inserted.code() == skn::ErrorCode::FormatLimit && package.entries.empty());
            break;
        case Dangling:
        case Missing:
            Require(inserted.code() == skn::ErrorCode::OpenFailed && package.entries.empty());
            break;
        default:
            Require(inserted.code() == skn::ErrorCode::NotAFile && package.entries.empty());
            break;
    }
}

void CheckFields(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return;
    const std::size_t length = std::min<std::size_t>(data[0], size - 1);
    const std::span<const std::uint8_t> bytes(data + 1, length);
    const std::span<const std::uint8_t> ops(data + 1 + length, size - 1 - length);

    skn::FieldReader reader(bytes);
    ReaderModel model{bytes};
    skn::ByteBuffer written;
    skn::FieldWriter writer(written);
    std::vector<std::uint8_t> expected;
    std::size_t position = 0;
    for (std::size_t i = 0; i + 3 <= ops.size(); i += 3) {
        const std::uint8_t kind = ops[i];
        const std::size_t arg = ops[i + 1] | ops[i + 2] << 8;
        if (kind < 0x80) {
            ReadStep(reader, model, kind, arg);
            continue;
        }
        // The value's high bytes come from the argument, so that negative ones occur too.
        const auto value = static_cast<std::int32_t>(arg * 0x10001u);
        switch (kind % 5) {
            case 0: {
                const std::uint8_t b = static_cast<std::uint8_t>(arg);
                writer.WriteByte(b);
                ModelWrite(expected, position, std::span(&b, 1));
                break;
            }
            case 1:
                writer.WriteInt32(value);
                ModelWrite(expected, position, Le(static_cast<std::uint32_t>(value)));
                break;
            case 2: {
                const std::size_t at = arg % (expected.size() + 8);
                writer.WriteInt32At(at, value);
                if (at > expected.size()) expected.resize(at, 0);
                position = at;
                ModelWrite(expected, position, Le(static_cast<std::uint32_t>(value)));
                break;
            }
            case 3: {
                const std::string text(arg % 12, static_cast<char>(arg >> 8));
                writer.WriteText(text);
                ModelWrite(expected, position,
                           {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
                break;
            }
            case 4: {
                // Bytes of the input itself, of any length up to what is left.
                const std::span<const std::uint8_t> piece =
                    ops.subspan(i, std::min<std::size_t>(arg % 24, ops.size() - i));
                writer.WriteBytes(piece);
                ModelWrite(expected, position, piece);
                break;
            }
        }
        Require(writer.position() == position && written == expected);
    }
    // What was written reads back, byte by byte and whole.
    skn::FieldReader back(written);
    for (std::size_t at = 0; at < written.size(); ++at) {
        std::uint8_t b = 0;
        Require(back.ReadByteAt(at, b) && b == written[at] && back.position() == at + 1);
    }
    skn::ByteBuffer whole;
    Require(back.ReadBytesAt(written.size(), 0, whole) && whole == written);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    skn::fuzz::UseOneThread();
    if (size < 1) return 0;
    const std::span<const std::uint8_t> rest(data + 1, size - 1);
    switch (data[0] % 6) {
        case 0:
        case 1:
            CheckFields(rest.data(), rest.size());
            break;
        case 2:
            CheckPool(rest);
            break;
        case 3:
            CheckFiles(rest);
            break;
        case 4:
            CheckWrites(rest);
            break;
        case 5:
            CheckSaves(rest);
            break;
    }
    return 0;
}
