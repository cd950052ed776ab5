/*
 * Implements the package commands of the command line tool and builds the tables that offer them.
 * Commands that only read get their package through an input loader or an entry reader. Those that
 * change one work on a Document and save as the last step that can fail, so a refusal on the way
 * leaves the file as it was. Results go to the output stream and messages to the error stream.
 * Operand 0 is the package in each handler here, and entry indexes count from 0 inside but from 1
 * in print.
 */
#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "cli/CheckCommand.h"
#include "cli/Cli.h"
#include "cli/CommandHelpers.h"
#include "cli/DiffCommand.h"
#include "cli/ImageTool.h"
#include "cli/Json.h"
#include "cli/TerminalProgress.h"
#include "cli/TextForms.h"
#include "core/CodePage.h"
#include "core/FileSystem.h"
#include "core/Package.h"
#include "core/PackageIo.h"
#include "core/Parallel.h"
#include "document/Document.h"
#include "document/ExtractionPlan.h"
#include "document/NameRules.h"

namespace skn::cli {

namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

// Reports the failure against the package and says whether there was none.
bool Reported(const Status& status, const std::string& path, std::ostream& err) {
    // The failure is reported here, so callers can chain calls with || and the first failure stops
    // the later steps.
    if (!status) ReportFailure(err, path, status);
    return status.ok();
}

// The entries that adding the files makes, by the document's rules; every refused file is
// reported, in order, and then there are none.
std::optional<std::vector<SkinEntry>> ReadAll(const Args& files, std::ostream& err) {
    // ReadInsertedFiles is relied on to leave one status per file here, in the order of files, so
    // that the loop below can pair each refusal with its path.
    std::vector<Status> each;
    Result<std::vector<SkinEntry>> read = ReadInsertedFiles(files, each);
    if (read) return std::move(read).value();
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (!each[i]) ReportFailure(err, files[i], each[i]);
    }
    return std::nullopt;
}

// Refuses "-" as the package to write, which would be a file of that name rather than standard
// output, and any FILE that is the package itself after links, as tar refuses to put the
// archive into itself; false after reporting each.
bool RefuseOwnPackage(const std::string& path, const Args& files, std::ostream& err) {
    if (path == "-") {
        ReportFailure(err, path,
                      {ErrorCode::NameRefused,
                       "a package is written to a file; \"-\" is none "
                       "(name it ./- to mean a file called -)"});
        return false;
    }
    // The loop goes on after a match, so two offending files are both named before the command
    // fails.
    bool fine = true;
    for (const std::string& file : files) {
        if (IsSameFile(file, path)) {
            ReportFailure(
                err, file,
                {ErrorCode::Exists, "it is the package itself; it is not put into itself"});
            fine = false;
        }
    }
    return fine;
}

// The entry's name as list prints it, for -v.
void PrintName(std::ostream& out, const std::string& nameBytes) {
    out << EscapedForLine(ToCharacterView(nameBytes)) << "\n";
}


// The entries that list shows, in package order: every one that a NAME (a name or a pattern)
// selects, all when none is given, less the excluded ones; false after reporting each NAME
// that selects nothing.
bool SelectForListing(const Options& options, const SkinPackage& package,
                      std::vector<std::size_t>& shown, std::ostream& err) {
    // Operand 0 is the package, so a count of 1 means that no NAME was typed and every entry
    // starts out selected. With a NAME, three entries start as false, false, false and the loop
    // sets those that match.
    std::vector<bool> selected(package.entries.size(), options.operands.size() == 1);
    bool allFound = true;
    for (auto typed = options.operands.begin() + 1; typed != options.operands.end(); ++typed) {
        const std::vector<std::int32_t> matches = EntriesFor(package, *typed, false);
        if (matches.empty()) {
            ReportFailure(err, options.operands[0], NoEntry(*typed, false));
            allFound = false;
        }
        for (const std::int32_t at : matches) selected[static_cast<std::size_t>(at)] = true;
    }
    // Walking by index gives package order whatever the order of the NAMEs, and shows an entry
    // once even if two NAMEs match it. Exclusion comes only here, so a NAME whose matches are all
    // excluded still counts as found.
    for (std::size_t i = 0; i < package.entries.size(); ++i) {
        if (selected[i] && !Excluded(options, package.entries[i])) shown.push_back(i);
    }
    return allFound;
}

