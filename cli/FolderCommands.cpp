#include "cli/FolderCommands.h"

#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <map>
#include <optional>
#include <thread>
#include <tuple>

#include "cli/CommandHelpers.h"
#include "cli/ImageCommands.h"
#include "cli/TerminalProgress.h"
#include "core/AtomicFile.h"
#include "core/CodePage.h"
#include "core/FileReading.h"
#include "core/FileSystem.h"
#include "core/PackageIo.h"
#include "core/Paths.h"
#include "core/Utf8.h"
#include "document/Document.h"
#include "document/PackageFolder.h"
#include "imaging/QtImageFileCodec.h"

namespace skn::cli {

namespace {

namespace fs = std::filesystem;

std::string SummaryLine(const std::string& package, const PackSummary& summary) {
    return package + ": " + std::to_string(summary.kept) + " kept, " +
           std::to_string(summary.changed) + " changed, " + std::to_string(summary.added) +
           " added, " + std::to_string(summary.removed) + " removed";
}

// A file name of a folder from elsewhere as a line can show it: bytes that are no UTF-8 as
// "\xHH", then escaped as EscapedForLine does, so that no name can steer the terminal.
std::string ShownPath(const std::string& path) {
    static const char kHex[] = "0123456789abcdef";
    std::string shown;
    std::size_t run = 0;  // where the well-formed text not yet shown starts
    for (std::size_t at = 0; at < path.size();) {
        const std::size_t length = DecodeUtf8(path, at).length;
        if (length > 0) {
            at += length;
            continue;
        }
        shown += EscapedForLine(std::string_view(path).substr(run, at - run));
        const auto b = static_cast<unsigned char>(path[at]);
        shown += {'\\', 'x', kHex[b >> 4], kHex[b & 0xF]};
        run = ++at;
    }
    return shown + EscapedForLine(std::string_view(path).substr(run));
}

// Says which files the build passed over and why.
void ReportPassedOver(std::ostream& err, const std::vector<Status>& passedOver) {
    for (const Status& file : passedOver) {
        err << kProgramName << ": " << ShownPath(file.subject())
            << ": warning: " << EscapedForLine(file.cause()) << "; not packed\n";
    }
}

// "HH:MM:SS " in local time, before each line of a watch.
std::string TimeStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    char text[16] = "";
    if (::localtime_r(&now, &local)) std::strftime(text, sizeof text, "%H:%M:%S ", &local);
    return text;
}

// " (changed a; added b, c; removed d)": which files the counts are, at most five of each.
std::string ChangeList(const PackedFolder& packed) {
    std::string list;
    const auto part = [&](const char* word, const std::vector<std::string>& files) {
        if (files.empty()) return;
        list += list.empty() ? " (" : "; ";
        list += word;
        constexpr std::size_t kShown = 5;
        for (std::size_t i = 0; i < files.size() && i < kShown; ++i) {
            list += (i == 0 ? " " : ", ") + ShownPath(files[i]);
        }
        if (files.size() > kShown)
            list += " and " + std::to_string(files.size() - kShown) + " more";
    };
    part("changed", packed.changedFiles);
    part("added", packed.addedFiles);
    part("removed", packed.removedFiles);
    return list.empty() ? list : list + ")";
}

// Builds and writes; the status of the first failure. On success writes the manifest again
// when files were added (so that later builds keep their place; a failure to is a warning,
// the package being good), prints the entries' names (verbose) and the summary line (unless
// quiet), which in a watch begins with the time and ends with the files that changed.
Status Build(const std::string& folder, const std::string& package, const FolderOptions& options,
             const ImageFileCodec& codec, std::ostream& out, std::ostream& err,
             bool watching = false) {
    // The package this build replaces lends the streams of the entries that did not change.
    TerminalProgress progress(err, options.quiet, "pack", "files");
    GiveLargeBuffersBack();
    // Written as the files are built, by the rules of the document's Save, so that a link, the
    // file's mode and its other names meet the same rules whichever command writes the package,
    // and memory follows the few files in hand.
    Result<PackedFolder> packed =
        PackFolderTo(folder, codec, package, package,
                     [&](std::size_t done, std::size_t total) { progress.Advance(done, total); });
    progress.Clear();
    if (!packed) {
        const Status& failed = packed.status();
        return failed.subject().empty() ? failed.Within(package) : failed;
    }
    ReportPassedOver(err, packed.value().passedOver);
    if (packed.value().manifest) {
        const std::string text = WriteManifest(*packed.value().manifest);
        const std::string path =
            (folder.ends_with('/') ? folder : folder + "/") + kManifestFileName;
        AtomicWriteOptions write;
        write.followLink = false;
        write.keepPermissions = false;
        if (const Status saved = WriteFileAtomically(
                path, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, write);
            !saved) {
            err << kProgramName << ": " << ShownPath(path)
                << ": warning: the added files are not recorded: " << EscapedForLine(saved.cause())
                << "\n";
        }
    }
    if (options.verbose) {
        for (const SkinEntry& entry : packed.value().package.entries) {
            out << EscapedForLine(ToCharacterView(entry.name)) << "\n";
        }
    }
    if (!options.quiet) {
        out << (watching ? TimeStamp() : "") << SummaryLine(package, packed.value().summary)
            << (watching ? ChangeList(packed.value()) : "") << "\n";
    }
    out.flush();
    return {};
}

// Names, sizes, times and inodes of the folder's files: what tells that something changed.
using Snapshot = std::map<std::string, std::tuple<std::uint64_t, std::int64_t, std::uint64_t>>;

Snapshot TakeSnapshot(const std::string& folder) {
    Snapshot snapshot;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        struct stat info {};
        // A link's own change counts; where it leads is no part of the folder.
        if (::lstat(it->path().c_str(), &info) != 0) continue;
        const std::int64_t nanoseconds =
            static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
        snapshot[it->path().filename().string()] = {static_cast<std::uint64_t>(info.st_size),
                                                    nanoseconds,
                                                    static_cast<std::uint64_t>(info.st_ino)};
    }
    return snapshot;
}

