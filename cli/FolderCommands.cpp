/*
 * Unpacks packages into folders and packs folders into packages, once or again whenever the folder
 * changes. Packing first asks Refuse whether the target is allowed, then Build packs, saves and
 * prints. Watching asks Refuse once, before its first build, because later builds replace the
 * package it wrote itself. It finds changes by comparing snapshots of the folder, and a signal
 * handler ends it through a shared atomic flag. The command entries supply the Qt codec and
 * translate the options.
 */
#include "cli/FolderCommands.h"

#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <map>
#include <thread>
#include <tuple>

#include "cli/CommandHelpers.h"
#include "cli/ImageTool.h"
#include "core/CodePage.h"
#include "core/PackageIo.h"
#include "core/Paths.h"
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

// A package written into the folder would be packed into itself on the next build.
bool InsideFolder(const std::string& folder, const std::string& package) {
    // The weakly canonical form resolves links and accepts a path whose end does not exist yet.
    // absolute gives a bare file name a parent, the current folder. Only the direct parent is
    // compared, so a package in a subfolder passes.
    std::error_code error;
    const fs::path dir = fs::weakly_canonical(folder, error);
    const fs::path parent = fs::weakly_canonical(fs::absolute(package, error).parent_path(), error);
    return !error && dir == parent;
}

// Builds and writes; the status of the first failure. On success prints the entries'
// names (verbose) and the summary line (unless quiet).
Status Build(const std::string& folder, const std::string& package, const FolderOptions& options,
             const ImageFileCodec& codec, std::ostream& out) {
    // The package this build replaces lends the streams of the entries that did not change.
    Result<PackedFolder> packed = PackFolder(folder, codec, package);
    if (!packed) return packed.status();
    // Callers report a failure under the folder's name, so one without a subject is first tied to
    // the package's path.
    if (Status saved = SavePackage(package, packed.value().package); !saved) {
        return saved.subject().empty() ? saved.Within(package) : saved;
    }
    // Names are printed after saving, so a failed save lists nothing.
    if (options.verbose) {
        for (const SkinEntry& entry : packed.value().package.entries) {
            out << EscapedForLine(ToCharacterView(entry.name)) << "\n";
        }
    }
    if (!options.quiet) out << SummaryLine(package, packed.value().summary) << "\n";
    // A watching process keeps running, so without the flush its lines could stay in the buffer
    // long after the build.
    out.flush();
    return {};
}

// Names, sizes, times and inodes of the folder's files: what tells that something changed.
using Snapshot = std::map<std::string, std::tuple<std::uint64_t, std::int64_t, std::uint64_t>>;

// Looks at the folder's direct contents only. The map is sorted by name, so two snapshots compare
// equal whatever order the system lists the files in. A folder that cannot be opened gives an
// empty snapshot.
Snapshot TakeSnapshot(const std::string& folder) {
    Snapshot snapshot;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        struct stat info {};
        // A file can vanish between the listing and this call; it is left out and the watch goes
        // on.
        if (::stat(it->path().c_str(), &info) != 0) continue;
        const std::int64_t nanoseconds =
            static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
        // The inode reveals a file replaced by another of the same size and time.
        snapshot[it->path().filename().string()] = {static_cast<std::uint64_t>(info.st_size),
                                                    nanoseconds,
                                                    static_cast<std::uint64_t>(info.st_ino)};
    }
    return snapshot;
}

// A signal handler receives only the signal number, so the flag it sets has to be global. The
// handler does no more than this store, since little else is allowed inside one.
std::atomic<bool> gInterrupted{false};

extern "C" void OnInterrupt(int) { gInterrupted.store(true); }

bool Refuse(const std::string& folder, const std::string& package, bool force, std::ostream& err) {
    // Tested before `force` is considered, so --force cannot override this refusal.
    if (InsideFolder(folder, package)) {
        ReportFailure(err, package,
                      {ErrorCode::NameRefused,
                       "the package may not lie in the folder it is "
                       "packed from, or it would become an entry"});
        return true;
    }
    std::error_code error;
    // symlink_status does not follow links, so a link whose target is gone still counts as
    // something in the way.
    if (!force && fs::exists(fs::symlink_status(package, error))) {
        ReportFailure(err, package, {ErrorCode::Exists, "is there already; --force replaces it"});
        return true;
    }
    return false;
}

}  // namespace

