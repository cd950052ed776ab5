#include <fcntl.h>
#include <fnmatch.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/AtomicFile.h"
#include "core/FileReading.h"
#include "core/FileSystem.h"
#include "core/PackageIo.h"
#include "core/SystemError.h"
#include "core/Translation.h"
#include "fuzz/FuzzFiles.h"
#include "fuzz/FuzzSupport.h"
#include "pictures/Image.h"
#include "pictures/ImageFileCodec.h"

// The path-based functions on a private folder, one job an input. Input: a job byte, an
// errno byte, a two-byte length and that many bytes (a package file, or a file's bytes), then
// the job's own bytes. Every input: the system's text for the errno, with an installed
// translation that gives the source texts back, is the C library's text in the C locale.
// Jobs:
// - save: the package that the bytes load to is saved over what the job byte puts at the
//   name (nothing, a file, a link to a file, a dangling link, a folder, a file of two names,
//   a name inside a file); it then loads from there as it was saved, or the save fails with a
//   message and what stood there is as it was; no temporary file stays.
// - load: the bytes as a file load as they load from memory (the same package, or the same
//   status), and so do the directory alone (with and without the damage check), every entry
//   through the file's entry reader, the first bytes of every entry, and each entry kept in
//   part.
// - insert: files made from the job's bytes (some a folder, a link, a FIFO, a system file
//   longer than its size or missing) go in on one or two threads as they go in one after the
//   other, all or nothing.
// - extract: every entry goes out on one or two threads, over files that stand there already
//   or not, replaced or kept as asked, flushed or not; each file then holds the entry or is
//   as it was, as its status says; one goes out by its name.
// - write: WriteFileAtomically, with the options from the job's bytes, over what the job byte
//   puts at the name: the file holds the bytes after success and what it held after failure;
//   a PNG written to a file reads back as its pixels; a staged file goes in place or away;
//   files of stale temporary names go, others stay.
// - find: FileExists by the search rule over files named by the job's bytes equals a
//   listing read with fnmatch(3), and the identity functions agree on links.

namespace {

using skn::fuzz::Require;

// The private folder of the whole run, kept open: emptied after every job.
const skn::fuzz::ScratchFolder& Scratch() {
    static const skn::fuzz::ScratchFolder* const folder = [] {
        // The C library's texts are the C locale's whatever the environment.
        ::setenv("LC_ALL", "C", 1);
        static const skn::fuzz::ScratchFolder made("files");
        return &made;
    }();
    return *folder;
}

const skn::ImageFileCodec& Codec() {
    static const skn::ImageFileCodec codec;
    return codec;
}

std::string SourceText(const char*, const char* source) { return source; }

void CheckErrorText(int error) {
    static const locale_t c = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    const std::string expected = ::strerror_l(error, c);
    Require(skn::SystemErrorText(error) == expected);
    skn::SetTranslateFunction(SourceText);
    const std::string translated = skn::SystemErrorText(error);
    skn::SetTranslateFunction(nullptr);
    Require(translated == expected);
}

// The folder at path (opened for the call), emptied; nothing happens where there is none.
void Empty(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    skn::fuzz::EmptyFolder(fd);
    ::close(fd);
}

// The names in the folder; listed through a descriptor, as opendir costs several calls more.
std::set<std::string> Listing(const std::string& folder) {
    std::set<std::string> names;
    if (folder == Scratch().path()) {
        for (auto& entry : skn::fuzz::ListFolder(Scratch().fd()))
            names.insert(std::move(entry.first));
        return names;
    }
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    Require(fd >= 0);
    for (auto& entry : skn::fuzz::ListFolder(fd)) names.insert(std::move(entry.first));
    ::close(fd);
    return names;
}

void Write(const std::string& path, std::span<const std::uint8_t> bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    Require(fd >= 0);
    Require(::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()));
    ::close(fd);
}

std::optional<skn::ByteBuffer> Read(const std::string& path) {
    const skn::Result<skn::ByteBuffer> read = skn::ReadRegularFile(path);
    if (!read) return std::nullopt;
    return read.value();
}