// What the kernel says about changes in one folder, through inotify.
class FolderEvents {
  public:
    explicit FolderEvents(const std::string& folder) : folder_(folder) {
        fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        Rewatch();
    }
    ~FolderEvents() {
        if (fd_ >= 0) ::close(fd_);
    }
    FolderEvents(const FolderEvents&) = delete;
    FolderEvents& operator=(const FolderEvents&) = delete;

    // True while the kernel watches the folder.
    bool watching() const { return watch_ >= 0; }

    // Watches the folder again after it went (or was never there); true when it does now.
    bool Rewatch() {
        if (fd_ < 0 || watch_ >= 0) return watching();
        watch_ = ::inotify_add_watch(fd_, folder_.c_str(),
                                     IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE |
                                         IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB | IN_DELETE_SELF |
                                         IN_MOVE_SELF | IN_ONLYDIR);
        return watching();
    }

    // Waits up to `timeout` for changes; true when there were any. A folder that went is a
    // change, after which the folder is no longer watched.
    bool Wait(std::chrono::milliseconds timeout) {
        pollfd ready{fd_, POLLIN, 0};
        if (::poll(&ready, 1, static_cast<int>(timeout.count())) <= 0) return false;
        bool changed = false;
        alignas(inotify_event) char buffer[16384];
        for (ssize_t n; (n = ::read(fd_, buffer, sizeof buffer)) > 0;) {
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                changed = true;
                if (event->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) {
                    if (watch_ >= 0) ::inotify_rm_watch(fd_, watch_);
                    watch_ = -1;
                }
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return changed;
    }

  private:
    std::string folder_;
    int fd_ = -1;
    int watch_ = -1;
};

// A signal handler receives only the signal number, so the flag it sets has to be global. The
// handler does no more than this store, since little else is allowed inside one.
std::atomic<bool> gInterrupted{false};

extern "C" void OnInterrupt(int) { gInterrupted.store(true); }

bool Refuse(const std::string& folder, const std::string& package, bool force, std::ostream& err) {
    // After links: a PACKAGE that leads into the folder would be packed into itself next time.
    if (LiesInFolder(package, folder)) {
        ReportFailure(err, package,
                      {ErrorCode::NameRefused,
                       "the package may not lie in the folder it is "
                       "packed from, or it would become an entry"});
        return true;
    }
    std::error_code error;
    if (!force && fs::exists(fs::symlink_status(package, error))) {
        ReportFailure(err, package, {ErrorCode::Exists, "is there already; --force replaces it"});
        return true;
    }
    return false;
}

}  // namespace

std::string GitAttributesText() {
    return "# Written by skntool unpack --git: git keeps every file's bytes as they are, so that\n"
           "# pack gives untouched entries back byte for byte. Texts that the package code page\n"
           "# holds are UTF-8 here; see skntool(1).\n"
           "* -text\n"
           "*.png binary\n";
}

