#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Package.h"

namespace skn::test {

// Packs content as insertion does: zlib at the default level, the FLG byte set to 0x01.
ByteBuffer PackLikeInsertion(const ByteBuffer& content);

// Bytes of a string, for writing test contents briefly.
ByteBuffer Bytes(const std::string& text);

// Builds the bytes of a package file in memory, laid out as the editor writes it unless a
// layout option says otherwise. Every declared value can be overridden with any 32-bit
// pattern, so that malformed files are as easy to make as sound ones.
class PackageBuilder {
  public:
    struct Entry {
        std::string name;  // raw name bytes
        ByteBuffer packed;
        std::uint32_t size = 0;
        std::optional<std::uint32_t> nameOffset;  // override of the directory field
        std::optional<std::uint32_t> packedSize;
        std::optional<std::uint32_t> dataOffset;
        std::optional<std::uint8_t> nameLength;  // override of the name record's length byte
    };

    PackageBuilder();  // default ID, no entries

    // The ID bytes; the first byte becomes their length + 2 unless IdLengthByte overrides it.
    PackageBuilder& Id(std::string bytes);
    PackageBuilder& IdLengthByte(std::uint8_t value);
    // The three bytes after the ID (zero by default).
    PackageBuilder& HeaderFiller(std::uint8_t a, std::uint8_t b, std::uint8_t c);
    PackageBuilder& EntryCount(std::uint32_t value);
    PackageBuilder& DirectorySize(std::uint32_t value);

    // An entry whose content is packed like insertion; size = content length.
    PackageBuilder& Add(std::string name, const ByteBuffer& content);
    // An entry with the stream given as it is and the declared size.
    PackageBuilder& AddPacked(std::string name, ByteBuffer packed, std::uint32_t size);
    // The last added entry, for overriding its fields.
    Entry& Last() { return entries_.back(); }
    Entry& At(std::size_t index) { return entries_.at(index); }

    // Name records and packed data in reverse entry order.
    PackageBuilder& Reversed(bool on = true);
    // No zero bytes after the name table or after each packed data.
    PackageBuilder& Unaligned(bool on = true);
    // Packed data before the name table (names still follow the directory's offsets).
    PackageBuilder& DataBeforeNames(bool on = true);
    // The byte written after each name (zero by default).
    PackageBuilder& NameTerminator(std::uint8_t value);

    // The file bytes. Offsets that are not overridden point at where things were put.
    ByteBuffer Build() const;

  private:
    std::string id_;
    std::optional<std::uint8_t> idLengthByte_;
    std::uint8_t filler_[3] = {0, 0, 0};
    std::optional<std::uint32_t> entryCount_;
    std::optional<std::uint32_t> directorySize_;
    std::vector<Entry> entries_;
    bool reversed_ = false;
    bool unaligned_ = false;
    bool dataFirst_ = false;
    std::uint8_t terminator_ = 0;
};

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    // path() + "/" + name
    std::string File(const std::string& name) const;

  private:
    std::string path_;
};

// The ID of a child process that has ended and been reaped, for tests of stale files.
pid_t DeadProcess();

// Writes a package file at path holding one entry per name, each with the text
// "content of NAME"; false when writing fails.
bool WriteNamedPackage(const std::string& path, const std::vector<std::string>& names);
// Writes bytes to a file, replacing it; false when that fails.
bool WriteFile(const std::string& path, const ByteBuffer& bytes);
bool WriteFile(const std::string& path, std::string_view content);
// The whole file; empty when it cannot be read (use FileExists-style checks to tell apart).
ByteBuffer ReadFile(const std::string& path);
// The whole file as a string, for comparing with text; empty as for ReadFile.
std::string ReadFileText(const std::string& path);

// Runs the body in a child process that has given up root (as the user and group 65534), so
// that file permissions hold for it; the body's result, or -1 when the child did not end
// normally. The child runs only the body, on one thread.
int AsUnprivileged(const std::function<int()>& body);

// The names in a folder, sorted; throws if the folder cannot be read.
std::vector<std::string> Listing(const std::string& folder);

// What stands at a path that a command is given as its input file.
enum class SpecialFile { Regular, Fifo, Device, Folder, Missing };

// The path of a `kind` called name in dir: a regular file holding "content of NAME", a FIFO
// that nothing ever opens for writing, a link to the device /dev/null, a folder, or nothing at
// all. Aborts when it cannot be made.
std::string MakeSpecialFile(const TempDir& dir, SpecialFile kind, const std::string& name);

// Ends the test process by SIGALRM unless destroyed within `seconds`, so that a read that
// waits on a FIFO fails its test instead of hanging the suite. One at a time.
class HangGuard {
  public:
    explicit HangGuard(unsigned seconds = 60);
    ~HangGuard();
    HangGuard(const HangGuard&) = delete;
    HangGuard& operator=(const HangGuard&) = delete;
};

}  // namespace skn::test
