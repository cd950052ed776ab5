#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/AtomicFile.h"
#include "core/Fields.h"
#include "core/FileReading.h"
#include "core/PackageIo.h"
#include "core/Parallel.h"
#include "core/Paths.h"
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
// threads, and of the items that throw, the lowest one's exception comes back; the thread
// count follows the setting or else the affinity mask, and ThreadsForBytes its rule.
// Files (selector 3): reading a file whole or its start, and inserting it, on files made once
// (a file, an empty one, links to it and to nothing, a folder, a FIFO, a device, a sparse file
// larger than an entry holds, a missing name): the bytes as written, or the refusal that the
// kind of file gets; and a staged file published over a folder that is not empty fails and
// leaves no temporary file.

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
    skn::SetWorkerCount(threads);
    Require(skn::WorkerCount() == threads);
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
    switch (data[0] % 4) {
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
    }
    return 0;
}
