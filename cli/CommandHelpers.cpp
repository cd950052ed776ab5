/*
 * Turns a command's operands into what it works on: lists of file paths, entries of a package, and
 * packages read from a path or, for "-", from standard input. Paths go straight to the core
 * loaders, while "-" goes through ReadStandardInput, which gathers the bytes under limits before
 * the package is parsed from memory. Helpers that take `err` report a failure there themselves and
 * then return false, nullopt or null, so a caller only has to stop and must not report again.
 * Packages and -T lists draw on the same input stream, options.in, and whichever reads it first
 * uses it up.
 */
#include "cli/CommandHelpers.h"

#include <malloc.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <istream>
#include <new>

#include "cli/NamePatterns.h"
#include "cli/TextForms.h"
#include "core/CodePage.h"
#include "core/FileSystem.h"
#include "core/PackageIo.h"
#include "core/Parallel.h"
#include "core/Paths.h"
#include "core/SystemError.h"

namespace skn::cli {

namespace {

constexpr const char* kStandardInput = "standard input";

// A list's paths are file names; one longer than this is no path but a wrong file given.
constexpr std::size_t kMaxListedPath = 4096;
// More paths than a package holds entries in practice, and fewer than would exhaust memory;
// empty ones count too, so that an endless list of separators (/dev/zero with -0) ends.
constexpr std::size_t kMaxListedPaths = std::size_t{1} << 20;
// All the paths of all lists together, in bytes.
constexpr std::size_t kMaxListBytes = std::size_t{256} << 20;

// Appends the paths of one list to `files`, byte by byte, so that each limit stops the reading at
// the byte that passes it instead of after a whole line is in memory. After a false return `files`
// still holds the paths read up to then.
bool ReadList(std::istream& list, const std::string& name, char separator,
              std::vector<std::string>& files, std::ostream& err) {
    std::string path;
    std::size_t items = 0;
    std::size_t bytes = 0;
    // Starts from what `files` already holds, so the byte limit spans the operands and the earlier
    // lists too; `items` starts at zero for each list.
    for (const std::string& file : files) bytes += file.size();
    for (char c; list.get(c);) {
        // The order inside the condition matters: `items` goes up only on a separator, and `bytes`
        // below only on other characters. With the limit at 1048576, separator number 1048577 ends
        // the reading, even if no path stood between them.
        if (c == separator && ++items > kMaxListedPaths) {
            ReportFailure(err, name,
                          {ErrorCode::FormatLimit,
                           "lists more than " + std::to_string(kMaxListedPaths) + " paths"});
            return false;
        }
        if (c != separator && ++bytes > kMaxListBytes) {
            ReportFailure(
                err, name,
                {ErrorCode::FormatLimit, "the listed paths take more than " +
                                             std::to_string(kMaxListBytes >> 20) + " MiB"});
            return false;
        }
        if (c != separator) {
            // Checked before the byte is added, so a path of exactly 4096 bytes passes and its
            // 4097th byte is refused. Read with newlines as separators, a NUL-separated list looks
            // like one long line, hence the hint in the message.
            if (path.size() == kMaxListedPath) {
                ReportFailure(
                    err, name,
                    {ErrorCode::FormatLimit,
                     "a listed path is longer than " + std::to_string(kMaxListedPath) + " bytes" +
                         (separator == '\0' ? "" : " (a NUL-separated list needs -0)")});
                return false;
            }
            path += c;
        } else if (!path.empty()) {
            files.push_back(std::move(path));
            // A moved-from string has an unspecified value, so it is emptied before the next path
            // is gathered.
            path.clear();
        }
    }
    // The loop ends alike at the end of the input and on a read error; only bad() tells the error
    // apart.
    if (list.bad()) {
        ReportFailure(err, name, {ErrorCode::ReadFailed, "cannot be read"});
        return false;
    }
    // The last path needs no separator after it.
    if (!path.empty()) files.push_back(std::move(path));
    return true;
}

}  // namespace

void WriteText(JsonWriter& json, const char* key, const char* bytesKey, const std::string& bytes) {
    const std::string view = ToCharacterView(bytes);
    json.Key(key);
    json.String(view);
    if (HoldsReplacement(view)) {
        json.Key(bytesKey);
        // The hex is made from the stored bytes, not from the view, which has already lost what
        // U+FFFD replaced.
        json.String(HexBytes(bytes));
    }
}

bool Excluded(const std::vector<std::string>& patterns, const SkinEntry& entry) {
    if (patterns.empty()) return false;
    const std::string name = ToCharacterView(entry.name);
    for (const std::string& pattern : patterns) {
        // The plain comparison comes first so that a name which itself holds pattern characters
        // can be excluded by typing it as it is.
        if (pattern == name || MatchesNamePattern(pattern, name)) return true;
    }
    return false;
}

bool Reported(const Status& status, const std::string& path, std::ostream& err) {
    if (!status) ReportFailure(err, path, status);
    return status.ok();
}

std::optional<std::vector<SkinEntry>> ReadAll(const std::vector<std::string>& files,
                                              std::ostream& err) {
    std::vector<Status> each;
    Result<std::vector<SkinEntry>> read = ReadInsertedFiles(files, each);
    if (read) return std::move(read).value();
    for (std::size_t i = 0; i < files.size(); ++i) {
        // Needs ReadInsertedFiles to have put one status per file into `each`, in the order of
        // `files`, whenever it fails.
        if (!each[i]) ReportFailure(err, files[i], each[i]);
    }
    return std::nullopt;
}

bool RefuseOwnPackage(const std::string& path, const std::vector<std::string>& files,
                      std::ostream& err) {
    if (path == "-") {
        ReportFailure(err, path,
                      {ErrorCode::NameRefused,
                       "a package is written to a file; \"-\" is none "
                       "(name it ./- to mean a file called -)"});
        return false;
    }
    // The package is looked at once, and the files side by side: a command of many files would
    // otherwise spend much of its time on these looks alone.
    const std::optional<FileIdentity> package = IdentityOf(path);
    // A package with no identity, such as one still to be created, cannot be among the files, so
    // there is nothing to compare.
    if (!package || files.empty()) return true;
    // One char per file rather than vector<bool>, whose packed bits would make threads that set
    // neighbouring elements race.
    std::vector<char> same(files.size(), 0);
    ParallelFor(files.size(), [&](std::size_t i) {
        const std::optional<FileIdentity> file = IdentityOf(files[i]);
        // A file whose identity cannot be had counts as different; this check does not report it.
        same[i] = file && file->SameFile(*package);
    });
    // Reporting waits until the parallel part is over, which keeps the messages in operand order
    // and `err` in one thread.
    bool fine = true;
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (same[i]) {
            ReportFailure(
                err, files[i],
                {ErrorCode::Exists, "it is the package itself; it is not put into itself"});
            fine = false;
        }
    }
    return fine;
}

