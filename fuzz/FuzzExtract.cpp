#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/CodePage.h"
#include "core/PackageIo.h"

namespace fs = std::filesystem;

namespace {

void Require(bool condition) {
    if (!condition) __builtin_trap();
}

// The chosen folder sits alone inside a private parent, so any write that escapes it shows.
const fs::path& Parent() {
    static const fs::path parent = [] {
        std::string pattern = (fs::temp_directory_path() / "skn-fuzz-extract-XXXXXX").string();
        Require(::mkdtemp(pattern.data()) != nullptr);
        fs::create_directory(fs::path(pattern) / "out");
        return fs::path(pattern);
    }();
    return parent;
}

}  // namespace

// Input: one length byte, that many name bytes, then the entry's data.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t nameLength = std::min<std::size_t>(data[0], size - 1);
    const std::string name(reinterpret_cast<const char*>(data + 1), nameLength);

    skn::SkinPackage package;
    skn::ResetPackage(package);
    skn::SkinEntry entry;
    entry.name = name;
    entry.data.assign(data + 1 + nameLength, data + size);
    entry.size = static_cast<std::int32_t>(entry.data.size());
    package.entries.push_back(entry);
    package.directory.push_back({0, entry.size, 0, 0});
    package.entryCount = 1;

    const fs::path folder = Parent() / "out";
    // The editor names the file after the entry as the list shows it.
    const std::string shown = skn::ToCharacterView(name);
    const bool allowed = skn::CheckExtractName(name).ok();
    const skn::Status result = skn::ExtractEntry(folder.string() + "/" + shown, name, package);
    Require(result.ok() == allowed || !result.message().empty());
    if (!allowed) Require(!result.ok() && !result.message().empty());

    std::size_t outside = 0;
    for (const auto& item : fs::directory_iterator(Parent())) {
        if (item.path().filename() != "out") ++outside;
    }
    Require(outside == 0);
    std::size_t inside = 0;
    for (const auto& item : fs::directory_iterator(folder)) {
        Require(item.is_regular_file());
        Require(allowed && result.ok() && item.path().filename().string() == shown);
        ++inside;
    }
    Require(inside <= 1);
    fs::remove_all(folder);
    fs::create_directory(folder);
    return 0;
}