ExitStatus UnpackToFolder(const std::string& package, const std::string& folder,
                          const FolderOptions& options, const ImageFileCodec& codec,
                          std::ostream& out, std::ostream& err) {
    // As extract refuses to write over the package it reads: here every file would be beside
    // it, and pack would take the package in as an entry.
    if (LiesInFolder(package, folder)) {
        ReportFailure(err, folder,
                      {ErrorCode::Exists,
                       "it holds the package " + package + "; unpack it into a folder of its own"});
        return kExitFailure;
    }
    // The directory alone: each entry is unpacked while its file is made and written, so
    // that memory follows the few entries in hand, not the package.
    SkinPackage loaded;
    Result<std::unique_ptr<EntryReader>> reader = EntryReader::Open(package, loaded);
    if (!reader) {
        ReportFailure(err, package, reader.status());
        return kExitFailure;
    }
    // Entry i of what is unpacked is entry chosen[i] of the package.
    std::vector<std::size_t> chosen;
    std::vector<SkinEntry> kept;
    for (std::size_t i = 0; i < loaded.entries.size(); ++i) {
        if (Excluded(options.exclude, loaded.entries[i])) continue;
        chosen.push_back(i);
        kept.push_back(std::move(loaded.entries[i]));
    }
    loaded.entries = std::move(kept);
    constexpr std::string_view kGitAttributes = ".gitattributes";
    if (options.git) {
        // The first entry of a name keeps it as its file; a picture's file ends in ".png".
        for (const SkinEntry& entry : loaded.entries) {
            std::string file = SafeFileName(entry.name);
            for (char& c : file) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (file == kGitAttributes) {
                ReportFailure(err, package,
                              {ErrorCode::Exists,
                               "the entry \".gitattributes\" takes the file "
                               "that --git writes; unpack it without --git"});
                return kExitFailure;
            }
        }
    }
    TerminalProgress progress(err, options.quiet, "unpack", "entries");
    const Result<UnpackedFolder> unpacked = UnpackPackage(
        loaded, folder, codec, options.force,
        [&](std::size_t done, std::size_t total) { progress.Advance(done, total); },
        [&](std::size_t i, const EntryReader::Use& use) {
            return reader.value()->Unpack(chosen[i], use);
        });
    progress.Clear();
    if (!unpacked) {
        ReportFailure(err, folder, unpacked.status());
        return kExitFailure;
    }
    const std::string prefix = folder.ends_with('/') ? folder : folder + "/";
    bool gitAttributesKept = false;
    if (options.git) {
        const std::string text = GitAttributesText();
        const std::string path = prefix + std::string(kGitAttributes);
        // A .gitattributes of the user's own (--force into a folder that has one) stays.
        std::error_code error;
        if (fs::exists(fs::symlink_status(path, error))) {
            const Result<ByteBuffer> old = ReadRegularFile(path);
            gitAttributesKept = !old || std::string(old.value().begin(), old.value().end()) != text;
        }
        AtomicWriteOptions write;
        write.followLink = false;
        if (gitAttributesKept) {
            err << kProgramName << ": " << EscapedForLine(path)
                << ": kept: it is not the one that --git writes\n";
        } else if (const Status saved = WriteFileAtomically(
                       path, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()},
                       write);
                   !saved) {
            ReportFailure(err, path, saved);
            return kExitFailure;
        }
    }
    if (options.verbose) {
        for (const std::string& file : unpacked.value().written) {
            out << EscapedForLine(prefix + file) << "\n";
        }
        if (options.git && !gitAttributesKept) {
            out << EscapedForLine(prefix + std::string(kGitAttributes)) << "\n";
        }
    }
    for (const std::string& file : unpacked.value().kept) {
        err << kProgramName << ": " << EscapedForLine(prefix + file)
            << ": kept: an earlier unpack listed it, but it changed since or unpack did not "
               "write it\n";
    }
    if (!options.quiet) {
        const std::size_t n = loaded.entries.size();
        out << "unpacked " << n << (n == 1 ? " entry" : " entries") << " into " << folder;
        if (const std::size_t kept = unpacked.value().kept.size(); kept > 0) {
            out << ", kept " << kept << (kept == 1 ? " earlier file" : " earlier files")
                << " that changed since";
        }
        out << "\n";
    }
    return kExitSuccess;
}

ExitStatus PackFolderTo(const std::string& folder, const std::string& package,
                        const FolderOptions& options, const ImageFileCodec& codec,
                        std::ostream& out, std::ostream& err) {
    if (Refuse(folder, package, options.force, err)) return kExitFailure;
    if (const Status built = Build(folder, package, options, codec, out, err); !built) {
        ReportFailure(err, folder, built);
        return kExitFailure;
    }
    return kExitSuccess;
}