// Changes the allocator for the whole process. In glibc, setting these thresholds also switches
// off their automatic adjustment, which would otherwise raise the mapping threshold as large
// mapped buffers are freed.
void GiveLargeBuffersBack() {
    // Here a thread's arena would keep up to its trim threshold of freed buffers, times the
    // threads; packing an entry costs far more than mapping its buffers afresh.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 20);
}

void PrintName(std::ostream& out, const std::string& nameBytes) {
    out << EscapedForLine(ToCharacterView(nameBytes)) << "\n";
}

std::string Quoted(const std::string& text) { return "\"" + EscapedForLine(text) + "\""; }

std::string InputName(const std::string& path) { return path == "-" ? kStandardInput : path; }

// Leaves `bytes` untouched when the name cannot be encoded.
bool EncodeName(const std::string& typed, std::string& bytes) {
    Result<std::string> encoded = FromCharacterView(typed);
    if (!encoded) return false;
    bytes = std::move(encoded).value();
    return true;
}

// Compares stored bytes, so the typed name is encoded once instead of decoding every entry's name.
// Goes through the whole package because several entries may share a name; the indexes returned
// are 0-based.
std::vector<std::int32_t> EntriesNamed(const SkinPackage& package, const std::string& typed) {
    std::vector<std::int32_t> matches;
    std::string name;
    if (!EncodeName(typed, name)) return matches;
    for (std::size_t i = 0; i < package.entries.size(); ++i) {
        if (package.entries[i].name == name) matches.push_back(static_cast<std::int32_t>(i));
    }
    return matches;
}

