#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/PackageIo.h"
#include "fuzz/FuzzSupport.h"

// Input: a flags byte, a length byte, that many name bytes, then the entry's data. Every
// input checks the name in memory: a name that CheckExtractName accepts gives a file name
// that stays in its folder. With flag bit 0 the entry is also extracted into a folder that
// lives for the whole run: a refused name writes nothing, an accepted one writes exactly the
// entry's data under its file name and nothing else, and the folder is empty again after.

namespace {

using skn::fuzz::Require;

// The folder sits alone inside a private parent, so a write that escapes it shows. Both stay
// open for the run, so that each input lists them again without opening them.
struct Folders {
    std::string parent;
    std::string folder;
    DIR* parentListing = nullptr;
    DIR* folderListing = nullptr;
};

// Never destroyed, so that the exit handler can still read it.
const Folders& Place() {
    static const Folders* const place = [] {
        const char* temp = std::getenv("TMPDIR");
        std::string pattern =
            std::string(temp && *temp ? temp : "/tmp") + "/skn-fuzz-extract-XXXXXX";
        Require(::mkdtemp(pattern.data()) != nullptr);
        const std::string folder = pattern + "/out";
        Require(::mkdir(folder.c_str(), 0700) == 0);
        DIR* const parentListing = ::opendir(pattern.c_str());
        DIR* const folderListing = ::opendir(folder.c_str());
        Require(parentListing != nullptr && folderListing != nullptr);
        // Both are empty at every input's end, so the run leaves nothing behind.
        std::atexit([] {
            ::closedir(Place().folderListing);
            ::closedir(Place().parentListing);
            ::rmdir(Place().folder.c_str());
            ::rmdir(Place().parent.c_str());
        });
        return new Folders{pattern, folder, parentListing, folderListing};
    }();
    return *place;
}

// The names in an open folder, "." and ".." left out, read afresh from its start.
void Names(DIR* listing, std::vector<std::string>& names) {
    names.clear();
    ::rewinddir(listing);
    while (const dirent* item = ::readdir(listing)) {
        const std::string_view name = item->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
}

// The file's bytes into `out`, which is reused from input to input.
void ReadWhole(const std::string& path, skn::ByteBuffer& out) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    Require(fd >= 0);
    out.clear();
    std::uint8_t chunk[65536];
    for (;;) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        Require(got >= 0);
        if (got == 0) break;
        out.insert(out.end(), chunk, chunk + got);
    }
    ::close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    skn::fuzz::UseOneThread();
    if (size < 2) return 0;
    const bool write = (data[0] & 1) != 0;
    const std::size_t nameLength = std::min<std::size_t>(data[1], size - 2);
    const std::string name(reinterpret_cast<const char*>(data + 2), nameLength);

    const std::string fileName = skn::ExtractFileName(name);
    const skn::Status allowed = skn::CheckExtractName(name);
    if (allowed.ok()) {
        Require(!fileName.empty() && fileName != "." && fileName != "..");
        for (const char c : fileName) {
            Require(c != '/' && c != '\\' && c != '\0' && static_cast<unsigned char>(c) >= 0x20);
        }
    } else {
        Require(allowed.code() == skn::ErrorCode::NameRefused && !allowed.message().empty());
    }
    if (!write) return 0;

    // One package of one entry for the run, its buffers refilled for each input.
    static skn::SkinPackage package = [] {
        skn::SkinPackage made;
        skn::ResetPackage(made);
        made.entries.resize(1);
        made.directory.resize(1);
        made.entryCount = 1;
        return made;
    }();
    skn::SkinEntry& entry = package.entries[0];
    entry.name = name;
    entry.data.assign(data + 2 + nameLength, data + size);
    entry.size = static_cast<std::int32_t>(entry.data.size());
    package.directory[0] = {0, entry.size, 0, 0};

    const Folders& place = Place();
    const std::string target = place.folder + "/" + fileName;
    const skn::Status result = skn::ExtractEntryAt(target, 0, package);
    // A name of more bytes than the file system takes fails to write, which it must say.
    Require(result.ok() == allowed.ok() || (allowed.ok() && fileName.size() > 255));
    Require(result.ok() || !result.message().empty());
    static std::vector<std::string> inside;
    Names(place.folderListing, inside);
    if (result.ok()) {
        Require(inside.size() == 1 && inside[0] == fileName);
        static skn::ByteBuffer written;
        ReadWhole(target, written);
        Require(written == entry.data);
        Require(::unlink(target.c_str()) == 0);
    } else {
        Require(inside.empty());
    }
    static std::vector<std::string> beside;
    Names(place.parentListing, beside);
    Require(beside.size() == 1 && beside[0] == "out");
    return 0;
}