// What stands at a name, told apart as far as a failed write must leave it.
struct Standing {
    enum class Kind { Nothing, File, Link, Folder, Other } kind = Kind::Nothing;
    skn::ByteBuffer bytes;
    std::string link;
    bool operator==(const Standing&) const = default;
};

Standing StandingAt(const std::string& path) {
    struct stat info {};
    Standing s;
    if (::lstat(path.c_str(), &info) != 0) return s;
    if (S_ISLNK(info.st_mode)) {
        s.kind = Standing::Kind::Link;
        char target[4096];
        const ssize_t n = ::readlink(path.c_str(), target, sizeof target);
        Require(n >= 0);
        s.link.assign(target, static_cast<std::size_t>(n));
    } else if (S_ISDIR(info.st_mode)) {
        s.kind = Standing::Kind::Folder;
    } else if (S_ISREG(info.st_mode)) {
        s.kind = Standing::Kind::File;
        s.bytes = *Read(path);
    } else {
        s.kind = Standing::Kind::Other;
    }
    return s;
}

enum class Setup { Nothing, File, LinkToFile, DanglingLink, Folder, TwoNames, InsideFile };

// Puts `setup` at folder/name; returns the path to write to. The earlier bytes are `old`.
std::string Prepare(const std::string& folder, const std::string& name, Setup setup,
                    std::span<const std::uint8_t> old) {
    const std::string path = folder + "/" + name;
    switch (setup) {
        case Setup::Nothing:
            break;
        case Setup::File:
            Write(path, old);
            break;
        case Setup::LinkToFile:
            Write(folder + "/linked", old);
            Require(::symlink("linked", path.c_str()) == 0);
            break;
        case Setup::DanglingLink:
            Require(::symlink("nowhere", path.c_str()) == 0);
            break;
        case Setup::Folder:
            Require(::mkdir(path.c_str(), 0700) == 0);
            break;
        case Setup::TwoNames:
            Write(path, old);
            Require(::link(path.c_str(), (folder + "/second").c_str()) == 0);
            break;
        case Setup::InsideFile:
            Write(path, old);
            return path + "/inside";
    }
    return path;
}

bool SameEntries(const skn::SkinPackage& a, const skn::SkinPackage& b) {
    if (a.id != b.id || a.entries.size() != b.entries.size()) return false;
    for (std::size_t i = 0; i < a.entries.size(); ++i) {
        const skn::SkinEntry& x = a.entries[i];
        const skn::SkinEntry& y = b.entries[i];
        if (x.name != y.name || x.size != y.size || x.damageCode != y.damageCode) return false;
        if (x.damaged() ? x.packedData != y.packedData : x.data != y.data) return false;
    }
    return true;
}

bool SameStatus(const skn::Status& a, const skn::Status& b) {
    return a.code() == b.code() && a.message() == b.message();
}

// No name in the folder is a writer's temporary one.
void NoTemporaries(const std::string& folder) {
    for (const std::string& name : Listing(folder)) Require(!skn::IsTemporaryName(name));
}

void Save(const std::string& folder, const skn::SkinPackage& loaded, std::uint8_t how,
          std::span<const std::uint8_t> old) {
    const auto setup = static_cast<Setup>(how % 7);
    const std::string path = Prepare(folder, "p.skn", setup, old);
    const Standing before = StandingAt(path);
    const Standing linked = StandingAt(folder + "/linked");
    skn::SkinPackage package = loaded;
    const skn::Status saved = skn::SavePackage(path, package);
    NoTemporaries(folder);
    if (setup == Setup::TwoNames || setup == Setup::Folder || setup == Setup::InsideFile) {
        Require(!saved.ok());
    }
    if (!saved.ok()) {
        Require(!saved.message().empty());
        Require(StandingAt(path) == before && StandingAt(folder + "/linked") == linked);
        return;
    }
    skn::SkinPackage back;
    Require(skn::LoadPackage(path, back).ok());
    Require(SameEntries(back, loaded));
    // A link is followed: it stays, and the file it names holds the package.
    if (setup == Setup::LinkToFile) Require(StandingAt(path).kind == Standing::Kind::Link);
}