int UnpackToFolder(const std::string& package, const std::string& folder,
                   const FolderOptions& options, const ImageFileCodec& codec, std::ostream& out,
                   std::ostream& err) {
    SkinPackage loaded;
    if (const Status status = LoadPackage(package, loaded); !status) {
        ReportFailure(err, package, status);
        return kExitFailure;
    }
    // The package is fully loaded by now, so an unreadable one fails before the folder is touched.
    const Result<std::vector<std::string>> written =
        UnpackPackage(loaded, folder, codec, options.force);
    if (!written) {
        ReportFailure(err, folder, written.status());
        return kExitFailure;
    }
    if (options.verbose) {
        // Avoids a doubled slash: both "skin" and "skin/" list files as "skin/FILE".
        const std::string prefix = folder.ends_with('/') ? folder : folder + "/";
        for (const std::string& file : written.value()) {
            out << EscapedForLine(prefix + file) << "\n";
        }
    }
    if (!options.quiet) {
        const std::size_t n = loaded.entries.size();
        out << "unpacked " << n << (n == 1 ? " entry" : " entries") << " into " << folder << "\n";
    }
    return kExitSuccess;
}

int PackFolderTo(const std::string& folder, const std::string& package,
                 const FolderOptions& options, const ImageFileCodec& codec, std::ostream& out,
                 std::ostream& err) {
    // Comes before Build, so a refused target costs no packing and is not written to.
    if (Refuse(folder, package, options.force, err)) return kExitFailure;
    if (const Status built = Build(folder, package, options, codec, out); !built) {
        ReportFailure(err, folder, built);
        return kExitFailure;
    }
    return kExitSuccess;
}

int WatchFolder(const std::string& folder, const std::string& package, const FolderOptions& options,
                const ImageFileCodec& codec, const WatchOptions& watch, std::ostream& out,
                std::ostream& err) {
    if (Refuse(folder, package, options.force, err)) return kExitFailure;
    // Without a stop flag this stays false and the watch does not end by itself.
    const auto stopped = [&] { return watch.stop && watch.stop->load(); };
    const auto build = [&] {
        if (const Status failure = Build(folder, package, options, codec, out); !failure) {
            err << kProgramName << ": "
                << (failure.subject().empty() ? failure.Within(folder) : failure).message()
                << " (kept the last good package)" << std::endl;
        }
    };
    // Taken before building, so a file saved during the build differs from this snapshot and leads
    // to another build.
    Snapshot built = TakeSnapshot(folder);
    build();
    Snapshot seen = built;
    auto lastChange = std::chrono::steady_clock::now();
    // The flag is read once a round, so stopping waits for the current sleep and any build in
    // progress. The first build runs even if the flag is already set.
    while (!stopped()) {
        std::this_thread::sleep_for(watch.poll);
        Snapshot now = TakeSnapshot(folder);
        // Each further change restarts the settling time. With the defaults, saves at 0 and 300 ms
        // lead to one build, about 400 ms after the second is noticed.
        if (now != seen) {
            seen = std::move(now);
            lastChange = std::chrono::steady_clock::now();
            continue;
        }
        // Comparing with `built` also skips a change that was undone, such as a temporary file
        // that came and went.
        if (seen != built && std::chrono::steady_clock::now() - lastChange >= watch.settle) {
            // Recorded before the outcome is known, so a failed build is not repeated until the
            // folder changes again.
            built = seen;
            build();
        }
    }
    return kExitSuccess;
}

namespace {

// The folder commands' options from the command line.
FolderOptions FolderOptionsOf(const Options& options) {
    return {
        .force = options.Has("--force"), .quiet = options.quiet(), .verbose = options.verbose()};
}

}  // namespace

Command UnpackCommand() {
    return ImageCommand("unpack", [](const Options& options, std::ostream& out, std::ostream& err) {
        const QtImageFileCodec codec;
        return UnpackToFolder(options.operands[0], options.operands[1], FolderOptionsOf(options),
                              codec, out, err);
    });
}

Command PackCommand() {
    return ImageCommand("pack", [](const Options& options, std::ostream& out, std::ostream& err) {
        const QtImageFileCodec codec;
        const FolderOptions folder = FolderOptionsOf(options);
        if (!options.Has("--watch")) {
            return PackFolderTo(options.operands[0], options.operands[1], folder, codec, out, err);
        }
        // Cleared before the handlers are installed: a later clear could lose a signal that had
        // just arrived.
        gInterrupted.store(false);
        const auto previousInt = std::signal(SIGINT, OnInterrupt);
        const auto previousTerm = std::signal(SIGTERM, OnInterrupt);
        WatchOptions watch;
        watch.stop = &gInterrupted;
        const int status =
            WatchFolder(options.operands[0], options.operands[1], folder, codec, watch, out, err);
        // Puts the earlier handlers back, so that after the watch the signals act as they did
        // before.
        std::signal(SIGINT, previousInt);
        std::signal(SIGTERM, previousTerm);
        return status;
    });
}

}  // namespace skn::cli