std::vector<std::int32_t> EntriesFor(const SkinPackage& package, const std::string& operand,
                                     bool byIndex) {
    if (!byIndex) {
        std::vector<std::int32_t> matches = EntriesNamed(package, operand);
        // An exact name wins over a pattern: an operand that looks like a pattern but is also some
        // entry's name selects only the entries of that name.
        if (!matches.empty() || !IsNamePattern(operand)) return matches;
        for (std::size_t i = 0; i < package.entries.size(); ++i) {
            if (MatchesNamePattern(operand, ToCharacterView(package.entries[i].name))) {
                matches.push_back(static_cast<std::int32_t>(i));
            }
        }
        return matches;
    }
    // Ten digits at most keep std::stoull from throwing, as 9999999999 fits easily in 64 bits. The
    // digits-only test also keeps out signs and spaces, which stoull would accept: "-1" would wrap
    // round to a huge number.
    if (operand.empty() || operand.size() > 10 ||
        operand.find_first_not_of("0123456789") != std::string::npos) {
        return {};
    }
    const unsigned long long index = std::stoull(operand);
    // In a package of 5 entries, "3" gives index 2, while "0" and "6" give nothing. The lower
    // bound must be tested before the subtraction, which would wrap for 0.
    if (index < 1 || index > package.entries.size()) return {};
    return {static_cast<std::int32_t>(index - 1)};
}

// Meant to follow an empty result of EntriesFor; pass the same `byIndex`, so that the message
// describes the lookup that was made.
Status NoEntry(const std::string& operand, bool byIndex) {
    if (byIndex) return {ErrorCode::NotFound, "there is no entry " + operand};
    if (IsNamePattern(operand)) {
        return {ErrorCode::NotFound, "no entry matches the pattern " + Quoted(operand)};
    }
    return {ErrorCode::NotFound, "no entry named " + Quoted(operand)};
}

Result<ByteBuffer> ReadStandardInput(std::istream& in) {
    // A package's offsets and sizes are 31-bit, so its file ends before twice that.
    constexpr std::uint64_t kMaxPackageFile = 2 * kMaxField + 2;
    const std::uint64_t budget = DefaultMemoryBudget();
    ByteBuffer bytes;
    std::vector<char> chunk(1 << 16);
    bool started = false;
    // A short read sets the stream's end and fail bits, so the last part is still added before the
    // loop ends. For 150000 bytes the reads give 65536, 65536 and 18928.
    while (in) {
        in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        const auto got = static_cast<std::size_t>(in.gcount());
        if (!started) {
            // The header decides at once, so that an endless input of something else ends.
            started = true;
            const std::span<const std::uint8_t> start(
                reinterpret_cast<const std::uint8_t*>(chunk.data()), got);
            // `!in` tells the check whether the input already ended within this first chunk, so
            // that a short start can be told from one with more to come.
            if (Status s = CheckPackageStart(start, kStandardInput, !in); !s) return s;
        }
        // Both limits are tested before the chunk is added, so `bytes` never grows past them. The
        // format's limit goes first: input too large for any package is reported as such, whatever
        // the memory budget.
        if (bytes.size() + got > kMaxPackageFile) {
            return Status{ErrorCode::FormatLimit, kStandardInput,
                          "holds more bytes than a package can"};
        }
        if (bytes.size() + got > budget) {
            return Status{ErrorCode::OutOfMemory, kStandardInput,
                          "holds more bytes than the memory allows"};
        }
        // Growing the buffer can fail even within the budget; the exception becomes a Status like
        // the other failures.
        try {
            bytes.insert(bytes.end(), chunk.begin(),
                         chunk.begin() + static_cast<std::ptrdiff_t>(got));
        } catch (const std::bad_alloc&) {
            return Status{ErrorCode::OutOfMemory, kStandardInput,
                          "holds more bytes than the memory allows"};
        }
    }
    if (in.bad()) return Status{ErrorCode::ReadFailed, kStandardInput, "cannot be read"};
    return bytes;
}