void Load(const std::string& folder, std::span<const std::uint8_t> bytes,
          std::span<const std::uint8_t> job) {
    // Within the fuzzing's memory a package loads as it does within the product's budget.
    skn::SkinPackage fromMemory, fromFile;
    const std::string path = folder + "/p.skn";
    const skn::Status memory =
        skn::LoadPackageFromBytes(bytes, path, fromMemory, skn::fuzz::kMemoryBudget);
    if (memory.code() == skn::ErrorCode::OutOfMemory ||
        !skn::fuzz::PicturesWithinFuzzMemory(fromMemory)) {
        return;
    }
    Write(path, bytes);
    const skn::Status file = skn::LoadPackage(path, fromFile);
    Require(SameStatus(memory, file));
    const bool findDamage = !job.empty() && (job[0] & 1) != 0;
    skn::SkinPackage directory, directoryFromMemory;
    skn::PackageLayout layout, layoutFromMemory;
    const skn::Status listed = skn::LoadPackageDirectory(path, directory, findDamage, &layout);
    Require(SameStatus(listed, skn::LoadPackageDirectoryFromBytes(bytes, path, directoryFromMemory,
                                                                  findDamage, &layoutFromMemory)));
    if (!memory.ok()) return;
    Require(SameEntries(fromMemory, fromFile));
    // The file's layout as the file and its bytes in memory give it.
    Require(layout.directory.size() == layoutFromMemory.directory.size());
    for (std::size_t i = 0; i < layout.directory.size(); ++i) {
        const skn::DirectoryRecord& a = layout.directory[i];
        const skn::DirectoryRecord& b = layoutFromMemory.directory[i];
        Require(a.nameOffset == b.nameOffset && a.size == b.size && a.packedSize == b.packedSize &&
                a.dataOffset == b.dataOffset);
    }
    Require(listed.ok() && directory.entries.size() == fromFile.entries.size());
    for (std::size_t i = 0; i < directory.entries.size(); ++i) {
        Require(directory.entries[i].name == fromFile.entries[i].name);
        if (findDamage) Require(directory.entries[i].damageCode == fromFile.entries[i].damageCode);
    }

    skn::SkinPackage readerDirectory;
    skn::Result<std::unique_ptr<skn::EntryReader>> reader =
        skn::EntryReader::Open(path, readerDirectory);
    Require(reader.ok());
    for (std::size_t i = 0; i < fromFile.entries.size(); ++i) {
        const skn::SkinEntry& entry = fromFile.entries[i];
        const skn::Status used =
            reader.value()->Unpack(i, [&](std::int32_t code, std::span<const std::uint8_t> data,
                                          std::span<const std::uint8_t> packed) {
                Require(code == entry.damageCode);
                if (code == 0) {
                    Require(
                        std::equal(data.begin(), data.end(), entry.data.begin(), entry.data.end()));
                } else {
                    Require(std::equal(packed.begin(), packed.end(), entry.packedData.begin(),
                                       entry.packedData.end()));
                }
                return skn::Status{};
            });
        Require(used.ok());
    }
    Require(reader.value()
                ->Unpack(fromFile.entries.size(), [](auto, auto, auto) { return skn::Status{}; })
                .code() == skn::ErrorCode::NotFound);

    const std::size_t most = job.size() > 1 ? job[1] : 4;
    std::vector<std::size_t> all(directory.entries.size());
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
    const skn::Result<std::vector<skn::ByteBuffer>> starts =
        skn::UnpackEntryStarts(path, layout, all, most);
    Require(starts.ok() && starts.value().size() == all.size());
    for (std::size_t i = 0; i < all.size(); ++i) {
        const skn::SkinEntry& entry = fromFile.entries[i];
        const skn::ByteBuffer& start = starts.value()[i];
        Require(start.size() <= most);
        // A sound entry's start is its data's; a damaged one may give less, never else.
        if (!entry.damaged()) {
            Require(start.size() == std::min(most, entry.data.size()));
        }
        if (start.size() <= entry.data.size()) {
            Require(std::equal(start.begin(), start.end(), entry.data.begin()));
        }
        // Each opens the file anew: the first few tell as much as all.
        if (i >= 4) continue;
        skn::ByteBuffer kept;
        const skn::Result<skn::StreamCheck> part =
            skn::UnpackEntryFromFile(path, layout, i, most, kept);
        Require(part.ok() && part.value().code == entry.damageCode);
        if (!entry.damaged()) {
            Require(kept.size() <= most &&
                    std::equal(kept.begin(), kept.end(), entry.data.begin()));
        }
    }
}

