#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "cli/CheckCommand.h"
#include "cli/Cli.h"
#include "cli/CommandHelpers.h"
#include "cli/Json.h"
#include "cli/TextForms.h"
#include "core/CodePage.h"
#include "core/Package.h"
#include "core/PackageIo.h"
#include "document/Document.h"

namespace skn::cli {

namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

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

// A text as JSON: its character view, and beside it under `bytesKey` the stored bytes in hex
// when the view cannot show them all.
void WriteText(JsonWriter& json, const char* key, const char* bytesKey, const std::string& bytes) {
    const std::string view = ToCharacterView(bytes);
    json.Key(key);
    json.String(view);
    if (HoldsReplacement(view)) {
        json.Key(bytesKey);
        json.String(HexBytes(bytes));
    }
}

int List(const Args& args, std::ostream& out, std::ostream& err) {
    Options options;
    if (!ParseArgs(args, {"-l", "--json"}, {}, 1, 1, options, err)) return kExitUsage;
    SkinPackage package;
    if (!Load(options.operands[0], package, err)) return kExitFailure;
    if (options.flags.contains("--json")) {
        JsonWriter json(out);
        json.BeginObject();
        json.Key("entries");
        json.BeginArray();
        for (std::size_t i = 0; i < package.entries.size(); ++i) {
            const SkinEntry& entry = package.entries[i];
            json.BeginObject();
            json.Key("index");
            json.Number(static_cast<std::int64_t>(i + 1));
            WriteText(json, "name", "nameBytes", entry.name);
            json.Key("size");
            json.Number(entry.size);
            json.Key("packedSize");
            json.Number(entry.packedSize);
            json.Key("damaged");
            json.Bool(entry.damaged());
            json.EndObject();
        }
        json.EndArray();
        json.EndObject();
        out << "\n";
        return kExitSuccess;
    }
    const bool details = options.flags.contains("-l");
    for (std::size_t i = 0; i < package.entries.size(); ++i) {
        const SkinEntry& entry = package.entries[i];
        if (details) {
            out << (i + 1) << "\t" << entry.size << "\t" << entry.packedSize << "\t";
        }
        out << EscapedForLine(ToCharacterView(entry.name)) << "\n";
    }
    return kExitSuccess;
}

int Info(const Args& args, std::ostream& out, std::ostream& err) {
    Options options;
    if (!ParseArgs(args, {"--json"}, {}, 1, 1, options, err)) return kExitUsage;
    const std::string& path = options.operands[0];
    SkinPackage package;
    if (!Load(path, package, err)) return kExitFailure;
    std::error_code error;
    const auto fileSize = fs::file_size(path, error);
    const std::vector<std::int32_t> damaged = DamagedEntries(package);

    if (options.flags.contains("--json")) {
        JsonWriter json(out);
        json.BeginObject();
        WriteText(json, "id", "idBytes", package.id);
        json.Key("entryCount");
        json.Number(package.entryCount);
        json.Key("directorySize");
        json.Number(package.directorySize);
        json.Key("fileSize");
        if (error) {
            json.Null();
        } else {
            json.Number(static_cast<std::int64_t>(fileSize));
        }
        json.Key("damagedEntries");
        json.BeginArray();
        for (const std::int32_t index : damaged) {
            const SkinEntry& entry = package.entries[static_cast<std::size_t>(index)];
            json.BeginObject();
            json.Key("index");
            json.Number(index + 1);
            WriteText(json, "name", "nameBytes", entry.name);
            json.Key("zlibError");
            json.Number(entry.damageCode);
            json.EndObject();
        }
        json.EndArray();
        json.EndObject();
        out << "\n";
        return kExitSuccess;
    }

    out << "ID: " << EscapedForLine(ToCharacterView(package.id)) << "\n";
    out << "entries: " << package.entryCount << "\n";
    out << "directory size: " << package.directorySize << "\n";
    out << "file size: " << (error ? std::string("unknown") : std::to_string(fileSize)) << "\n";
    out << "damaged entries: " << damaged.size() << "\n";
    for (const std::int32_t index : damaged) {
        const SkinEntry& entry = package.entries[static_cast<std::size_t>(index)];
        out << "  " << (index + 1) << "\t" << EscapedForLine(ToCharacterView(entry.name))
            << "\t(zlib error " << entry.damageCode << ")\n";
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
    if (!ParseArgs(args, {"-i", "--index"}, {}, 2, kAnyCount, options, err)) return kExitUsage;
    const bool byIndex = options.flags.contains("-i") || options.flags.contains("--index");
    const std::string& path = options.operands[0];
    Document document;
    if (Status status = document.Open(path); !status) {
        ReportFailure(err, path, status);
        return kExitFailure;
    }

    std::vector<std::int32_t> doomed;
    bool allFound = true;
    for (auto typed = options.operands.begin() + 1; typed != options.operands.end(); ++typed) {
        const std::vector<std::int32_t> matches = EntriesFor(document.package(), *typed, byIndex);
        doomed.insert(doomed.end(), matches.begin(), matches.end());
        if (matches.empty()) {
            ReportFailure(err, path, NoEntry(*typed, byIndex));
            allFound = false;
        }
    }
    if (!allFound) return kExitFailure;
    document.Delete(doomed);
    if (Status status = document.SaveTo(path); !status) {
        ReportFailure(err, path, status);
        return kExitFailure;
    }
    return kExitSuccess;
}

int Extract(const Args& args, std::ostream& /*out*/, std::ostream& err) {
    Options options;
    if (!ParseArgs(args, {"-i", "--index", "-n", "--no-clobber", "--sync"}, {"-C"}, 1, kAnyCount,
                   options, err)) {
        return kExitUsage;
    }
    const bool byIndex = options.flags.contains("-i") || options.flags.contains("--index");
    const bool noClobber = options.flags.contains("-n") || options.flags.contains("--no-clobber");
    const std::string& path = options.operands[0];
    const auto chosen = options.values.find("-C");
    const std::string folder = chosen == options.values.end() ? "." : chosen->second;
    std::error_code error;
    if (!fs::is_directory(folder, error)) {
        ReportFailure(err, folder, {ErrorCode::OpenFailed, "no such folder"});
        return kExitFailure;
    }
    Document document;
    if (Status status = document.Open(path); !status) {
        ReportFailure(err, path, status);
        return kExitFailure;
    }
    const SkinPackage& package = document.package();

    int status = kExitSuccess;
    // Each entry once, in the order first asked for; a name held by several entries stands
    // for the first of them.
    std::vector<std::size_t> wanted;
    std::set<std::string> seen;
    if (options.operands.size() == 1) {
        for (std::size_t i = 0; i < package.entries.size(); ++i) {
            if (seen.insert(package.entries[i].name).second) wanted.push_back(i);
        }
    }
    for (auto typed = options.operands.begin() + 1; typed != options.operands.end(); ++typed) {
        const std::vector<std::int32_t> matches = EntriesFor(package, *typed, byIndex);
        if (matches.empty()) {
            ReportFailure(err, path, NoEntry(*typed, byIndex));
            status = kExitFailure;
            continue;
        }
        const auto first = static_cast<std::size_t>(matches.front());
        if (matches.size() > 1) {
            err << kProgramName << ": " << path << ": warning: " << matches.size()
                << " entries are named " << Quoted(*typed) << "; the first one (" << (first + 1)
                << ") is written\n";
        }
        if (seen.insert(package.entries[first].name).second) wanted.push_back(first);
    }

    const ExtractionPlan plan = document.PlanExtraction(wanted, folder);
    ExtractOptions extractOptions;
    extractOptions.sync = options.flags.contains("--sync");
    const ExtractionReport report = document.Extract(
        plan, noClobber ? ExistingFiles::Skip : ExistingFiles::Replace, {}, extractOptions);
    for (const std::size_t index : report.skipped) {
        err << kProgramName << ": " << plan.folder << ExtractFileName(package.entries[index].name)
            << ": exists; skipped\n";
    }
    for (const auto& failure : report.failures) {
        ReportFailure(err, path, failure.second);
        status = kExitFailure;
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
        ReportFailure(
            err, path,
            {ErrorCode::FormatLimit, "the ID takes " + std::to_string(id.value().size()) +
                                         " bytes, more than " + std::to_string(kMaxIdBytes)});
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
    table.Add({"list", "[-l | --json] PACKAGE",
               "entry names in package order, one a line, control characters escaped; -l adds "
               "index, size and packed size before each name; --json prints one JSON document",
               List});
    table.Add({"info", "[--json] PACKAGE",
               "ID, entry count, directory size, file size, damaged entries; --json prints one "
               "JSON document",
               Info});
    table.Add({"create", "[--force] PACKAGE [FILE...]",
               "a new package with the default ID holding the FILEs in order; refuses to "
               "replace an existing file without --force",
               Create});
    table.Add({"add", "PACKAGE FILE...", "inserts the FILEs in order, then saves", Add});
    table.Add({"remove", "[-i] PACKAGE NAME...",
               "removes every entry of each NAME, then saves; a NAME that matches no entry is "
               "an error and nothing is written; -i takes each NAME as a 1-based index",
               Remove});
    table.Add({"extract", "[-n] [-i] [-C DIR] [--sync] PACKAGE [NAME...]",
               "writes the named entries (every entry when no NAME is given) into DIR (default: "
               "the current folder), replacing files there; a name held by several entries is "
               "written once, with the first one's data; -n keeps existing files; -i takes "
               "each NAME as a 1-based index; --sync flushes the files to disk once at the end",
               Extract});
    table.Add({"set-id", "PACKAGE TEXT", "sets the package ID, then saves", SetId});
    table.Add({"verify", "PACKAGE", "unpacks every entry; reports each damaged one", Verify});
    table.Add(CheckCommand());
    return table;
}

}  // namespace skn::cli
