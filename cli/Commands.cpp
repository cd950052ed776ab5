#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "cli/Cli.h"
#include "cli/CommandHelpers.h"
#include "core/CodePage.h"
#include "core/Package.h"
#include "core/PackageIo.h"

namespace skn::cli {

namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

constexpr std::size_t kMaxIdBytes = 253;

bool Load(const std::string& path, SkinPackage& package, std::ostream& err) {
    const Status status = LoadPackage(path, package);
    if (!status) ReportFailure(err, path, status);
    return status.ok();
}

bool Save(const std::string& path, SkinPackage& package, std::ostream& err) {
    const Status status = SavePackage(path, package);
    if (!status) ReportFailure(err, path, status);
    return status.ok();
}

// Every file is tried so that each refused one is reported, in order; any refusal leaves the
// package as it was and means the caller saves nothing.
bool InsertAll(const Args& files, SkinPackage& package, std::ostream& err) {
    std::vector<Status> each;
    const Status status = InsertFiles(files, package, &each);
    if (status.ok()) return true;
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (!each[i]) ReportFailure(err, files[i], each[i]);
    }
    return false;
}

int List(const Args& args, std::ostream& out, std::ostream& err) {
    Options options;
    if (!ParseArgs(args, {"-l"}, {}, 1, 1, options, err)) return kExitUsage;
    SkinPackage package;
    if (!Load(options.operands[0], package, err)) return kExitFailure;
    const bool details = options.flags.contains("-l");
    for (std::size_t i = 0; i < package.entries.size(); ++i) {
        const SkinEntry& entry = package.entries[i];
        if (details) {
            out << (i + 1) << "\t" << entry.size << "\t" << entry.packedSize << "\t";
        }
        out << ToCharacterView(entry.name) << "\n";
    }
    return kExitSuccess;
}

int Info(const Args& args, std::ostream& out, std::ostream& err) {
    Options options;
    if (!ParseArgs(args, {}, {}, 1, 1, options, err)) return kExitUsage;
    const std::string& path = options.operands[0];
    SkinPackage package;
    if (!Load(path, package, err)) return kExitFailure;
    std::error_code error;
    const auto fileSize = fs::file_size(path, error);
    const std::vector<std::int32_t> damaged = DamagedEntries(package);

    out << "ID: " << ToCharacterView(package.id) << "\n";
    out << "entries: " << package.entryCount << "\n";
    out << "directory size: " << package.directorySize << "\n";
    out << "file size: " << (error ? std::string("unknown") : std::to_string(fileSize)) << "\n";
    out << "damaged entries: " << damaged.size() << "\n";
    for (const std::int32_t index : damaged) {
        const SkinEntry& entry = package.entries[static_cast<std::size_t>(index)];
        out << "  " << (index + 1) << "\t" << ToCharacterView(entry.name) << "\t(zlib error "
            << entry.damageCode << ")\n";
    }
    return kExitSuccess;
}

int Create(const Args& args, std::ostream& /*out*/, std::ostream& err) {
    Options options;
    if (!ParseArgs(args, {"--force"}, {}, 1, kAnyCount, options, err)) return kExitUsage;
    const std::string& path = options.operands[0];
    std::error_code error;
    // A dangling link counts as present too: saving would replace it.
    if (!options.flags.contains("--force") && fs::exists(fs::symlink_status(path, error))) {
        ReportFailure(err, path, {ErrorCode::OpenFailed, "the file exists; --force replaces it"});
        return kExitFailure;
    }
    SkinPackage package;
    ResetPackage(package);
    if (!InsertAll(Args(options.operands.begin() + 1, options.operands.end()), package, err)) {
        return kExitFailure;
    }
    return Save(path, package, err) ? kExitSuccess : kExitFailure;
}

int Add(const Args& args, std::ostream& /*out*/, std::ostream& err) {
    Options options;
    if (!ParseArgs(args, {}, {}, 2, kAnyCount, options, err)) return kExitUsage;
    const std::string& path = options.operands[0];
    SkinPackage package;
    if (!Load(path, package, err)) return kExitFailure;
    if (!InsertAll(Args(options.operands.begin() + 1, options.operands.end()), package, err)) {
        return kExitFailure;
    }
    return Save(path, package, err) ? kExitSuccess : kExitFailure;
}

int Remove(const Args& args, std::ostream& /*out*/, std::ostream& err) {
    Options options;
    if (!ParseArgs(args, {}, {}, 2, kAnyCount, options, err)) return kExitUsage;
    const std::string& path = options.operands[0];
    SkinPackage package;
    if (!Load(path, package, err)) return kExitFailure;

    std::vector<std::int32_t> doomed;
    bool allFound = true;
    for (auto typed = options.operands.begin() + 1; typed != options.operands.end(); ++typed) {
        const std::vector<std::int32_t> matches = EntriesNamed(package, *typed);
        doomed.insert(doomed.end(), matches.begin(), matches.end());
        if (matches.empty()) {
            ReportFailure(err, path, {ErrorCode::NotFound, "no entry named " + Quoted(*typed)});
            allFound = false;
        }
    }
    if (!allFound) return kExitFailure;
    RemoveEntries(doomed, package);
    return Save(path, package, err) ? kExitSuccess : kExitFailure;
}