// Names for made files: no separator, never "." or "..", never empty.
std::string FileNamed(std::span<const std::uint8_t> bytes) {
    std::string name(bytes.begin(), bytes.end());
    for (char& c : name) {
        if (c == '/' || c == '\0') c = '_';
    }
    if (name.empty() || name == "." || name == "..") name = "_" + name;
    if (name.size() > 200) name.resize(200);
    return name;
}

// The job's bytes as files: a kind byte, a length byte, a name and the file's bytes.
std::vector<std::string> MakeFiles(const std::string& folder, std::span<const std::uint8_t> job) {
    std::vector<std::string> paths;
    std::size_t at = 0;
    while (job.size() - at >= 3 && paths.size() < 6) {
        const std::uint8_t kind = job[at];
        const std::size_t nameLength = std::min<std::size_t>(job[at + 1] % 32, job.size() - at - 3);
        const std::string name = FileNamed(job.subspan(at + 2, nameLength));
        at += 2 + nameLength;
        const std::size_t length = std::min<std::size_t>(job[at], job.size() - at - 1);
        const std::span<const std::uint8_t> bytes = job.subspan(at + 1, length);
        at += 1 + length;
        const std::string path = folder + "/" + name;
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0) {
            switch (kind % 7) {
                case 0:
                case 1:
                    Write(path, bytes);
                    break;
                case 2:
                    Require(::mkdir(path.c_str(), 0700) == 0);
                    break;
                case 3:
                    Require(::symlink(paths.empty() ? "nowhere" : paths[0].c_str(), path.c_str()) ==
                            0);
                    break;
                case 4:
                    Require(::mkfifo(path.c_str(), 0600) == 0);
                    break;
                case 5:
                    // A file that holds more than its size says, as the system's files do.
                    Require(::symlink("/proc/self/stat", path.c_str()) == 0);
                    break;
                default:
                    break;  // missing
            }
        }
        paths.push_back(path);
    }
    return paths;
}

void Insert(const std::string& folder, const skn::SkinPackage& loaded,
            std::span<const std::uint8_t> job) {
    const std::vector<std::string> paths = MakeFiles(folder, job);
    skn::SkinPackage together = loaded;
    std::vector<skn::Status> each;
    const skn::Status all = skn::InsertFiles(paths, together, &each);
    Require(each.size() == paths.size());
    skn::SkinPackage oneByOne = loaded;
    std::optional<skn::Status> first;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const skn::Status one = skn::InsertFile(paths[i], oneByOne);
        Require(SameStatus(one, each[i]));
        if (!one.ok() && !first) first = one;
    }
    if (first) {
        Require(SameStatus(all, *first) && SameEntries(together, loaded));
        return;
    }
    Require(all.ok() && SameEntries(together, oneByOne));
    for (std::size_t i = 0; i < paths.size(); ++i) {
        // An inserted file's entry is its bytes and two zero bytes.
        skn::ByteBuffer expected = *Read(paths[i]);
        expected.push_back(0);
        expected.push_back(0);
        Require(together.entries[loaded.entries.size() + i].data == expected);
    }
}

