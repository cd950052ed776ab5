#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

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

// Whether an open folder, read afresh from its start, holds the one name `only` and nothing
// else, or nothing at all when `only` is empty; "." and ".." aside. Nothing is kept from input
// to input, so no allocation outlives its input for the leak check to chase.
bool HoldsOnly(DIR* listing, std::string_view only) {
    ::rewinddir(listing);
    std::size_t names = 0;
    bool found = false;
    while (const dirent* item = ::readdir(listing)) {
        const std::string_view name = item->d_name;
        if (name == "." || name == "..") continue;
        ++names;
        found = found || name == only;
    }
    return only.empty() ? names == 0 : names == 1 && found;
}

// Whether the file holds exactly `expected`, read in chunks and compared as it comes.
bool HoldsExactly(const std::string& path, const skn::ByteBuffer& expected) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    Require(fd >= 0);
    std::uint8_t chunk[65536];
    std::size_t at = 0;
    bool same = true;
    for (;;) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        Require(got >= 0);
        if (got == 0) break;
        const auto n = static_cast<std::size_t>(got);
        same =
            same && expected.size() - at >= n && std::memcmp(chunk, expected.data() + at, n) == 0;
        at += n;
    }
    ::close(fd);
    return same && at == expected.size();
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
        return made;
    }();
    skn::SkinEntry& entry = package.entries[0];
    entry.name = name;
    entry.data.assign(data + 2 + nameLength, data + size);
    entry.size = static_cast<std::int32_t>(entry.data.size());

    const Folders& place = Place();
    const std::string target = place.folder + "/" + fileName;
    const skn::Status result = skn::ExtractEntryAt(target, 0, package);
    // A name of more bytes than the file system takes fails to write, which it must say.
    Require(result.ok() == allowed.ok() || (allowed.ok() && fileName.size() > 255));
    Require(result.ok() || !result.message().empty());
    if (result.ok()) {
        Require(HoldsOnly(place.folderListing, fileName));
        Require(HoldsExactly(target, entry.data));
        Require(::unlink(target.c_str()) == 0);
    } else {
        Require(HoldsOnly(place.folderListing, {}));
    }
    Require(HoldsOnly(place.parentListing, "out"));
    return 0;
}