int Extract(const Args& args, std::ostream& /*out*/, std::ostream& err) {
    Options options;
    if (!ParseArgs(args, {"--sync"}, {"-C"}, 1, kAnyCount, options, err)) return kExitUsage;
    const std::string& path = options.operands[0];
    const auto chosen = options.values.find("-C");
    const std::string folder = chosen == options.values.end() ? "." : chosen->second;
    std::error_code error;
    if (!fs::is_directory(folder, error)) {
        ReportFailure(err, folder, {ErrorCode::OpenFailed, "no such folder"});
        return kExitFailure;
    }
    SkinPackage package;
    if (!Load(path, package, err)) return kExitFailure;

    int status = kExitSuccess;
    // Entry names as package bytes, each once, in the order first asked for.
    std::vector<std::string> wanted;
    std::set<std::string> seen;
    if (options.operands.size() == 1) {
        for (const SkinEntry& entry : package.entries) {
            if (seen.insert(entry.name).second) wanted.push_back(entry.name);
        }
    }
    for (auto typed = options.operands.begin() + 1; typed != options.operands.end(); ++typed) {
        std::string name;
        if (!EncodeName(*typed, name)) {
            ReportFailure(err, path, {ErrorCode::NotFound, "no entry named " + Quoted(*typed)});
            status = kExitFailure;
        } else if (seen.insert(name).second) {
            wanted.push_back(name);
        }
    }

    const std::string prefix = folder.ends_with('/') ? folder : folder + "/";
    // One status per wanted name, reported in that order once every file is written.
    std::vector<Status> results(wanted.size());
    std::unordered_map<std::string_view, std::size_t> firstNamed;
    firstNamed.reserve(package.entries.size());
    for (std::size_t i = 0; i < package.entries.size(); ++i) {
        firstNamed.try_emplace(package.entries[i].name, i);
    }
    std::vector<ExtractTarget> targets;
    std::vector<std::size_t> targetOf;
    for (std::size_t k = 0; k < wanted.size(); ++k) {
        const auto found = firstNamed.find(wanted[k]);
        if (found == firstNamed.end()) {
            results[k] = {ErrorCode::NotFound,
                          "no entry named " + Quoted(ToCharacterView(wanted[k]))};
            continue;
        }
        targets.push_back({prefix + ToCharacterView(wanted[k]), found->second});
        targetOf.push_back(k);
    }
    ExtractOptions extractOptions;
    extractOptions.sync = options.flags.contains("--sync");
    const std::vector<Status> written = ExtractEntries(targets, package, extractOptions);
    for (std::size_t t = 0; t < targets.size(); ++t) results[targetOf[t]] = written[t];
    for (const Status& result : results) {
        if (result.ok()) continue;
        status = kExitFailure;
        ReportFailure(err, path, result);
    }
    return status;
}

int SetId(const Args& args, std::ostream& /*out*/, std::ostream& err) {
    Options options;
    if (!ParseArgs(args, {}, {}, 2, 2, options, err)) return kExitUsage;
    const std::string& path = options.operands[0];
    Result<std::string> id = FromCharacterView(options.operands[1]);
    if (!id) {
        ReportFailure(err, path,
                      {ErrorCode::Encoding, "the ID cannot be stored: " + id.status().message()});
        return kExitFailure;
    }
    if (id.value().size() > kMaxIdBytes) {
        ReportFailure(err, path,
                      {ErrorCode::FormatLimit, "the ID takes " + std::to_string(id.value().size()) +
                                                   " bytes, more than 253"});
        return kExitFailure;
    }
    SkinPackage package;
    if (!Load(path, package, err)) return kExitFailure;
    package.id = std::move(id).value();
    package.idLength = static_cast<std::int32_t>(package.id.size());
    return Save(path, package, err) ? kExitSuccess : kExitFailure;
}

int Verify(const Args& args, std::ostream& out, std::ostream& err) {
    Options options;
    if (!ParseArgs(args, {}, {}, 1, 1, options, err)) return kExitUsage;
    const std::string& path = options.operands[0];
    // Loading unpacks every entry and marks the ones whose stream fails.
    SkinPackage package;
    if (!Load(path, package, err)) return kExitFailure;
    const std::vector<std::int32_t> damaged = DamagedEntries(package);
    for (const std::int32_t index : damaged) {
        const SkinEntry& entry = package.entries[static_cast<std::size_t>(index)];
        ReportFailure(
            err, path,
            {ErrorCode::Damaged,
             "entry " + std::to_string(index + 1) + " " + Quoted(ToCharacterView(entry.name)) +
                 ": its stream is damaged (zlib error " + std::to_string(entry.damageCode) + ")"});
    }
    if (!damaged.empty()) return kExitFailure;
    out << path << ": " << package.entryCount << (package.entryCount == 1 ? " entry" : " entries")
        << ", all sound\n";
    return kExitSuccess;
}

}  // namespace

CommandTable BuiltinCommands() {
    CommandTable table;
    table.Add({"list", "[-l] PACKAGE",
               "entry names in package order, one a line; -l adds index, size and packed size "
               "before each name",
               List});
    table.Add(
        {"info", "PACKAGE", "ID, entry count, directory size, file size, damaged entries", Info});
    table.Add({"create", "[--force] PACKAGE [FILE...]",
               "a new package with the default ID holding the FILEs in order; refuses to "
               "replace an existing file without --force",
               Create});
    table.Add({"add", "PACKAGE FILE...", "inserts the FILEs in order, then saves", Add});
    table.Add({"remove", "PACKAGE NAME...",
               "removes every entry of each NAME, then saves; a NAME that matches no entry is "
               "an error and nothing is written",
               Remove});
    table.Add({"extract", "[-C DIR] [--sync] PACKAGE [NAME...]",
               "writes the named entries (every entry when no NAME is given) into DIR (default: "
               "the current folder); a name held by several entries is written once, with the "
               "first one's data; --sync flushes the files to disk once at the end",
               Extract});
    table.Add({"set-id", "PACKAGE TEXT", "sets the package ID, then saves", SetId});
    table.Add({"verify", "PACKAGE", "unpacks every entry; reports each damaged one", Verify});
    return table;
}

}  // namespace skn::cli