void Extract(const std::string& folder, const skn::SkinPackage& package,
             std::span<const std::uint8_t> job) {
    const std::string out = folder + "/out";
    Require(::mkdir(out.c_str(), 0700) == 0);
    skn::ExtractOptions options;
    options.replace = job.empty() || (job[0] & 1) != 0;
    options.sync = !job.empty() && (job[0] & 2) != 0;
    std::vector<skn::ExtractTarget> targets;
    std::vector<Standing> before;
    for (std::size_t i = 0; i < package.entries.size() && i < 6; ++i) {
        const std::string name = skn::ExtractFileName(package.entries[i].name);
        const std::uint8_t how = i + 1 < job.size() ? job[i + 1] : 0;
        const bool safe = skn::CheckExtractName(package.entries[i].name).ok();
        if (safe && name.size() <= 200 &&
            StandingAt(out + "/" + name).kind == Standing::Kind::Nothing) {
            // Something there already: a file, a link or a folder.
            const std::string path = out + "/" + name;
            if (how % 4 == 1) Write(path, job.subspan(0, std::min<std::size_t>(job.size(), 3)));
            if (how % 4 == 2) Require(::symlink("elsewhere", path.c_str()) == 0);
            if (how % 4 == 3) Require(::mkdir(path.c_str(), 0700) == 0);
        }
        targets.push_back({out + "/" + name, i});
    }
    for (const skn::ExtractTarget& t : targets) before.push_back(StandingAt(t.path));
    const std::vector<skn::Status> results = skn::ExtractEntries(targets, package, options);
    Require(results.size() == targets.size());
    NoTemporaries(out);
    // Targets of one path are written in order: only the last one's standing counts.
    for (std::size_t k = 0; k < targets.size(); ++k) {
        const skn::SkinEntry& entry = package.entries[targets[k].index];
        const skn::Status& result = results[k];
        bool last = true, alone = true;
        for (std::size_t j = 0; j < targets.size(); ++j) {
            if (j == k || targets[j].path != targets[k].path) continue;
            alone = false;
            last = last && j < k;
        }
        if (!skn::CheckExtractName(entry.name).ok()) {
            Require(result.code() == skn::ErrorCode::NameRefused);
            continue;
        }
        if (entry.damaged()) {
            Require(result.code() == skn::ErrorCode::Damaged);
            continue;
        }
        if (!result.ok()) {
            Require(!result.message().empty());
            if (!options.replace && before[k].kind != Standing::Kind::Nothing) {
                Require(result.code() == skn::ErrorCode::Exists);
            }
            if (alone) Require(StandingAt(targets[k].path) == before[k]);
            continue;
        }
        if (last) {
            const Standing now = StandingAt(targets[k].path);
            Require(now.kind == Standing::Kind::File && now.bytes == entry.data);
        }
    }

    // By name: the first entry of the name; a name that no entry has, or a path that does not
    // end in the entry's name, is refused, and so is an entry that is not there.
    const skn::Status none = skn::ExtractEntry(out + "/none", "\x01none", package, options);
    Require(std::any_of(package.entries.begin(), package.entries.end(),
                        [](const skn::SkinEntry& e) { return e.name == "\x01none"; }) ||
            none.code() == skn::ErrorCode::NotFound);
    Require(skn::ExtractEntryAt(out + "/x", package.entries.size(), package).code() ==
            skn::ErrorCode::NotFound);
    if (package.entries.empty()) return;
    const skn::SkinEntry& first = package.entries[0];
    const std::string firstName = skn::ExtractFileName(first.name);
    if (!skn::CheckExtractName(first.name).ok() || first.damaged()) return;
    Require(skn::ExtractEntryAt(out + "/" + firstName + "x", 0, package).code() ==
            skn::ErrorCode::NameRefused);
    Empty(out);
    const skn::Status named = skn::ExtractEntry(out + "/" + firstName, first.name, package);
    if (named.ok()) Require(*Read(out + "/" + firstName) == first.data);
}

