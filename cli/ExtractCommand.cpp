/*
 * Writes chosen entries of a package to files in a folder, or their data to standard output. The
 * package is opened first, the arguments are turned into entry indexes, and only then is anything
 * written, so a name that selects nothing stops the run with nothing extracted. Files go through a
 * plan and a report, from which the messages and the exit status are made; standard output takes a
 * path of its own. The same reader serves both and unpacks entries as they are needed.
 */
#include "cli/ExtractCommand.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "cli/CommandHelpers.h"
#include "cli/TerminalProgress.h"
#include "cli/TextForms.h"
#include "core/CodePage.h"
#include "core/Package.h"
#include "core/PackageIo.h"
#include "core/Paths.h"
#include "document/ExtractionPlan.h"
#include "document/NameRules.h"

namespace skn::cli {

namespace {

namespace fs = std::filesystem;

// The entries extract writes, each once, in the order first asked for, with a name held by
// several entries standing for the first of them; false after reporting every NAME that
// selects nothing.
bool SelectForExtraction(const ExtractCommandOptions& options, const SkinPackage& package,
                         const std::string& source, std::vector<std::size_t>& wanted,
                         std::ostream& err) {
    const bool byIndex = options.index;
    // Entries are told apart by name, not by index, since two of one name would be written to one
    // file. With entries named A, B, A and no NAME given, the indexes 0 and 1 are taken and the
    // third entry adds nothing.
    std::set<std::string> seen;
    const auto want = [&](std::size_t index) {
        if (Excluded(options.exclude, package.entries[index])) return;
        if (seen.insert(package.entries[index].name).second) wanted.push_back(index);
    };
    if (options.operands.size() == 1) {
        for (std::size_t i = 0; i < package.entries.size(); ++i) want(i);
        return true;
    }
    bool allFound = true;
    // The first operand is the package itself, so the names start at the second.
    for (auto typed = options.operands.begin() + 1; typed != options.operands.end(); ++typed) {
        // A name that an entry holds as typed is tried before patterns, so pattern characters in a
        // real name still find that entry. With indexes this step is skipped.
        const std::vector<std::int32_t> named =
            byIndex ? std::vector<std::int32_t>{} : EntriesNamed(package, *typed);
        if (byIndex || named.empty()) {
            // An index or a pattern: every entry it selects.
            const std::vector<std::int32_t> matches = EntriesFor(package, *typed, byIndex);
            // The loop goes on after a miss, so that one run reports them all.
            if (matches.empty()) {
                ReportFailure(err, source, NoEntry(*typed, byIndex));
                allFound = false;
            }
            for (const std::int32_t index : matches) want(static_cast<std::size_t>(index));
            continue;
        }
        const auto first = static_cast<std::size_t>(named.front());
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
ExitStatus ExtractToOutput(const ExtractCommandOptions& options, const SkinPackage& package,
                           const EntryReader& reader, const std::string& source,
                           std::vector<std::size_t> wanted, std::ostream& out, std::ostream& err) {
    // The indexes come in the order asked for; sorting the copy taken by value puts them in
    // package order.
    std::sort(wanted.begin(), wanted.end());
    ExitStatus status = kExitSuccess;
    for (const std::size_t index : wanted) {
        const SkinEntry& entry = package.entries[index];
        const Status read =
            reader.Unpack(index, [&](std::int32_t code, std::span<const std::uint8_t> data,
                                     std::span<const std::uint8_t>) {
                // None of a damaged entry's data goes out. The callback still returns a success,
                // because the message has been given here and a failure could be reported once
                // more after Unpack; the exit status alone remembers it, and the loop goes on to
                // the entries after it.
                if (code != 0) {
                    ReportFailure(err, source,
                                  {ErrorCode::Damaged, "entry " + std::to_string(index + 1) + " " +
                                                           Quoted(ToCharacterView(entry.name)) +
                                                           ": its stream is damaged (zlib error " +
                                                           std::to_string(code) + ")"});
                    status = kExitFailure;
                    return Status{};
                }
                out.write(reinterpret_cast<const char*>(data.data()),
                          static_cast<std::streamsize>(data.size()));
                // The names beside the data would spoil it; they go with the messages.
                if (options.verbose) PrintName(err, entry.name);
                return Status{};
            });
        if (!read) {
            ReportFailure(err, source, read);
            status = kExitFailure;
        }
    }
    return status;
}

ExitStatus Extract(const ExtractCommandOptions& options, std::ostream& out, std::ostream& err) {
    const bool toOutput = options.toStdout;
    const std::string& path = options.operands[0];
    const std::string source = InputName(path);
    const std::string folder = options.directory.value_or(".");
    std::error_code error;
    // The folder must be there already; it is not created. The error_code overload does not throw,
    // so a folder that cannot be examined is reported the same way.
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

    // Standard input has no path to hand to the plan, so an empty one stands for it.
    const ExtractionPlan plan = PlanExtraction(package, path == "-" ? "" : path, wanted, folder);
    skn::ExtractOptions extractOptions;
    extractOptions.sync = options.sync;
    // The options hold a plain pointer; reader keeps the ownership and has to outlive the
    // extraction.
    extractOptions.reader = reader.get();
    ExtractionReport report;
    {
        // The block ends the progress object's life before the messages below go to the same
        // stream.
        TerminalProgress progress(err, options.quiet, "extract", "entries", plan.items.size());
        report = ExtractPlanned(
            package, plan, options.noClobber ? ExistingFiles::Skip : ExistingFiles::Replace,
            [&progress](std::size_t done) { return progress.Advance(done); }, extractOptions);
    }
    // Skipped files are what no-clobber asked for, so they get a notice and do not change the exit
    // status.
    for (const std::size_t index : report.skipped) {
        err << kProgramName << ": " << plan.folder << ExtractFileName(package.entries[index].name)
            << ": exists; skipped\n";
    }
    ExitStatus status = kExitSuccess;
    // One failure is enough for a failing exit status, while the files that were written are still
    // listed below under verbose.
    for (const auto& failure : report.failures) {
        ReportFailure(err, source, failure.second);
        status = kExitFailure;
    }
    if (options.verbose) {
        for (const std::size_t index : report.written) {
            out << plan.folder << EscapedForLine(ExtractFileName(package.entries[index].name))
                << "\n";
        }
    }
    return status;
}

}  // namespace

Command ExtractCommand() {
    return Define<ExtractCommandOptions>(
        {.name = "extract",
         .options = {Flag('n', "no-clobber", &ExtractCommandOptions::noClobber,
                          "keeps the files that are there"),
                     IndexOption(&ExtractCommandOptions::index),
                     DirectoryOption(&ExtractCommandOptions::directory),
                     Flag('p', "to-stdout", &ExtractCommandOptions::toStdout,
                          "writes the data to standard output instead"),
                     Flag(0, "sync", &ExtractCommandOptions::sync,
                          "flushes the files to disk once at the end"),
                     ExcludeOption(&ExtractCommandOptions::exclude)},
         .operands = "PACKAGE [NAME...]",
         .leastOperands = 1,
         .summary = "writes the entries that the NAMEs or patterns select (every entry "
                    "when none is given), replacing files there; a name held by several "
                    "entries is written once, with the first one's data",
         .run = Extract});
}

}  // namespace skn::cli
