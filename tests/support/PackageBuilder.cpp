/*
 * Builds package files in memory, sound or deliberately inconsistent, and gives tests the folders,
 * files and processes to try them on. The builder's setters only store values; Build lays out the
 * header, a directory of 16-byte records, the names and the packed data, and lets stored overrides
 * replace the computed fields. Records are filled in last, because the offsets are known only once
 * names and data are written. The helpers below it cover temporary folders, whole-file reading and
 * writing, special files, child processes and a time limit.
 */
#include "tests/support/PackageBuilder.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace skn::test {

namespace {

// Writes the low byte first, so 0x01020304 becomes 04 03 02 01. A buffer that is too short grows
// with zeros; bytes outside the four are left alone.
void Put32(ByteBuffer& out, std::size_t at, std::uint32_t v) {
    if (out.size() < at + 4) out.resize(at + 4, 0);
    for (int k = 0; k < 4; ++k) out[at + k] = static_cast<std::uint8_t>(v >> (8 * k));
}

// Aligns to 4 bytes counted from the start of the file: 13 bytes become 16, and 16 stay 16.
void Pad(ByteBuffer& out, bool unaligned) {
    if (unaligned) return;
    while (out.size() % 4 != 0) out.push_back(0);
}

}  // namespace

// compressBound gives the worst-case size, so the buffer is shortened to the real length
// afterwards. Even empty content yields a zlib header and checksum, so the second byte exists.
ByteBuffer PackLikeInsertion(const ByteBuffer& content) {
    uLongf length = compressBound(static_cast<uLong>(content.size()));
    ByteBuffer packed(length);
    if (compress(packed.data(), &length, content.data(), static_cast<uLong>(content.size())) !=
        Z_OK) {
        std::fprintf(stderr, "PackLikeInsertion: compress failed\n");
        std::abort();
    }
    packed.resize(length);
    // Changes only the level hint in the zlib header. 0x7801 is a multiple of 31, as the header
    // check demands, and the trailing checksum covers the content alone, so the stream still
    // unpacks.
    packed[1] = 0x01;
    return packed;
}

ByteBuffer Bytes(const std::string& text) { return ByteBuffer(text.begin(), text.end()); }

PackageBuilder::PackageBuilder() : id_(kDefaultPackageId) {}

PackageBuilder& PackageBuilder::Id(std::string bytes) {
    id_ = std::move(bytes);
    return *this;
}

// Replaces the computed byte, which is the length of the id plus 2. The id itself is written in
// full either way.
PackageBuilder& PackageBuilder::IdLengthByte(std::uint8_t value) {
    idLengthByte_ = value;
    return *this;
}

PackageBuilder& PackageBuilder::HeaderFiller(std::uint8_t a, std::uint8_t b, std::uint8_t c) {
    filler_[0] = a;
    filler_[1] = b;
    filler_[2] = c;
    return *this;
}

PackageBuilder& PackageBuilder::EntryCount(std::uint32_t value) {
    entryCount_ = value;
    return *this;
}

PackageBuilder& PackageBuilder::DirectorySize(std::uint32_t value) {
    directorySize_ = value;
    return *this;
}

PackageBuilder& PackageBuilder::Add(std::string name, const ByteBuffer& content) {
    return AddPacked(std::move(name), PackLikeInsertion(content),
                     static_cast<std::uint32_t>(content.size()));
}

// size is the unpacked size and is stored as given, without a check against the packed bytes, so a
// test can make the two disagree.
PackageBuilder& PackageBuilder::AddPacked(std::string name, ByteBuffer packed, std::uint32_t size) {
    Entry e;
    e.name = std::move(name);
    e.packed = std::move(packed);
    e.size = size;
    entries_.push_back(std::move(e));
    return *this;
}

// Turns round the order in which names and data are written; the directory records stay in the
// order of the Add calls.
PackageBuilder& PackageBuilder::Reversed(bool on) {
    reversed_ = on;
    return *this;
}

PackageBuilder& PackageBuilder::Unaligned(bool on) {
    unaligned_ = on;
    return *this;
}

PackageBuilder& PackageBuilder::DataBeforeNames(bool on) {
    dataFirst_ = on;
    return *this;
}

PackageBuilder& PackageBuilder::NameTerminator(std::uint8_t value) {
    terminator_ = value;
    return *this;
}

