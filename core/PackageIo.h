#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/Compression.h"
#include "core/Package.h"
#include "core/PackageLayout.h"
#include "core/Status.h"

namespace skn {

// Default cap on what loading may allocate: half of the machine's physical memory, and at
// least 1 GiB.
std::uint64_t DefaultMemoryBudget();

// Reads the package file at path into package, unpacking every entry, and its layout into
// `layout` when given. On failure the message names the file and the fault, and package and
// layout are left untouched. Entries whose stream fails to unpack are loaded as damaged (see
// SkinEntry::damageCode), not refused.
Status LoadPackage(const std::string& path, SkinPackage& package, PackageLayout* layout = nullptr);

// The same over bytes already in memory; `fileName` only names the source in messages.
Status LoadPackageFromBytes(std::span<const std::uint8_t> bytes, const std::string& fileName,
                            SkinPackage& package, std::uint64_t memoryBudget,
                            PackageLayout* layout = nullptr);

// Whether `start`, the first bytes of a file (all of it when `whole`), can begin a package:
// fails with the Malformed status that LoadPackage gives when the header they hold already
// shows that the file is none (an ID length byte below 2, a count out of range...), so that a
// reader of a stream can stop there. Success when they begin a header or are too few to tell.
Status CheckPackageStart(std::span<const std::uint8_t> start, const std::string& fileName,
                         bool whole);

// Reads the header, the directory and the entry names of the package at path, and no stream
// unless findDamage, without unpacking anything into memory: each entry gets its name and size,
// and empty data and packed data; `layout`, when given, the file's layout (packed sizes and
// offsets). With findDamage, each stream is also unpacked into a small scratch buffer so that
// damageCode says what LoadPackage would find. Refuses what LoadPackage refuses about the layout,
// but not a package whose entries claim more memory than the budget; it needs memory for the
// file and the names alone.
Status LoadPackageDirectory(const std::string& path, SkinPackage& package, bool findDamage,
                            PackageLayout* layout = nullptr);

// The same over bytes already in memory; `fileName` only names the source in messages.
Status LoadPackageDirectoryFromBytes(std::span<const std::uint8_t> bytes,
                                     const std::string& fileName, SkinPackage& package,
                                     bool findDamage, PackageLayout* layout = nullptr);

// The capacity that loading gives record r's stream: its size + 1, at most what its packed
// bytes can unpack to; 0 for a stream of fewer than two bytes, which is copied as it stands.
std::size_t EntryCapacity(const DirectoryRecord& r);

// The first `most` bytes that each listed entry of the package file at path unpacks to,
// `layout` being that file's layout as LoadPackageDirectory read it: fewer for a stream
// that holds fewer or fails before; no more of any stream is read. Fails with OpenFailed,
// NotAFile or ReadFailed (a file that no longer holds the directory's streams) naming the file.
Result<std::vector<ByteBuffer>> UnpackEntryStarts(const std::string& path,
                                                  const PackageLayout& layout,
                                                  const std::vector<std::size_t>& indexes,
                                                  std::size_t most);

// Unpacks entry `index` of the package file at path (`layout` as for UnpackEntryStarts),
// keeping at most its first `keep` bytes in `kept`, and returns what its whole stream showed:
// code 0 for an entry that LoadPackage finds sound, whose data then begins with the kept bytes,
// else the damage code LoadPackage gives it. Memory follows `keep`, not the stream. Fails as
// UnpackEntryStarts does.
Result<StreamCheck> UnpackEntryFromFile(const std::string& path, const PackageLayout& layout,
                                        std::size_t index, std::size_t keep, ByteBuffer& kept);

// A package's streams read where they are needed, one entry at a time, for commands that use
// each entry's data once: memory follows the entries in hand, not the package. Safe to use
// from several threads at once.
class EntryReader {
  public:
    // Loads the directory of the package at path into package (names and sizes; no data, no
    // damage marks; the offsets are in layout()) and keeps the file open for its streams. Fails as
    // LoadPackage does, its memory budget included, so that a command gives the answer it gave when
    // it loaded the package whole.
    static Result<std::unique_ptr<EntryReader>> Open(const std::string& path, SkinPackage& package);
    // The same over a package's bytes, which the reader keeps; `fileName` names them.
    static Result<std::unique_ptr<EntryReader>> FromBytes(ByteBuffer bytes,
                                                          const std::string& fileName,
                                                          SkinPackage& package);
    ~EntryReader();
    EntryReader(const EntryReader&) = delete;

