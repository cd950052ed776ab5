#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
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

// The folder sits alone inside a private parent, so a write that escapes it shows.
struct Folders {
    std::string parent;
    std::string folder;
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
        // Both are empty at every input's end, so the run leaves nothing behind.
        std::atexit([] {
            ::rmdir(Place().folder.c_str());
            ::rmdir(Place().parent.c_str());
        });
        return new Folders{pattern, folder};
    }();
    return *place;
}

// The names in a folder, "." and ".." left out.
std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    Require(dir != nullptr);
    while (const dirent* item = ::readdir(dir)) {
        const std::string name = item->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
    return names;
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

    skn::SkinPackage package;
    skn::ResetPackage(package);
    skn::SkinEntry entry;
    entry.name = name;
    entry.data.assign(data + 2 + nameLength, data + size);
    entry.size = static_cast<std::int32_t>(entry.data.size());
    package.entries.push_back(entry);
    package.directory.push_back({0, entry.size, 0, 0});
    package.entryCount = 1;

    const Folders& place = Place();
    const std::string target = place.folder + "/" + fileName;
    const skn::Status result = skn::ExtractEntryAt(target, 0, package);
    // A name of more bytes than the file system takes fails to write, which it must say.
    Require(result.ok() == allowed.ok() || (allowed.ok() && fileName.size() > 255));
    Require(result.ok() || !result.message().empty());
    const std::vector<std::string> inside = Names(place.folder);
    if (result.ok()) {
        Require(inside.size() == 1 && inside[0] == fileName);
        std::ifstream in(target, std::ios::binary);
        const skn::ByteBuffer written((std::istreambuf_iterator<char>(in)),
                                      std::istreambuf_iterator<char>());
        Require(written == entry.data);
        Require(::unlink(target.c_str()) == 0);
    } else {
        Require(inside.empty());
    }
    const std::vector<std::string> beside = Names(place.parent);
    Require(beside.size() == 1 && beside[0] == "out");
    return 0;
}