void WriteJob(const std::string& folder, std::span<const std::uint8_t> bytes, std::uint8_t how,
              std::span<const std::uint8_t> job) {
    const std::uint8_t flags = job.empty() ? 0 : job[0];
    skn::AtomicWriteOptions options;
    options.followLink = (flags & 1) != 0;
    options.keepPermissions = (flags & 2) != 0;
    options.sync = false;
    options.guardTarget = (flags & 4) != 0;
    options.replace = (flags & 8) == 0;
    options.allowUnnamed = (flags & 16) == 0;
    options.inPlace = (flags & 32) != 0;
    const auto setup = static_cast<Setup>(how % 7);
    const std::span<const std::uint8_t> old = job.subspan(std::min<std::size_t>(job.size(), 1));
    const std::string path = Prepare(folder, "f", setup, old);
    const Standing before = StandingAt(path);
    const Standing linked = StandingAt(folder + "/linked");
    const skn::Status written = skn::WriteFileAtomically(path, bytes, options);
    NoTemporaries(folder);
    if (!written.ok()) {
        Require(!written.message().empty());
        Require(StandingAt(path) == before && StandingAt(folder + "/linked") == linked);
        if (!options.replace && before.kind != Standing::Kind::Nothing) {
            Require(written.code() == skn::ErrorCode::Exists);
        }
    } else {
        Require(options.replace || before.kind == Standing::Kind::Nothing ||
                (setup == Setup::DanglingLink && options.followLink));
        const bool throughLink = options.followLink && (setup == Setup::LinkToFile);
        const Standing now = StandingAt(throughLink ? folder + "/linked" : path);
        Require(now.kind == Standing::Kind::File &&
                std::equal(now.bytes.begin(), now.bytes.end(), bytes.begin(), bytes.end()));
        if (throughLink) Require(StandingAt(path).kind == Standing::Kind::Link);
    }

    // A PNG file of the bytes as pixels: written whole, it reads back as them.
    if (bytes.size() >= 5) {
        const int width = 1 + bytes[0] % 8;
        const int height =
            static_cast<int>((bytes.size() - 1) / 4 / static_cast<std::size_t>(width));
        if (height > 0) {
            skn::Image image(width, height);
            for (std::size_t i = 0; i < image.pixels().size(); ++i) {
                const std::uint8_t* p = bytes.data() + 1 + 4 * i;
                image.pixels()[i] = {p[0], p[1], p[2], p[3]};
            }
            const std::string png = folder + "/picture.png";
            const skn::Status drawn = Codec().WritePng(png, image, true, options);
            NoTemporaries(folder);
            Require(drawn.ok());
            const skn::Result<skn::Image> back = Codec().ReadImageFile(png);
            Require(back.ok() && back.value() == image);
        }
    }

    // A staged file: in place, or gone.
    const std::string staged = folder + "/staged";
    skn::Result<skn::StagedFile> stage = skn::StageFile(staged, bytes, options);
    Require(stage.ok());
    if ((flags & 64) != 0) {
        Require(skn::PublishStaged(stage.value()).ok());
        Require(*Read(staged) == skn::ByteBuffer(bytes.begin(), bytes.end()));
    } else {
        skn::DiscardStaged(stage.value());
        Require(StandingAt(staged).kind == Standing::Kind::Nothing);
    }
    NoTemporaries(folder);

    // Stale temporaries: only such names go, and as many as are counted.
    const std::string stale = folder + "/stale";
    Require(::mkdir(stale.c_str(), 0700) == 0);
    const std::vector<std::string> made = MakeFiles(stale, job);
    const std::set<std::string> listed = Listing(stale);
    const std::size_t removed = skn::RemoveStaleTemporaries(stale);
    const std::set<std::string> left = Listing(stale);
    Require(listed.size() - left.size() == removed);
    for (const std::string& name : listed) {
        if (!left.count(name)) Require(skn::IsTemporaryName(name));
    }
    (void)made;
}