// The selection is made before anything is printed, so a NAME that selects nothing gives an error
// and no partial list. --json is tested first and so wins over -l. It is also the one form that
// prints damage, which is why the loader's flag depends on it.
int List(const Options& options, std::ostream& out, std::ostream& err) {
    SkinPackage package;
    if (!LoadInputDirectory(options, options.operands[0], package, options.Has("--json"), err)) {
        return kExitFailure;
    }
    std::vector<std::size_t> shown;
    if (!SelectForListing(options, package, shown, err)) return kExitFailure;
    if (options.Has("--json")) {
        JsonWriter json(out);
        json.BeginObject();
        json.Key("entries");
        json.BeginArray();
        for (const std::size_t i : shown) {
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
    const bool details = options.Has("-l");
    for (const std::size_t i : shown) {
        const SkinEntry& entry = package.entries[i];
        if (details) {
            out << (i + 1) << "\t" << entry.size << "\t" << entry.packedSize << "\t";
        }
        out << EscapedForLine(ToCharacterView(entry.name)) << "\n";
    }
    return kExitSuccess;
}

// Prints what the directory tells about the package. Both forms show damage, so the loader's flag
// is set here whatever the options. A damaged entry is a finding and not a failure: the exit
// status stays a success, unlike in Verify.
int Info(const Options& options, std::ostream& out, std::ostream& err) {
    const std::string& path = options.operands[0];
    SkinPackage package;
    // Stays empty when the loader sets no size; JSON then gives null and the text form says
    // "unknown".
    std::optional<std::uint64_t> fileSize;
    if (!LoadInputDirectory(options, path, package, true, err, &fileSize)) return kExitFailure;
    const std::vector<std::int32_t> damaged = DamagedEntries(package);

    if (options.Has("--json")) {
        JsonWriter json(out);
        json.BeginObject();
        WriteText(json, "id", "idBytes", package.id);
        json.Key("entryCount");
        json.Number(package.entryCount);
        json.Key("directorySize");
        json.Number(package.directorySize);
        json.Key("fileSize");
        if (fileSize) {
            json.Number(static_cast<std::int64_t>(*fileSize));
        } else {
            json.Null();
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
    out << "file size: " << (fileSize ? std::to_string(*fileSize) : std::string("unknown")) << "\n";
    out << "damaged entries: " << damaged.size() << "\n";
    for (const std::int32_t index : damaged) {
        const SkinEntry& entry = package.entries[static_cast<std::size_t>(index)];
        out << "  " << (index + 1) << "\t" << EscapedForLine(ToCharacterView(entry.name))
            << "\t(zlib error " << entry.damageCode << ")\n";
    }
    return kExitSuccess;
}

// Builds the package in a new Document and writes it once. The package's name and the existing
// file are checked before any FILE is read. Unlike Add, it does not refuse an empty list of files
// and gives no warning about equal names.
int Create(const Options& options, std::ostream& out, std::ostream& err) {
    const std::string& path = options.operands[0];
    // With no files this tests only for "-", ahead of the look at the file system; the second call
    // below covers the collected files.
    if (!RefuseOwnPackage(path, {}, err)) return kExitFailure;
    std::error_code error;
    // A dangling link counts as present too: saving would replace it.
    if (!options.Has("--force") && fs::exists(fs::symlink_status(path, error))) {
        ReportFailure(err, path, {ErrorCode::OpenFailed, "the file exists; --force replaces it"});
        return kExitFailure;
    }
    Args files;
    if (!CollectFiles(options, 1, files, err)) return kExitFailure;
    if (!RefuseOwnPackage(path, files, err)) return kExitFailure;
    std::optional<std::vector<SkinEntry>> entries = ReadAll(files, err);
    if (!entries) return kExitFailure;
    Document document;
    document.New();
    // The || stops at the first failure, so nothing is saved when the entries are refused.
    if (!Reported(document.AppendEntries(std::move(*entries)), path, err) ||
        !Reported(document.SaveTo(path), path, err)) {
        return kExitFailure;
    }
    if (options.verbose()) {
        // The names come from the document, because the entries were moved into it above.
        for (const SkinEntry& entry : document.package().entries) PrintName(out, entry.name);
    }
    return kExitSuccess;
}

// Opens or makes the package, adds the files and saves once. Messages about equal names wait until
// the save has succeeded, so they never describe a change that was not written. They do not alter
// the exit status.
int Add(const Options& options, std::ostream& out, std::ostream& err) {
    const std::string& path = options.operands[0];
    Args files;
    if (!CollectFiles(options, 1, files, err)) return kExitFailure;
    // The list can be empty even after CollectFiles succeeds. That is a mistake in how add was
    // called, so it is a usage error and not a failure of the package.
    if (files.empty()) return UsageError(err, "add needs a FILE, or -T with a list of them");
    if (!RefuseOwnPackage(path, files, err)) return kExitFailure;
    Document document;
    std::error_code error;
    // As zip does, a package that is not there yet is made; a dangling link is no package.
    if (fs::exists(fs::symlink_status(path, error))) {
        if (!Reported(document.Open(path), path, err)) return kExitFailure;
    } else {
        document.New();
    }
    // Read and packed together; then each goes in as if added one after the other.
    std::optional<std::vector<SkinEntry>> entries = ReadAll(files, err);
    if (!entries) return kExitFailure;
    // Copied for -v now, because the entries are moved away in the next statement.
    std::vector<std::string> names;
    for (const SkinEntry& entry : *entries) names.push_back(entry.name);
    Result<std::vector<Document::AddedEntry>> added =
        document.AddEntries(std::move(*entries), options.Has("--replace"));
    // A refused addition stops here without saving, and added.value() is read only past this
    // check.
    if (!Reported(added.status(), path, err) || !Reported(document.SaveTo(path), path, err)) {
        return kExitFailure;
    }
    const SkinPackage& package = document.package();
    std::vector<std::string> warnings;
    std::vector<std::string> notes;
    // The results run in step with the files: result i belongs to files[i].
    for (std::size_t i = 0; i < added.value().size(); ++i) {
        const Document::AddedEntry& one = added.value()[i];
        // Names that differ only in letter case are one file for the player.
        if (!one.sameName) continue;
        // sameName holds an index counted from 0, so a value of 4 is shown as "entry 5".
        const std::string which = "entry " + std::to_string(*one.sameName + 1) + " " +
                                  QuotedEntryName(package.entries[*one.sameName].name);
        if (one.replaced) {
            notes.push_back(files[i] + " replaces " + which);
        } else {
            warnings.push_back(files[i] + ": the package holds " + which +
                               " already, the same name for the player; this one is added after "
                               "it (--replace replaces it)");
        }
    }
    // Warnings come before notes, whatever the order of the files, and --quiet silences only the
    // notes.
    for (const std::string& warning : warnings) {
        err << kProgramName << ": " << path << ": warning: " << warning << "\n";
    }
    if (!options.quiet()) {
        for (const std::string& note : notes)
            err << kProgramName << ": " << path << ": " << note << "\n";
    }
    if (options.verbose()) {
        for (const std::string& name : names) PrintName(out, name);
    }
    return kExitSuccess;
}

// Every NAME is resolved against the package as opened, before anything is deleted, so indexes
// given with --index do not shift from one operand to the next.
int Remove(const Options& options, std::ostream& /*out*/, std::ostream& err) {
    const bool byIndex = options.Has("--index");
    const std::string& path = options.operands[0];
    Document document;
    if (Status status = document.Open(path); !status) {
        ReportFailure(err, path, status);
        return kExitFailure;
    }

    std::vector<std::int32_t> doomed;
    bool allFound = true;
    for (auto typed = options.operands.begin() + 1; typed != options.operands.end(); ++typed) {
        std::vector<std::int32_t> matches = EntriesFor(document.package(), *typed, byIndex);
        for (const std::int32_t at : matches) {
            // An excluded match is spared but still counts as a match, because the test below
            // looks at matches and not at doomed. If every match is excluded, the command goes on
            // to save with an empty list to delete.
            if (!Excluded(options, document.package().entries[static_cast<std::size_t>(at)])) {
                doomed.push_back(at);
            }
        }
        if (matches.empty()) {
            ReportFailure(err, path, NoEntry(*typed, byIndex));
            allFound = false;
        }
    }
    if (!allFound) return kExitFailure;
    // Two NAMEs can pick the same entry, and std::unique drops only equal neighbours, so the sort
    // has to come first: 4, 1, 4 becomes 1, 4, 4 and then 1, 4.
    std::sort(doomed.begin(), doomed.end());
    doomed.erase(std::unique(doomed.begin(), doomed.end()), doomed.end());
    document.Delete(doomed);
    if (Status status = document.SaveTo(path); !status) {
        ReportFailure(err, path, status);
        return kExitFailure;
    }
    return kExitSuccess;
}

// The entries extract writes, each once, in the order first asked for, with a name held by
// several entries standing for the first of them; false after reporting every NAME that
// selects nothing.
bool SelectForExtraction(const Options& options, const SkinPackage& package,
                         const std::string& source, std::vector<std::size_t>& wanted,
                         std::ostream& err) {
    const bool byIndex = options.Has("--index");
    // Names taken so far, compared byte for byte, so names that differ only in letter case are
    // both kept.
    std::set<std::string> seen;
    const auto want = [&](std::size_t index) {
        // Tested before the name is recorded, so an excluded entry does not use up its name.
        if (Excluded(options, package.entries[index])) return;
        if (seen.insert(package.entries[index].name).second) wanted.push_back(index);
    };
    if (options.operands.size() == 1) {
        for (std::size_t i = 0; i < package.entries.size(); ++i) want(i);
        return true;
    }
    bool allFound = true;
    for (auto typed = options.operands.begin() + 1; typed != options.operands.end(); ++typed) {
        // Without --index the operand is looked up as a name first and tried as a pattern only
        // when no entry has it. An entry whose name looks like a pattern can thus still be asked
        // for by that name.
        const std::vector<std::int32_t> named =
            byIndex ? std::vector<std::int32_t>{} : EntriesNamed(package, *typed);
        if (byIndex || named.empty()) {
            // An index or a pattern: every entry it selects.
            const std::vector<std::int32_t> matches = EntriesFor(package, *typed, byIndex);
            if (matches.empty()) {
                ReportFailure(err, source, NoEntry(*typed, byIndex));
                allFound = false;
            }
            for (const std::int32_t index : matches) want(static_cast<std::size_t>(index));
            continue;
        }
        const auto first = static_cast<std::size_t>(named.front());
        // A repeated name only brings a warning; allFound stays as it is, so the command can still
        // succeed.
        if (named.size() > 1) {
            err << kProgramName << ": " << source << ": warning: " << named.size()
                << " entries are named " << Quoted(*typed) << "; the first one (" << (first + 1)
                << ") is written\n";
        }
        want(first);
    }
    return allFound;
}

// extract -p: the entries' data one after the other, in package order.
int ExtractToOutput(const Options& options, const SkinPackage& package, const EntryReader& reader,
                    const std::string& source, std::vector<std::size_t> wanted, std::ostream& out,
                    std::ostream& err) {
    // The list arrives in the order first asked for. It is this function's own copy, so sorting it
    // leaves the caller's alone: 4, 0, 2 becomes 0, 2, 4.
    std::sort(wanted.begin(), wanted.end());
    int status = kExitSuccess;
    for (const std::size_t index : wanted) {
        const SkinEntry& entry = package.entries[index];
        // A damaged stream shows as a nonzero code in the callback, while a failure to read comes
        // back as the returned status. Either one sets the exit status, and the loop goes on, so
        // the sound entries after it are still written.
        const Status read =
            reader.Unpack(index, [&](std::int32_t code, std::span<const std::uint8_t> data,
                                     std::span<const std::uint8_t>) {
                if (code != 0) {
                    ReportFailure(err, source,
                                  {ErrorCode::Damaged, "entry " + std::to_string(index + 1) + " " +
                                                           Quoted(ToCharacterView(entry.name)) +
                                                           ": its stream is damaged (zlib error " +
                                                           std::to_string(code) + ")"});
                    status = kExitFailure;
                    // Leaves before the write below, so a damaged entry adds no bytes to the
                    // output. Its damage is reported already, hence the ok status.
                    return Status{};
                }
                out.write(reinterpret_cast<const char*>(data.data()),
                          static_cast<std::streamsize>(data.size()));
                // The names beside the data would spoil it; they go with the messages.
                if (options.verbose()) PrintName(err, entry.name);
                return Status{};
            });
        if (!read) {
            ReportFailure(err, source, read);
            status = kExitFailure;
        }
    }
    return status;
}

// Opens a reader, chooses the entries, then either streams them to the output or plans their files
// and writes them. The choice is complete before the first byte is written, so a NAME that selects
// nothing leaves no files behind. Files skipped under --no-clobber do not count as failures.
int Extract(const Options& options, std::ostream& out, std::ostream& err) {
    const bool toOutput = options.Has("--to-stdout");
    const std::string& path = options.operands[0];
    const std::string source = InputName(path);
    const std::string folder = options.Value("--directory").value_or(".");
    std::error_code error;
    // The folder has to exist already and is not made here. With --to-stdout it does not matter,
    // as no file is written.
    if (!toOutput && !fs::is_directory(folder, error)) {
        ReportFailure(err, folder, {ErrorCode::OpenFailed, "no such folder"});
        return kExitFailure;
    }
    // Each entry is unpacked as it is written, so memory follows the largest entry.
    SkinPackage package;
    const std::unique_ptr<EntryReader> reader = OpenInputReader(options, path, package, err);
    if (!reader) return kExitFailure;

    std::vector<std::size_t> wanted;
    if (!SelectForExtraction(options, package, source, wanted, err)) return kExitFailure;
    if (toOutput) return ExtractToOutput(options, package, *reader, source, wanted, out, err);

    const ExtractionPlan plan = PlanExtraction(package, path == "-" ? "" : path, wanted, folder);
    ExtractOptions extractOptions;
    extractOptions.sync = options.Has("--sync");
    // A borrowed pointer: the unique_ptr above has to keep the reader alive until ExtractPlanned
    // is done.
    extractOptions.reader = reader.get();
    ExtractionReport report;
    {
        // The block ends the progress object before the messages below go to the same error
        // stream.
        TerminalProgress progress(err, options.quiet(), "extract", "entries", plan.items.size());
        report = ExtractPlanned(
            package, plan,
            options.Has("--no-clobber") ? ExistingFiles::Skip : ExistingFiles::Replace,
            [&progress](std::size_t done) { return progress.Advance(done); }, extractOptions);
    }
    for (const std::size_t index : report.skipped) {
        err << kProgramName << ": " << plan.folder << ExtractFileName(package.entries[index].name)
            << ": exists; skipped\n";
    }
    int status = kExitSuccess;
    for (const auto& failure : report.failures) {
        ReportFailure(err, source, failure.second);
        status = kExitFailure;
    }
    if (options.verbose()) {
        for (const std::size_t index : report.written) {
            out << plan.folder << EscapedForLine(ExtractFileName(package.entries[index].name))
                << "\n";
        }
    }
    return status;
}

int SetId(const Options& options, std::ostream& /*out*/, std::ostream& err) {
    const std::string& path = options.operands[0];
    // Encoded before the package is opened, so a refused ID costs no read and no write.
    Result<std::string> id = EncodePackageId(options.operands[1], RefusalWords::SetId);
    if (!id) {
        ReportFailure(err, path, id.status());
        return kExitFailure;
    }
    Document document;
    if (!Reported(document.Open(path), path, err)) return kExitFailure;
    document.SetId(std::move(id).value());
    return Reported(document.SaveTo(path), path, err) ? kExitSuccess : kExitFailure;
}

// Sets each entry's damage code as loading the package whole would; false after reporting a
// stream that could not be read.
bool MarkDamage(const EntryReader& reader, SkinPackage& package, const std::string& source,
                std::ostream& err) {
    // Sized up front with one slot per entry. Each parallel call writes only its own slot and its
    // own entry's damageCode, so no lock is needed.
    std::vector<Status> failures(package.entries.size());
    ParallelForBytes(
        package.entries.size(),
        [&](std::size_t i) {
            // The weight of an entry for sharing out the work. The same index serves directory and
            // entries, so the two have to run in step. The cast comes before the addition, which
            // makes the sum in 64 bits.
            const DirectoryRecord& r = package.directory[i];
            return static_cast<std::uint64_t>(r.packedSize) + EntryCapacity(r);
        },
        [&](std::size_t i) {
            failures[i] = reader.Unpack(i, [&](std::int32_t code, std::span<const std::uint8_t>,
                                               std::span<const std::uint8_t>) {
                package.entries[i].damageCode = code;
                return Status{};
            });
        });
    // Checked in entry order after the parallel work, so the one failure reported does not depend
    // on which thread met it first.
    for (const Status& failure : failures) {
        if (!failure) {
            ReportFailure(err, source, failure);
            return false;
        }
    }
    return true;
}

// Judges the package by unpacking it: MarkDamage fills in the codes and DamagedEntries collects
// the entries at fault. A stream that cannot be read ends the command before any verdict, and one
// damaged entry is enough for a failing exit status.
int Verify(const Options& options, std::ostream& out, std::ostream& err) {
    const std::string& path = options.operands[0];
    // Every entry is unpacked, one at a time a thread, and the ones whose stream fails marked.
    SkinPackage package;
    const std::unique_ptr<EntryReader> reader = OpenInputReader(options, path, package, err);
    if (!reader) return kExitFailure;
    const std::string source = InputName(path);
    if (!MarkDamage(*reader, package, source, err)) return kExitFailure;
    const std::vector<std::int32_t> damaged = DamagedEntries(package);
    for (const std::int32_t index : damaged) {
        const SkinEntry& entry = package.entries[static_cast<std::size_t>(index)];
        ReportFailure(
            err, source,
            {ErrorCode::Damaged, "entry " + std::to_string(index + 1) + " " +
                                     QuotedEntryName(entry.name) + ": " + DamageCause(entry)});
    }
    if (!damaged.empty()) return kExitFailure;
    // --quiet drops only the closing line; damage has been reported above in either case.
    if (options.quiet()) return kExitSuccess;
    out << source << ": " << package.entryCount << (package.entryCount == 1 ? " entry" : " entries")
        << ", all sound\n";
    return kExitSuccess;
}

}  // namespace

// The handlers rely on these rows. They index operands unchecked, such as operands[1] in SetId, so
// leastOperands has to be enforced before run is called. They ask for options by the names given
// here, so a renamed option needs the same change in its handler. Complete reads the operands text
// word by word and knows only the words listed in OperandKind; UnknownOperands finds the others.
CommandTable BuiltinCommands() {
    CommandTable table;
    table.Add({.name = "list",
               .options = {{'l', "", "", "adds index, size and packed size before each name"},
                           JsonOption(), ExcludeOption()},
               .operands = "PACKAGE [NAME...]",
               .leastOperands = 1,
               .summary = "entry names in package order, one a line, control characters escaped; "
                          "with NAMEs or patterns only the entries they select",
               .run = List});
    table.Add({.name = "info",
               .options = {JsonOption()},
               .operands = "PACKAGE",
               .leastOperands = 1,
               .mostOperands = 1,
               .summary = "ID, entry count, directory size, file size, damaged entries",
               .run = Info});
    table.Add({.name = "create",
               .options = {{0, "force", "", "replaces a file that is there"},
                           FilesFromOption(),
                           NullOption()},
               .operands = "PACKAGE [FILE...]",
               .leastOperands = 1,
               .summary = "a new package with the default ID holding the FILEs in order; refuses "
                          "to replace an existing file without --force",
               .run = Create});
    // One operand is enough here although a FILE is needed, since the files can come from a -T
    // list; Add itself refuses when there are none.
    table.Add({.name = "add",
               .options = {{0, "replace", "", "puts a FILE into the first entry of its name"},
                           FilesFromOption(),
                           NullOption()},
               .operands = "PACKAGE [FILE...]",
               .leastOperands = 1,
               .summary = "inserts the FILEs in order, then saves; makes the package when it is "
                          "not there; a name held already is added again, with a warning",
               .run = Add});
    // Two operands at least, because Remove does not take a missing NAME to mean every entry, as
    // List and Extract do.
    table.Add({.name = "remove",
               .options = {IndexOption(), ExcludeOption()},
               .operands = "PACKAGE NAME...",
               .leastOperands = 2,
               .summary = "removes every entry of each NAME or pattern, then saves; a NAME that "
                          "matches no entry is an error and nothing is written",
               .run = Remove});
    // With --to-stdout, Extract returns before it reads --no-clobber or --sync, so these have no
    // effect then.
    table.Add({.name = "extract",
               .options = {{'n', "no-clobber", "", "keeps the files that are there"},
                           IndexOption(),
                           DirectoryOption(),
                           {'p', "to-stdout", "", "writes the data to standard output instead"},
                           {0, "sync", "", "flushes the files to disk once at the end"},
                           ExcludeOption()},
               .operands = "PACKAGE [NAME...]",
               .leastOperands = 1,
               .summary = "writes the entries that the NAMEs or patterns select (every entry "
                          "when none is given), replacing files there; a name held by several "
                          "entries is written once, with the first one's data",
               .run = Extract});
    table.Add({.name = "set-id",
               .operands = "PACKAGE TEXT",
               .leastOperands = 2,
               .mostOperands = 2,
               .summary = "sets the package ID, then saves",
               .run = SetId});
    table.Add({.name = "verify",
               .operands = "PACKAGE",
               .leastOperands = 1,
               .mostOperands = 1,
               .summary = "unpacks every entry; reports each damaged one",
               .run = Verify});
    table.Add(CheckCommand());
    return table;
}

// A table built without the flag holds no image commands, so Complete offers none of them when it
// is given that table.
CommandTable SkntoolCommands(bool withImageCommands) {
    CommandTable table = BuiltinCommands();
    if (withImageCommands) {
        for (Command& command : ImageCommandStubs()) table.Add(std::move(command));
    }
    table.Add(DiffCommand());
    return table;
}

}  // namespace skn::cli