// Name offsets count from the start of the directory, data offsets from the start of the file. An
// entry's own overrides change what its record or length byte says, not where its bytes are
// placed.
ByteBuffer PackageBuilder::Build() const {
    ByteBuffer out;
    out.push_back(idLengthByte_.value_or(static_cast<std::uint8_t>(id_.size() + 2)));
    out.insert(out.end(), id_.begin(), id_.end());
    out.insert(out.end(), std::begin(filler_), std::end(filler_));
    const std::size_t countAt = out.size();
    const std::size_t directoryStart = countAt + 8;
    const std::size_t n = entries_.size();
    Put32(out, countAt, entryCount_.value_or(static_cast<std::uint32_t>(n)));
    // Reserves the records as zeros, so that names and data land behind them and their offsets can
    // be filled in later.
    out.resize(directoryStart + 16 * n, 0);

    std::vector<std::uint32_t> nameAt(n), dataAt(n);
    std::size_t firstData = 0;
    // With 3 entries reversed, k = 0 gives entry 2. Offsets are stored under the entry's own
    // index, so the records find them in either order.
    auto order = [&](std::size_t k) { return reversed_ ? n - 1 - k : k; };
    auto writeNames = [&] {
        for (std::size_t k = 0; k < n; ++k) {
            const Entry& e = entries_[order(k)];
            // With one entry and the names first this is 16, just behind its record.
            nameAt[order(k)] = static_cast<std::uint32_t>(out.size() - directoryStart);
            // The cast keeps the low 8 bits, so a name of 300 characters gets the length byte 44.
            out.push_back(e.nameLength.value_or(static_cast<std::uint8_t>(e.name.size())));
            out.insert(out.end(), e.name.begin(), e.name.end());
            out.push_back(terminator_);
        }
        Pad(out, unaligned_);
    };
    auto writeData = [&] {
        firstData = out.size();
        for (std::size_t k = 0; k < n; ++k) {
            const Entry& e = entries_[order(k)];
            dataAt[order(k)] = static_cast<std::uint32_t>(out.size());
            out.insert(out.end(), e.packed.begin(), e.packed.end());
            Pad(out, unaligned_);
        }
    };
    if (dataFirst_) {
        writeData();
        writeNames();
    } else {
        writeNames();
        writeData();
    }
    // An empty package has no data to mark the end of the directory, so the directory extends to
    // the end of the file.
    if (n == 0) firstData = out.size();

    for (std::size_t i = 0; i < n; ++i) {
        const Entry& e = entries_[i];
        const std::size_t at = directoryStart + 16 * i;
        Put32(out, at, e.nameOffset.value_or(nameAt[i]));
        Put32(out, at + 4, e.size);
        Put32(out, at + 8, e.packedSize.value_or(static_cast<std::uint32_t>(e.packed.size())));
        Put32(out, at + 12, e.dataOffset.value_or(dataAt[i]));
    }
    // Covers records and names when the names come first, but the records alone when the data
    // does.
    Put32(out, countAt + 4,
          directorySize_.value_or(static_cast<std::uint32_t>(firstData - directoryStart)));
    return out;
}

// mkdtemp replaces the six X characters in place, so it needs a writable string, and pattern then
// holds the real path.
TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "skn-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        std::perror("TempDir: mkdtemp");
        std::abort();
    }
    path_ = pattern;
}

// The error_code overloads keep filesystem errors from throwing out of the destructor.
TempDir::~TempDir() {
    std::error_code ignored;
    // Tests may leave read-only folders behind; make them writable so removal succeeds.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        // is_directory follows links, so without the second test a link could change the
        // permissions of a folder outside this one. A folder is changed before the iterator steps
        // into it, which makes an unreadable one readable in time.
        if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ignored);
        }
    }
    // The iterator does not visit the root itself, and deleting its entries needs write permission
    // on it.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::File(const std::string& name) const { return path_ + "/" + name; }

bool WriteNamedPackage(const std::string& path, const std::vector<std::string>& names) {
    PackageBuilder builder;
    for (const std::string& name : names) builder.Add(name, Bytes("content of " + name));
    return WriteFile(path, builder.Build());
}

// A failed open leaves the stream in an error state and makes the result false. Flushing before
// the test brings in errors of data that was still buffered.
bool WriteFile(const std::string& path, const ByteBuffer& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out.flush());
}

bool WriteFile(const std::string& path, std::string_view content) {
    return WriteFile(path, ByteBuffer(content.begin(), content.end()));
}

// Gives an empty buffer for a missing file, just as for an empty one. The type is checked before
// opening, because opening a FIFO without a writer would block.
ByteBuffer ReadFile(const std::string& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return {};
    std::ifstream in(path, std::ios::binary);
    return ByteBuffer(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string ReadFileText(const std::string& path) {
    const ByteBuffer bytes = ReadFile(path);
    return std::string(bytes.begin(), bytes.end());
}

// Sorted because directory_iterator promises no order. Subfolders are named but not entered.
std::vector<std::string> Listing(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& item : std::filesystem::directory_iterator(folder)) {
        names.push_back(item.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// body runs in a forked copy, so changes to variables and failed expectations in it do not reach
// the parent; the exit status is the only report, and it keeps just the low 8 bits. The result is
// -1 if the fork or the wait fails or a signal ends the child.
int AsUnprivileged(const std::function<int()>& body) {
    const pid_t child = ::fork();
    if (child == 0) {
        // The group goes first, since after setuid the process may no longer change it. _exit
        // skips exit handlers and the flushing of buffers copied from the parent, which would
        // otherwise be written twice.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(100);
        ::_exit(body());
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string MakeSpecialFile(const TempDir& dir, SpecialFile kind, const std::string& name) {
    const std::string path = dir.File(name);
    bool made = true;
    switch (kind) {
        case SpecialFile::Regular:
            made = WriteFile(path, "content of " + name);
            break;
        case SpecialFile::Fifo:
            made = ::mkfifo(path.c_str(), 0600) == 0;
            break;
        case SpecialFile::Device:
            // A link to a device can be made without the root rights that mknod needs, and calls
            // that follow links see the device.
            made = ::symlink("/dev/null", path.c_str()) == 0;
            break;
        case SpecialFile::Folder:
            made = ::mkdir(path.c_str(), 0700) == 0;
            break;
        // Nothing is created; the caller gets a path at which this function made no file.
        case SpecialFile::Missing:
            break;
    }
    if (!made) std::abort();
    return path;
}

// When the time is up, SIGALRM ends the process unless it is handled. A process has one alarm, so
// a second guard replaces the first, and the end of either one cancels it.
HangGuard::HangGuard(unsigned seconds) { ::alarm(seconds); }

HangGuard::~HangGuard() { ::alarm(0); }

// waitpid removes the zombie, which would otherwise still count as an existing process for
// kill(pid, 0). The system may give the number out again later.
pid_t DeadProcess() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

}  // namespace skn::test