    // The file's layout, as loading reads it.
    const PackageLayout& layout() const;
    EntryReader& operator=(const EntryReader&) = delete;

    // What `use` receives: zlib's code for the entry's stream as LoadPackage finds it (0 for a
    // sound entry), its data, empty unless sound, and its packed bytes (for a damaged entry;
    // a sound one's may be empty), valid during the call only. `use` may unpack an entry of another
    // reader, as comparing two packages does.
    using Use = std::function<Status(std::int32_t code, std::span<const std::uint8_t> data,
                                     std::span<const std::uint8_t> packed)>;

    // Unpacks entry `index` as LoadPackage does and hands it to `use`. Waits while the entries
    // that other threads hold take the reader's share of memory (twice the largest entry's
    // packed and unpacked bytes, at least 48 MiB). Fails with NotFound for an index outside
    // the package, ReadFailed naming the file when it no longer holds the stream, OutOfMemory,
    // or use's status.
    Status Unpack(std::size_t index, const Use& use) const;

  private:
    struct State;
    explicit EntryReader(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

// Lays the package out as a file image, in the layout that SavedLayout gives. Fails with
// FormatLimit when the ID, a name, a size or an offset does not fit the format.
Result<ByteBuffer> SerializePackage(const SkinPackage& package);

// Writes the package to path atomically: a temporary file beside the target, flushed and
// renamed over it, keeping the earlier file's mode and group. Refuses an earlier file that the
// user may not write or that has further hard links (see AtomicWriteOptions::guardTarget). On
// failure the earlier file stays as it was.
Status SavePackage(const std::string& path, const SkinPackage& package);

// A package to save as its entries are made, for a package too large to hold in memory.
struct PackageSource {
    std::string id;
    // How many bytes each entry's name takes, in entry order: the names come before the
    // streams in the file, so their room is laid out first.
    std::vector<std::size_t> nameLengths;
    // Makes entry i into `entry`: its name (of nameLengths[i] bytes), its size field and its
    // stream; its data is not needed. Called once for each entry, on several threads at a
    // time, in about entry order. Before it takes memory in proportion to the entry, it calls
    // reserve(bytes) once with about how much (twice a file's size, say), which waits until the
    // entries in hand leave room: they take a fixed share of memory beside the largest one, and
    // one entry always goes ahead.
    using Reserve = std::function<void(std::uint64_t bytes)>;
    std::function<Status(std::size_t, SkinEntry&, const Reserve&)> make;
};

// Saves the package that the source describes as SavePackage saves one holding those entries,
// byte for byte and by the same rules for the target, writing each entry's stream once those
// before it are written, so that only a few entries are in memory at any time. The target is
// replaced only when every entry is made and written; otherwise it stays as it was and no
// temporary file is left. Fails with make's first failure in entry order, or as SavePackage
// fails (FormatLimit, which yields to any failure of make after it, or the write's failure).
Status SavePackageAsMade(const std::string& path, const PackageSource& source);

// Appends the file at path as a new last entry named after the path's last component,
// packed by PackEntry. Fails, with the package unchanged, for a file that cannot be read whole
// (one holding more than its size says, as /proc files do, included), a folder or another
// file that is not regular, a file too large, or a name that cannot be stored.
Status InsertFile(const std::string& path, SkinPackage& package);

// The entry that InsertFile appends for the file at path, and fails as it fails. `reserve`,
// when given, is told twice the file's size before the file is read, to wait for that memory.
Result<SkinEntry> ReadFileEntry(const std::string& path,
                                const std::function<void(std::uint64_t)>& reserve = {});

// An entry made as Insert File makes it: the name bytes as given, the data followed by two
// zero bytes, packed with zlib at the default level and the FLG byte set to 0x01.
// Fails with FormatLimit for a name over 255 bytes, data over 2^31 - 3 bytes or a packed
// stream that does not fit an entry, and with OutOfMemory or Compression when zlib fails.
// The status names no subject: the caller adds the source with Within.
Result<SkinEntry> PackEntry(std::string nameBytes, ByteBuffer fileBytes);

// An entry of exactly these data bytes (nothing appended), packed as PackEntry packs, size
// the data's length. Fails as PackEntry does, with FormatLimit for data over 2^31 - 1 bytes.
Result<SkinEntry> PackEntryData(std::string nameBytes, ByteBuffer data);

// Appends the entry as the new last one. Fails with OutOfMemory, the package then unchanged.
Status AppendEntry(SkinEntry entry, SkinPackage& package);

// Gives entry `index` new data, packed as PackEntry packs it, keeping its name and its place;
// a damage mark is cleared. Fails with NotFound
// for an index outside the package or with PackEntry's status, the package then unchanged.
Status ReplaceEntryData(std::size_t index, ByteBuffer fileBytes, SkinPackage& package);

// Moves a packed entry's data and sizes into entry `index`, which must lie inside the package
// and keeps its name and its place; a damage mark is cleared. Only moves, so it cannot fail.
void MoveEntryData(SkinEntry&& from, std::size_t index, SkinPackage& package);

// Appends the files at paths as InsertFile would one after the other, reading and packing
// them on several threads, with the same entries whatever the number of threads. All or
// nothing: when any file is refused the package is left unchanged, and the result is the
// first refusal in the order of paths. `each`, when given, receives one status per path, in
// order, success for every file that was not refused.
Status InsertFiles(const std::vector<std::string>& paths, SkinPackage& package,
                   std::vector<Status>* each = nullptr);

// The name an entry's file gets when extracted: its character view, with every byte that
// has no mapping written as "%XX" (upper-case hex) instead of U+FFFD.
std::string ExtractFileName(const std::string& name);

// Checks an entry name for use as a file name in a folder: refuses "", ".", "..", names
// holding '/', '\\', ':' or control characters, and Windows device names. The checks apply to
// ExtractFileName(name), the name the file gets. Fails with NameRefused, quoting the name.
Status CheckExtractName(const std::string& name);

struct ExtractOptions {
    // The files flushed to disk before the call returns. Off by default, as with unzip and
    // tar: an extracted file can be made again from the package, and a flush per file costs
    // more than the writing. Either way a file appears under its name only when written whole.
    bool sync = false;
    // False keeps whatever stands at the target, even when it appears meanwhile, and fails
    // with Exists.
    bool replace = true;
    // Where the entries' data come from when the package holds only its directory (see
    // EntryReader); null for a package whose entries hold their data.
    const EntryReader* reader = nullptr;
    // The caller found the folder empty just before: each file goes straight to its name
    // (AtomicWriteOptions::expectAbsent), still only once whole.
    bool targetsAbsent = false;
};

// Writes the data of entry `index` to path, which must be a folder, '/' and
// ExtractFileName(name). Fails with NotFound for an index outside the package, NameRefused
// for an unsafe name, Damaged for a damaged entry, or the writer's status. Writes a temporary
// file in the folder and renames it over the target (a symbolic link there is replaced, not
// followed); on failure the earlier file stays and no temporary file is left.
Status ExtractEntryAt(const std::string& path, std::size_t index, const SkinPackage& package,
                      const ExtractOptions& options = {});

struct ExtractTarget {
    std::string path;   // as for ExtractEntryAt
    std::size_t index;  // the entry
};

// ExtractEntryAt for each target, as if one after the other, but written on several threads;
// targets of the same path are written in their order, so the last one's file stays. Returns
// one status per target, in order, the same whatever the number of threads. With
// options.sync the files are flushed once at the end (SyncFileSystem of their folders), not
// one at a time; a flush that fails turns the status of every file written there into
// WriteFailed.
std::vector<Status> ExtractEntries(const std::vector<ExtractTarget>& targets,
                                   const SkinPackage& package, const ExtractOptions& options = {});

// ExtractEntryAt for the first entry called name (bytes compared exactly); NotFound when no
// entry has the name.
Status ExtractEntry(const std::string& path, const std::string& name, const SkinPackage& package,
                    const ExtractOptions& options = {});

// Removes the entry at index; an index out of range does nothing.
void RemoveEntry(std::int32_t index, SkinPackage& package);

// Removes every entry whose index is listed (any order, duplicates allowed, out-of-range
// ones ignored), in one pass, with the result of removing them one at a time from the
// highest index down.
void RemoveEntries(const std::vector<std::int32_t>& indexes, SkinPackage& package);

}  // namespace skn