namespace {

// Loads PATH, or standard input for "-", through the matching loader, reporting a failure
// under the input's name; fileSize gets the input's size when it is known.
bool LoadInput(const Options& options, const std::string& path, std::ostream& err,
               std::optional<std::uint64_t>* fileSize,
               const std::function<Status(const std::string&)>& fromFile,
               const std::function<Status(const ByteBuffer&)>& fromBytes) {
    if (path != "-") {
        const Status status = fromFile(path);
        if (!status) ReportFailure(err, path, status);
        std::error_code error;
        // The error_code overload does not throw for a path that has no size to tell; `*fileSize`
        // then keeps the value the caller gave it. The size is asked for even when loading failed.
        const std::uintmax_t size = std::filesystem::file_size(path, error);
        if (fileSize != nullptr && !error) *fileSize = size;
        return status.ok();
    }
    Result<ByteBuffer> bytes = ReadStandardInput(*options.in);
    Status status = bytes.status();
    if (status) {
        // Set before parsing, so the size is known even for input that turns out to be no valid
        // package.
        if (fileSize != nullptr) *fileSize = bytes.value().size();
        status = fromBytes(bytes.value());
    }
    if (!status) ReportFailure(err, kStandardInput, status);
    return status.ok();
}

}  // namespace

bool LoadInputPackage(const Options& options, const std::string& path, SkinPackage& package,
                      std::ostream& err, std::optional<std::uint64_t>* fileSize) {
    return LoadInput(
        options, path, err, fileSize,
        [&](const std::string& file) { return LoadPackage(file, package); },
        [&](const ByteBuffer& bytes) {
            return LoadPackageFromBytes(bytes, kStandardInput, package, DefaultMemoryBudget());
        });
}

bool LoadInputDirectory(const Options& options, const std::string& path, SkinPackage& package,
                        bool findDamage, std::ostream& err, std::optional<std::uint64_t>* fileSize,
                        PackageLayout* layout) {
    return LoadInput(
        options, path, err, fileSize,
        [&](const std::string& file) {
            return LoadPackageDirectory(file, package, findDamage, layout);
        },
        [&](const ByteBuffer& bytes) {
            return LoadPackageDirectoryFromBytes(bytes, kStandardInput, package, findDamage,
                                                 layout);
        });
}

std::unique_ptr<EntryReader> OpenInputReader(const Options& options, const std::string& path,
                                             SkinPackage& package, std::ostream& err) {
    // Holds a null reader only because a Result needs some content here; both branches below
    // replace it or return.
    Result<std::unique_ptr<EntryReader>> reader{std::unique_ptr<EntryReader>()};
    if (path != "-") {
        reader = EntryReader::Open(path, package);
    } else {
        Result<ByteBuffer> bytes = ReadStandardInput(*options.in);
        if (!bytes) {
            // Reported here because the bytes never reached a reader; failures of opening one are
            // reported together below.
            ReportFailure(err, kStandardInput, bytes.status());
            return nullptr;
        }
        reader = EntryReader::FromBytes(std::move(bytes).value(), kStandardInput, package);
    }
    if (!reader) {
        ReportFailure(err, path == "-" ? std::string(kStandardInput) : path, reader.status());
        return nullptr;
    }
    return std::move(reader).value();
}

bool OpenInputDocument(const Options& options, const std::string& path, Document& document,
                       std::ostream& err) {
    if (path != "-") {
        const Status status = document.Open(path);
        if (!status) ReportFailure(err, path, status);
        return status.ok();
    }
    SkinPackage package;
    // LoadInputPackage has already reported the failure, and `document` has not been touched yet.
    if (!LoadInputPackage(options, path, package, err)) return false;
    document.OpenLoaded(std::move(package));
    return true;
}

bool CollectFiles(const Options& options, const std::vector<std::string>& lists, bool nullSeparated,
                  std::size_t first, std::vector<std::string>& files, std::ostream& err) {
    // Replaces whatever `files` held. `first` must not exceed the number of operands, or the
    // iterator range is invalid.
    files.assign(options.operands.begin() + static_cast<std::ptrdiff_t>(first),
                 options.operands.end());
    const char separator = nullSeparated ? '\0' : '\n';
    for (const std::string& list : lists) {
        if (list == "-") {
            // A second "-" adds nothing, since the first one read the stream to its end.
            if (!ReadList(*options.in, kStandardInput, separator, files, err)) return false;
            continue;
        }
        std::ifstream file(list, std::ios::binary);
        if (!file) {
            ReportFailure(err, list,
                          {ErrorCode::OpenFailed, "", "cannot be opened", SystemErrorText(errno)});
            return false;
        }
        if (!ReadList(file, list, separator, files, err)) return false;
    }
    return true;
}

}  // namespace skn::cli