ExitStatus WatchFolder(const std::string& folder, const std::string& package,
                       const FolderOptions& options, const ImageFileCodec& codec,
                       const WatchOptions& watch, std::ostream& out, std::ostream& err) {
    if (Refuse(folder, package, options.force, err)) return kExitFailure;
    const auto stopped = [&] { return watch.stop && watch.stop->load(); };
    const auto build = [&] {
        if (const Status failure = Build(folder, package, options, codec, out, err, true);
            !failure) {
            err << kProgramName << ": "
                << (failure.subject().empty() ? failure.Within(folder) : failure).message()
                << " (kept the last good package)" << std::endl;
        }
    };
    using Clock = std::chrono::steady_clock;
    using std::chrono::milliseconds;
    // How long a wait on the kernel lasts at most, so that `watch.stop` is seen; a signal
    // ends the wait at once.
    constexpr milliseconds kStopCheck{250};
    std::optional<FolderEvents> events;
    if (watch.kernelEvents) events.emplace(folder);
    Snapshot built = TakeSnapshot(folder);
    // A build that records added files rewrites the manifest: that is no change to build for.
    const auto buildAndNote = [&](Snapshot& snapshot) {
        build();
        const Snapshot after = TakeSnapshot(folder);
        if (const auto manifest = after.find(kManifestFileName); manifest != after.end()) {
            snapshot[kManifestFileName] = manifest->second;
        }
    };
    buildAndNote(built);
    Snapshot seen = built;
    auto lastChange = Clock::now();
    bool pending = false;  // a change told by the kernel that has not settled yet
    while (!stopped()) {
        if (events && !events->watching() && events->Rewatch()) {
            // Watched again after the folder came back: what changed meanwhile is looked at.
            pending = true;
            lastChange = Clock::now();
        }
        if (events && events->watching()) {
            const auto since = std::chrono::duration_cast<milliseconds>(Clock::now() - lastChange);
            const milliseconds wait =
                pending ? std::clamp(watch.settle - since, milliseconds(0), kStopCheck)
                        : kStopCheck;
            if (events->Wait(wait)) {
                pending = true;
                lastChange = Clock::now();
                continue;
            }
            if (!pending || Clock::now() - lastChange < watch.settle) continue;
            pending = false;
            // Events without a change of names, sizes or times (a file rewritten the same)
            // build nothing.
            if (Snapshot now = TakeSnapshot(folder); now != built) {
                built = std::move(now);
                buildAndNote(built);
                seen = built;
            }
            continue;
        }
        std::this_thread::sleep_for(watch.poll);
        Snapshot now = TakeSnapshot(folder);
        if (now != seen) {
            seen = std::move(now);
            lastChange = Clock::now();
            continue;
        }
        if (seen != built && Clock::now() - lastChange >= watch.settle) {
            built = seen;
            buildAndNote(built);
            seen = built;
        }
    }
    return kExitSuccess;
}

namespace {

// What the folder functions take, from the command line.
FolderOptions FolderOptionsOf(const UnpackOptions& options) {
    return {.force = options.force,
            .quiet = options.quiet,
            .verbose = options.verbose,
            .git = options.git,
            .exclude = options.exclude};
}

FolderOptions FolderOptionsOf(const PackOptions& options) {
    return {.force = options.force, .quiet = options.quiet, .verbose = options.verbose};
}

}  // namespace

Command UnpackCommand() {
    return UnpackRow([](const UnpackOptions& options, std::ostream& out, std::ostream& err) {
        const QtImageFileCodec codec;
        return UnpackToFolder(options.operands[0], options.operands[1], FolderOptionsOf(options),
                              codec, out, err);
    });
}

Command PackCommand() {
    return PackRow([](const PackOptions& options, std::ostream& out, std::ostream& err) {
        const QtImageFileCodec codec;
        const FolderOptions folder = FolderOptionsOf(options);
        if (!options.watch) {
            return PackFolderTo(options.operands[0], options.operands[1], folder, codec, out, err);
        }
        gInterrupted.store(false);
        const auto previousInt = std::signal(SIGINT, OnInterrupt);
        const auto previousTerm = std::signal(SIGTERM, OnInterrupt);
        WatchOptions watch;
        watch.stop = &gInterrupted;
        const ExitStatus status =
            WatchFolder(options.operands[0], options.operands[1], folder, codec, watch, out, err);
        std::signal(SIGINT, previousInt);
        std::signal(SIGTERM, previousTerm);
        return status;
    });
}

}  // namespace skn::cli