void Find(const std::string& folder, std::span<const std::uint8_t> job) {
    const std::vector<std::string> paths = MakeFiles(folder, job);
    // The pattern: the job's last bytes after a 0xFF, or the first file's name.
    std::string pattern;
    const auto mark = std::find(job.rbegin(), job.rend(), 0xFF);
    if (mark != job.rend()) pattern = FileNamed(job.subspan(job.rend() - mark));
    if (pattern.empty() || pattern == "_")
        pattern = paths.empty() ? "*" : paths[0].substr(folder.size() + 1);
    const bool found = skn::FileExists(folder + "/" + pattern, skn::ExistsRule::SearchPattern);
    // The Windows search knows only '*' and '?'; fnmatch's '[' and '\\' become plain.
    std::string escaped;
    for (const char c : pattern) {
        if (c == '[' || c == '\\' || c == ']') escaped += '\\';
        escaped += c;
    }
    bool expected = false;
    for (const std::string& name : Listing(folder)) {
        if (name[0] == '.') continue;
        if (::fnmatch(escaped.c_str(), name.c_str(), 0) != 0) continue;
        struct stat info {};
        if (::stat((folder + "/" + name).c_str(), &info) == 0 && S_ISREG(info.st_mode))
            expected = true;
    }
    // A name without wildcards is the file itself, hidden or not only by its first character.
    Require(found == expected);
    Require(skn::FileExists(folder + "/" + pattern, skn::ExistsRule::Literal) ==
            (StandingAt(folder + "/" + pattern).kind == Standing::Kind::File ||
             (StandingAt(folder + "/" + pattern).kind == Standing::Kind::Link && [&] {
                 struct stat info {};
                 return ::stat((folder + "/" + pattern).c_str(), &info) == 0 &&
                        S_ISREG(info.st_mode);
             }())));
    // Each file with itself and with the next (a link to the first, the first itself...). What
    // the system says of each file is asked once: the pairs share their files.
    struct Identity {
        bool followed = false, own = false;
        struct stat target {
        }, link{};
    };
    std::vector<Identity> ids(paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i) {
        ids[i].followed = ::stat(paths[i].c_str(), &ids[i].target) == 0;
        ids[i].own = ::lstat(paths[i].c_str(), &ids[i].link) == 0;
    }
    const auto same = [](const struct stat& x, const struct stat& y) {
        return x.st_dev == y.st_dev && x.st_ino == y.st_ino;
    };
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const std::size_t pairs[] = {i, (i + 1) % paths.size(), 0};
        for (std::size_t k = 0; k < 3; ++k) {
            // A pair met already gives the same answers.
            const std::size_t j = pairs[k];
            if (std::find(pairs, pairs + k, j) != pairs + k) continue;
            const Identity& x = ids[i];
            const Identity& y = ids[j];
            const bool one = x.followed && y.followed && same(x.target, y.target);
            Require(skn::IsSameFile(paths[i], paths[j]) == one);
            Require(skn::RefuseOwnInput(paths[i], paths[j]).ok() ==
                    !(one || (x.own && y.followed && same(x.link, y.target))));
        }
        // Every file is made in the folder (a link may lead anywhere).
        if (!ids[i].own || !S_ISLNK(ids[i].link.st_mode)) {
            Require(skn::LiesInFolder(paths[i], folder));
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& folder = Scratch().path();
    if (size < 4) return 0;
    CheckErrorText(data[1]);
    const std::size_t length = std::min<std::size_t>(data[2] | (data[3] << 8), size - 4);
    const std::span<const std::uint8_t> bytes(data + 4, length);
    const std::span<const std::uint8_t> job(data + 4 + length, size - 4 - length);
    const std::uint8_t what = data[0] % 6;
    const std::uint8_t how = data[0] / 6;
    // Two threads for half the inputs where the work is shared out (inserting, extracting),
    // whose results must be those of one; one elsewhere, where a thread would only cost.
    skn::SetWorkerCount((what == 2 || what == 3) && how % 2 == 1 ? 2 : 1);
    if (what == 1) {
        Load(folder, bytes, job);
    } else if (what == 4) {
        WriteJob(folder, bytes, how, job);
    } else if (what == 5) {
        Find(folder, job);
    } else {
        skn::SkinPackage package;
        if (!skn::LoadPackageFromBytes(bytes, "fuzz.skn", package, skn::fuzz::kMemoryBudget).ok() ||
            !skn::fuzz::PicturesWithinFuzzMemory(package)) {
            return 0;
        }
        if (what == 0) Save(folder, package, how, job);
        if (what == 2) Insert(folder, package, job);
        if (what == 3) Extract(folder, package, job);
    }
    skn::fuzz::EmptyFolder(Scratch().fd());
    return 0;
}
