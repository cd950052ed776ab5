/*
 * Turns bytes and disk files into packed entries, changes the entry list of a package, and writes
 * entries out as files. Data going in passes from ReadFileEntry to PackEntry, which adds two zero
 * bytes, and then to PackEntryData, which compresses it; the package is touched only once a
 * complete entry is in hand. Data going out passes the index, name, path and damage checks in
 * ExtractEntryAt before a file is written. The batch forms run the same single-item steps in
 * parallel, with one result slot per item, and report failures in the order of the input. Errors
 * come back as Status values, and allocation failures while packing or inserting are turned into
 * OutOfMemory.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/AtomicFile.h"
#include "core/CodePage.h"
#include "core/Compression.h"
#include "core/Names.h"
#include "core/PackageIo.h"
#include "core/Parallel.h"
#include "core/Paths.h"
#include "core/SystemError.h"
#include "core/Translation.h"

namespace skn {

namespace {

// Insertion appends two zero bytes, so the file itself must leave room for them.
constexpr std::uint64_t kMaxInsertedFile = kMaxField - 2;
// Files made in one folder wait for each other on the folder; measured on ext4, more than
// about 8 threads at it make extraction slower again.
constexpr std::size_t kMaxFileWriters = 8;

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// Owns one descriptor and closes it on scope exit, so the early returns of its users need no
// cleanup. Copying is deleted because two owners would close the same number twice. A negative
// value, as a failed open gives, is accepted and never closed by the destructor.
class FileDescriptor {
  public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    // Closes now so that the caller sees the error a delayed write may report.
    int Close() {
        const int rc = ::close(fd_);
        // Cleared even when close reports an error, so that the destructor does not close a number
        // that may by then belong to another open file.
        fd_ = -1;
        return rc;
    }

  private:
    int fd_;
};

// Reads exactly `size` bytes into `out`, which already has room for them.
Status ReadExactly(int fd, std::uint8_t* out, std::size_t size, const std::string& path) {
    std::size_t done = 0;
    // One read may deliver fewer bytes than asked, so the rest is requested again from where the
    // last one stopped. With a size of 0 the loop is never entered and the result is success.
    while (done < size) {
        const ssize_t got = ::read(fd, out + done, size - done);
        if (got < 0) {
            // A signal arrived before any byte was read; nothing is lost by asking again.
            if (errno == EINTR) continue;
            return {ErrorCode::ReadFailed, path, Translate("Files", "cannot read the file"),
                    SystemErrorText(errno)};
        }
        // Zero means end of file. Without this return the loop would spin forever, since done
        // would no longer grow.
        if (got == 0) {
            return {ErrorCode::ReadFailed, path,
                    Translate("Entries", "the file became shorter while it was read")};
        }
        done += static_cast<std::size_t>(got);
    }
    return {};
}

// Compares only the stem, without regard to ASCII case. For "com1 .txt" the stem "com1 " loses its
// blank, becomes "COM1" and is reserved; "COM10" has five characters and "COM0" ends outside 1 to
// 9, so both pass.
bool IsReservedDeviceName(const std::string& view) {
    // Windows takes the part before the first dot, ignoring trailing blanks, as the device.
    std::string_view stem = std::string_view(view).substr(0, view.find('.'));
    while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
    // No device name is longer than "CONOUT$": a longer stem is never one, and is not copied.
    if (stem.size() > 7) return false;
    std::string base(stem);
    // Folds ASCII letters by hand, so the answer does not depend on the process locale.
    for (char& c : base) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    static const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    for (const char* device : kDevices) {
        if (base == device) return true;
    }
    // The length test comes first because it is what makes reading base[3] valid.
    return base.size() == 4 && (base.starts_with("COM") || base.starts_with("LPT")) &&
           base[3] >= '1' && base[3] <= '9';
}

// Grows geometrically, as push_back would, but before anything is appended.
template <class Items>
void MakeRoomForOne(Items& items) {
    // An empty list without capacity gets room for 8, and a full list of 8 gets room for 16.
    // Reserving just one more place each time could move all the entries on each append.
    if (items.size() == items.capacity()) items.reserve(std::max<std::size_t>(8, 2 * items.size()));
}

Status RefuseName(const std::string& name, const std::string& why) {
    return {ErrorCode::NameRefused,
            FillIn(Translate("Entries", "entry %1: refused as a file name: %2"),
                   {QuotedEntryName(name), why})};
}

}  // namespace

// The two zero bytes become part of the entry's data and are counted in its size, so a 10-byte
// file gives an entry of size 12. The limit is tested before they are added, so a file of exactly
// kMaxInsertedFile bytes still ends at kMaxField and passes the next check.
Result<SkinEntry> PackEntry(std::string nameBytes, ByteBuffer fileBytes) {
    if (fileBytes.size() > kMaxInsertedFile) {
        return Status{
            ErrorCode::FormatLimit,
            FillIn(Translate("Entries", "the data has %1 bytes; a package entry holds at most %2"),
                   {std::to_string(fileBytes.size()), std::to_string(kMaxInsertedFile)})};
    }
    try {
        // May reallocate and copy the whole buffer unless the caller reserved two spare bytes, as
        // ReadFileEntry does.
        fileBytes.resize(fileBytes.size() + 2, 0);
    } catch (const std::bad_alloc&) {
        return Status{ErrorCode::OutOfMemory,
                      Translate("Entries", "not enough memory to pack the data")};
    }
    return PackEntryData(std::move(nameBytes), std::move(fileBytes));
}

// Packs the data exactly as given, with no zero bytes added, so use PackEntry for the plain
// contents of a file. Both buffers stay in the entry: the unpacked data and its stream.
Result<SkinEntry> PackEntryData(std::string nameBytes, ByteBuffer data) {
    if (std::optional<TextRefusal> tooLong =
            CheckTextLength(nameBytes.size(), PackageText::EntryName)) {
        return StoredNameFault(*tooLong);
    }
    // Must come before the cast to a signed 32-bit size below.
    if (data.size() > kMaxField) {
        return Status{
            ErrorCode::FormatLimit,
            FillIn(Translate("Entries", "the data has %1 bytes; a package entry holds at most %2"),
                   {std::to_string(data.size()), std::to_string(kMaxField)})};
    }
    try {
        SkinEntry entry;
        entry.name = std::move(nameBytes);
        entry.data = std::move(data);
        entry.size = static_cast<std::int32_t>(entry.data.size());

        std::int32_t code = 0;
        // Even empty input needs a real zlib stream here, since a stream has a header and a
        // checksum. The buffer starts at the worst-case length, compress overwrites length with
        // the bytes it really wrote, and the resize cuts the buffer to that.
        if (entry.data.size() < 2) {
            // PackBuffer leaves such buffers as they are, which would not unpack again.
            uLongf length = compressBound(entry.data.size());
            entry.packedData.resize(length);
            code = compress(entry.packedData.data(), &length, entry.data.data(),
                            static_cast<uLong>(entry.data.size()));
            entry.packedData.resize(code == Z_OK ? length : 0);
        } else {
            code = PackInto(entry.data, entry.packedData);
        }
        if (code != 0) {
            // Only zlib's memory error is reported as OutOfMemory; any other code is a compression
            // error that carries its number.
            return Status{code == Z_MEM_ERROR ? ErrorCode::OutOfMemory : ErrorCode::Compression,
                          FillIn(Translate("Entries", "cannot compress the data (zlib error %1)"),
                                 {std::to_string(code)})};
        }
        // The lower bound makes the write to byte 1 below valid. The upper bound is needed
        // although the input was already checked, because data that does not compress gives a
        // stream slightly longer than itself.
        if (entry.packedData.size() < 2 || entry.packedData.size() > kMaxField) {
            return Status{
                ErrorCode::FormatLimit,
                Translate("Entries", "the compressed data does not fit in a package entry")};
        }
        // The player's packages carry FLG 0x01; with CMF 0x78 the header check still holds.
        entry.packedData[1] = 0x01;
        return entry;
    } catch (const std::bad_alloc&) {
        return Status{ErrorCode::OutOfMemory,
                      Translate("Entries", "not enough memory to pack the data")};
    }
}

// The entry keeps its name and its place in the list. The message counts entries from 1, so a
// refused index 4 is reported as entry 5.
Status ReplaceEntryData(std::size_t index, ByteBuffer fileBytes, SkinPackage& package) {
    if (index >= package.entries.size()) {
        return {ErrorCode::NotFound,
                FillIn(Translate("Entries", "there is no entry %1"), {std::to_string(index + 1)})};
    }
    // The name is copied in only because packing needs one; the copy is dropped afterwards. Until
    // this has succeeded the package is not touched.
    Result<SkinEntry> packed = PackEntry(package.entries[index].name, std::move(fileBytes));
    if (!packed) return packed.status();
    // Only moves from here on, so the entry changes whole or not at all.
    MoveEntryData(std::move(packed).value(), index, package);
    return {};
}

// The caller must have checked the index. Size, data and stream describe one another, so they are
// replaced together, while the target's name stays and the name in `from` is ignored.
void MoveEntryData(SkinEntry&& from, std::size_t index, SkinPackage& package) {
    SkinEntry& target = package.entries[index];
    target.size = from.size;
    target.data = std::move(from.data);
    target.packedData = std::move(from.packedData);
    // The old code described the stream that has just been replaced.
    target.damageCode = 0;
}

Status AppendEntry(SkinEntry entry, SkinPackage& package) {
    try {
        // Room first, so that the append itself cannot fail.
        MakeRoomForOne(package.entries);
    } catch (const std::bad_alloc&) {
        return {ErrorCode::OutOfMemory,
                Translate("Entries", "not enough memory for another entry")};
    }
    package.entries.push_back(std::move(entry));
    return {};
}

namespace {

// The status that the whole of a parallel job reports: the first failure in order.
Status FirstFailure(const std::vector<Status>& each) {
    // First by position, not by time, so the reported failure does not depend on which thread
    // finished earlier.
    for (const Status& status : each) {
        if (!status) return status;
    }
    return {};
}

}  // namespace

// Named after the path, holding the file's bytes and two zero bytes, packed with FLG 0x01.
Result<SkinEntry> ReadFileEntry(const std::string& path,
                                const std::function<void(std::uint64_t)>& reserve) {
    const std::string diskName = FileNameOf(path);
    if (diskName.empty()) {
        return Status{ErrorCode::NotAFile, path, Translate("Entries", "the path names no file")};
    }
    // Done before the file is opened, so a name that cannot be stored costs no reading.
    EncodedText encoded = EncodePackageText(diskName, PackageText::EntryName);
    if (!encoded.ok()) return StoredNameFault(*encoded.refusal).Within(path);

    // Non-blocking, so that a FIFO is refused below instead of waiting for a writer.
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (file.get() < 0) {
        return Status{ErrorCode::OpenFailed, path, Translate("Files", "cannot open the file"),
                      SystemErrorText(errno)};
    }
    // Asked of the open file, so the answer is about the bytes that are then read.
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) {
        return Status{ErrorCode::ReadFailed, path, Translate("Files", "cannot read the file"),
                      SystemErrorText(errno)};
    }
    // Opening a folder read-only succeeds on Linux, so it has to be refused here. It is tested
    // apart from the other kinds only to give a clearer message.
    if (S_ISDIR(info.st_mode)) {
        return Status{ErrorCode::NotAFile, path, Translate("Files", "is a folder, not a file")};
    }
    // The size check and the buffer below rely on st_size, which is the content length for regular
    // files but not for pipes or devices.
    if (!S_ISREG(info.st_mode)) {
        return Status{ErrorCode::NotAFile, path, Translate("Files", "is not a regular file")};
    }
    const auto length = static_cast<std::uint64_t>(info.st_size);
    // Compared in 64 bits and before any buffer is made, so an oversized file costs no memory.
    if (length > kMaxInsertedFile) {
        return Status{
            ErrorCode::FormatLimit, path,
            FillIn(Translate("Entries", "the file has %1 bytes; a package entry holds at most %2"),
                   {std::to_string(length), std::to_string(kMaxInsertedFile)})};
    }

    // The file's bytes and their stream are in hand together.
    if (reserve) reserve(2 * length + 4096);
    try {
        ByteBuffer bytes;
        // Room for the two zero bytes that packing adds, so they cost no second copy.
        bytes.reserve(static_cast<std::size_t>(length) + 2);
        // Stays within the reserved capacity. The bytes must exist before ReadExactly writes
        // through the pointer.
        bytes.resize(static_cast<std::size_t>(length));
        Status read = ReadExactly(file.get(), bytes.data(), bytes.size(), path);
        if (!read) return read;
        // A file that holds more than its size says (/proc files say 0) is not read whole.
        std::uint8_t more = 0;
        ssize_t extra = 0;
        // Tries to read one byte past the expected end. Only a result of 0, the end of the file,
        // lets the insertion go on; a file that grew after fstat stops here.
        do {
            extra = ::read(file.get(), &more, 1);
        } while (extra < 0 && errno == EINTR);
        if (extra != 0) {
            return Status{
                ErrorCode::ReadFailed, path,
                FillIn(Translate(
                           "Entries",
                           "cannot be read whole: it holds more than the %1 bytes its size says"),
                       {std::to_string(length)})};
        }
        // PackEntry knows nothing of the file, so the path is attached to its failure here.
        Result<SkinEntry> entry = PackEntry(std::move(encoded.bytes), std::move(bytes));
        if (!entry) return entry.status().Within(path);
        return entry;
    } catch (const std::bad_alloc&) {
        return Status{ErrorCode::OutOfMemory, path,
                      Translate("Entries", "not enough memory to insert the file")};
    }
}

// Reads and packs first and appends last, so a failure at either step leaves the package's entries
// as they were.
Status InsertFile(const std::string& path, SkinPackage& package) {
    Result<SkinEntry> made = ReadFileEntry(path);
    if (!made) return made.status();
    try {
        if (Status appended = AppendEntry(std::move(made).value(), package); !appended) {
            return appended.Within(path);
        }
    } catch (const std::bad_alloc&) {
        return {ErrorCode::OutOfMemory, path,
                Translate("Entries", "not enough memory to insert the file")};
    }
    return {};
}

// All or nothing: if one file fails, none is appended, including those that packed well. When
// `each` is given it receives one status per path, in the order of the paths.
Status InsertFiles(const std::vector<std::string>& paths, SkinPackage& package,
                   std::vector<Status>* each) {
    std::vector<Status> statuses;
    try {
        // Both vectors get their full length before the threads start. Each task then writes only
        // its own index, so no lock is needed and nothing is reallocated under a running thread.
        std::vector<SkinEntry> made(paths.size());
        statuses.resize(paths.size());
        ParallelFor(paths.size(), [&](std::size_t i) {
            Result<SkinEntry> entry = ReadFileEntry(paths[i]);
            if (entry) {
                made[i] = std::move(entry).value();
            } else {
                statuses[i] = entry.status();
            }
        });
        // Filled before the early return, so the caller can tell which files failed. A success
        // status here does not mean that the file was appended.
        if (each != nullptr) *each = statuses;
        if (Status refused = FirstFailure(statuses); !refused) return refused;

        package.entries.reserve(package.entries.size() + made.size());
        // Runs after all threads are done, so the entries follow the order of the paths whatever
        // order they were packed in. The reserve above keeps these appends from allocating.
        for (SkinEntry& entry : made) package.entries.push_back(std::move(entry));
    } catch (const std::bad_alloc&) {
        // Only the allocations before anything is appended can fail.
        const Status status(ErrorCode::OutOfMemory,
                            FillIn(Translate("Entries", "not enough memory to insert %1 files"),
                                   {std::to_string(paths.size())}));
        if (each != nullptr) each->assign(paths.size(), status);
        return status;
    }
    return {};
}

namespace {

// CheckExtractName with the name's view already made.
Status CheckExtractView(const std::string& name, const std::string& view) {
    // Tests the stored bytes, while the checks below use the converted name.
    if (name.empty()) return RefuseName(name, Translate("Entries", "the name is empty"));
    if (view == "." || view == "..")
        return RefuseName(name, Translate("Entries", "it names a folder"));
    // Judged on the character view, which is the name the file gets: a mapped double-byte
    // character may hold an ASCII-looking trail byte, and any unmapped one shows as U+FFFD.
    for (const char c : view) {
        // Plain char may be signed: a UTF-8 byte such as 0xC3 would then be negative and count as
        // less than 0x20, so every name with an accented letter would be refused. Bytes of
        // multi-byte UTF-8 characters are all 0x80 or above, so a match below is a real ASCII
        // character.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || c == ':') {
            return RefuseName(name,
                              FillIn(Translate("Entries", "it holds \"%1\""), {std::string(1, c)}));
        }
        if (byte < 0x20 || byte == 0x7F)
            return RefuseName(name, Translate("Entries", "it holds a control character"));
    }
    // These three bytes are U+FFFD in UTF-8.
    if (view.find("\xEF\xBF\xBD") != std::string::npos) {
        return RefuseName(
            name,
            Translate("Entries", "it holds a character that has no equivalent on this system"));
    }
    if (IsReservedDeviceName(view))
        return RefuseName(name, Translate("Entries", "it is a Windows device name"));
    return {};
}

}  // namespace

// Tells in advance whether ExtractEntryAt would refuse the name. That function calls
// CheckExtractView directly because it already has the converted name.
Status CheckExtractName(const std::string& name) {
    return CheckExtractView(name, ExtractFileName(name));
}

// The name check and the path comparison in ExtractEntryAt both work on this conversion, so a
// caller that builds a target path should take the last part from here.
std::string ExtractFileName(const std::string& name) { return ToSubstitutedView(name); }

// Nothing is written until the index, the name, the path and the known damage have been checked,
// in that order. The bytes come from the entry itself, or from options.reader when one is given.
Status ExtractEntryAt(const std::string& path, std::size_t index, const SkinPackage& package,
                      const ExtractOptions& options) {
    if (index >= package.entries.size()) {
        return {ErrorCode::NotFound,
                FillIn(Translate("Entries", "there is no entry %1"), {std::to_string(index + 1)})};
    }
    const SkinEntry& entry = package.entries[index];
    const std::string fileName = ExtractFileName(entry.name);
    if (Status check = CheckExtractView(entry.name, fileName); !check) return check;
    // The caller chooses the folder but not the file name: an entry shown as "a.bmp" may go to
    // "/out/a.bmp" but not to "/out/b.bmp". This also ties the name that was just checked to the
    // path that is really written.
    if (FileNameOf(path) != fileName) {
        return {ErrorCode::NameRefused, path,
                FillIn(Translate("Entries", "the path does not end in the entry's name %1"),
                       {Quoted(EscapedForLine(fileName))})};
    }
    if (entry.damaged()) {
        const Status fault = DamagedEntryFault(entry);
        return {
            fault.code(), fault.subject(),
            FillIn(Translate("Entries", "%1, so there is nothing to extract"), {fault.cause()})};
    }
    AtomicWriteOptions write;
    write.followLink = false;
    write.keepPermissions = false;
    write.sync = options.sync;
    write.replace = options.replace;
    write.expectAbsent = options.targetsAbsent;
    // Without a reader the unpacked bytes must already be in entry.data.
    if (options.reader == nullptr) return WriteFileAtomically(path, entry.data, write);
    return options.reader->Unpack(
        index,
        [&](std::int32_t code, std::span<const std::uint8_t> data,
            std::span<const std::uint8_t>) -> Status {
            // With a reader, damage may come to light only now, so the code is tested before
            // anything is written.
            if (code == 0) return WriteFileAtomically(path, data, write);
            // The package is const, so the fault is not recorded in it. A temporary entry with
            // just the name and the code gives the same wording as the check for known damage
            // above.
            SkinEntry damaged;
            damaged.name = entry.name;
            damaged.damageCode = code;
            const Status fault = DamagedEntryFault(damaged);
            return {fault.code(), fault.subject(),
                    FillIn(Translate("Entries", "%1, so there is nothing to extract"),
                           {fault.cause()})};
        });
}

// results[i] belongs to targets[i], and a failed target does not stop the others. With sync on, a
// success is final only after the flush pass at the end.
std::vector<Status> ExtractEntries(const std::vector<ExtractTarget>& targets,
                                   const SkinPackage& package, const ExtractOptions& options) {
    std::vector<Status> results(targets.size());
    // Targets of one path are written by one thread in their order, so that the last one
    // wins as it would one at a time: each target links to the next one of its path.
    constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
    std::vector<std::size_t> next(targets.size(), kNone);
    std::vector<std::size_t> firsts;
    // The keys are views into the path strings of `targets`, which outlives the map.
    std::unordered_map<std::string_view, std::size_t> lastOfPath;
    lastOfPath.reserve(targets.size());
    for (std::size_t i = 0; i < targets.size(); ++i) {
        // Builds the chains. For paths A, B, A the third target finds A already present, so firsts
        // is {0, 1}, next[0] is 2, and A's last index moves on to 2, ready for a further target of
        // the same path.
        const auto [at, added] = lastOfPath.try_emplace(targets[i].path, i);
        if (added) {
            firsts.push_back(i);
        } else {
            next[at->second] = i;
            at->second = i;
        }
    }
    ExtractOptions each = options;
    // Flushing each file by itself would be repeated work; the loop at the end flushes once per
    // folder instead.
    each.sync = false;
    ParallelFor(
        firsts.size(),
        [&](std::size_t f) {
            // Each index lies in exactly one chain, so the threads never write the same result.
            for (std::size_t i = firsts[f]; i != kNone; i = next[i]) {
                results[i] = ExtractEntryAt(targets[i].path, targets[i].index, package, each);
            }
        },
        kMaxFileWriters);
    if (!options.sync) return results;

    // Remembers the outcome for each folder: a hundred files in one folder cost one flush, and a
    // failed flush is reported for each of them.
    std::map<std::string, Status> flushed;
    for (std::size_t i = 0; i < targets.size(); ++i) {
        // A target that already failed keeps its own, more precise error.
        if (!results[i]) continue;
        const std::string folder = ParentFolder(targets[i].path);
        auto found = flushed.find(folder);
        if (found == flushed.end()) found = flushed.emplace(folder, SyncFileSystem(folder)).first;
        // The file has been written, but it cannot be promised to be on disk, so its success is
        // taken back.
        if (!found->second) {
            results[i] = {ErrorCode::WriteFailed, targets[i].path,
                          Translate("Files", "cannot flush it to disk"), found->second.detail()};
        }
    }
    return results;
}

// Compares the stored name bytes exactly and takes the first match. Later entries of the same name
// can be reached only by index, through ExtractEntryAt.
Status ExtractEntry(const std::string& path, const std::string& name, const SkinPackage& package,
                    const ExtractOptions& options) {
    const auto found = std::find_if(package.entries.begin(), package.entries.end(),
                                    [&](const SkinEntry& entry) { return entry.name == name; });
    if (found == package.entries.end()) {
        return {ErrorCode::NotFound,
                FillIn(Translate("Entries", "no entry named %1"), {QuotedEntryName(name)})};
    }
    return ExtractEntryAt(path, static_cast<std::size_t>(found - package.entries.begin()), package,
                          options);
}

// An index outside the list is ignored. Later entries move down by one, so indexes taken earlier
// no longer fit; use RemoveEntries to remove several at once.
void RemoveEntry(std::int32_t index, SkinPackage& package) {
    if (index < 0) return;
    const auto at = static_cast<std::size_t>(index);
    if (at < package.entries.size()) {
        package.entries.erase(package.entries.begin() + static_cast<std::ptrdiff_t>(at));
    }
}

// All indexes refer to the list as it was before the call. Their order does not matter, repeats
// mark the same flag again, and those out of range are skipped.
void RemoveEntries(const std::vector<std::int32_t>& indexes, SkinPackage& package) {
    const std::size_t count = package.entries.size();
    std::vector<bool> doomed(count, false);
    for (const std::int32_t index : indexes) {
        if (index >= 0 && static_cast<std::size_t>(index) < count) {
            doomed[static_cast<std::size_t>(index)] = true;
        }
    }
    std::vector<SkinEntry>& items = package.entries;
    std::size_t kept = 0;
    // Moves the survivors forward in one pass and keeps their order. With A, B, C, D and indexes
    // {2, 0, 2}, A and C are marked, B moves to 0, D to 1, and kept ends at 2.
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (doomed[i]) continue;
        // Skips the move of an entry onto itself, which could leave its strings and buffers in an
        // unspecified state.
        if (kept != i) items[kept] = std::move(items[i]);
        ++kept;
    }
    // Drops the tail, which holds only removed or moved-from entries.
    items.resize(kept);
}

}  // namespace skn
