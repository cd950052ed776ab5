/*
 * Puts files from disk into a package and saves it under the same path. Add collects the file
 * names, opens the package or starts an empty one, reads all the files, and hands the entries to
 * the Document in a single call. Messages about clashing names wait until the save has succeeded,
 * so a failed run prints none of them. AddCommand describes the command line and names Add as the
 * function to run.
 */
#include "cli/AddCommand.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cli/CommandHelpers.h"
#include "core/Package.h"
#include "core/Paths.h"
#include "document/Document.h"
#include "document/NameRules.h"

namespace skn::cli {

namespace {

namespace fs = std::filesystem;

ExitStatus Add(const AddOptions& options, std::ostream& out, std::ostream& err) {
    const std::string& path = options.operands[0];
    std::vector<std::string> files;
    if (!CollectFiles(options, options.filesFrom, options.null, 1, files, err)) return kExitFailure;
    if (files.empty())
        return UsageError(options, err, "add needs a FILE, or -T with a list of them");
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
    // The names are copied now because the entries are moved into the document next, and --verbose
    // prints them at the end.
    std::vector<std::string> names;
    for (const SkinEntry& entry : *entries) names.push_back(entry.name);
    Result<std::vector<Document::AddedEntry>> added =
        document.AddEntries(std::move(*entries), options.replace);
    // The save is tried only when adding succeeded, since || stops at the first failure.
    if (!Reported(added.status(), path, err) || !Reported(document.SaveTo(path), path, err)) {
        return kExitFailure;
    }
    const SkinPackage& package = document.package();
    std::vector<std::string> warnings;
    std::vector<std::string> notes;
    // Result i belongs to files[i], so the two lists must stay in the same order.
    for (std::size_t i = 0; i < added.value().size(); ++i) {
        const Document::AddedEntry& one = added.value()[i];
        // Names that differ only in letter case are one file for the player.
        if (!one.sameName) continue;
        // sameName counts from 0 and the message from 1: index 0 is shown as "entry 1".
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
    for (const std::string& warning : warnings) {
        err << kProgramName << ": " << path << ": warning: " << warning << "\n";
    }
    if (!options.quiet) {
        for (const std::string& note : notes)
            err << kProgramName << ": " << path << ": " << note << "\n";
    }
    if (options.verbose) {
        for (const std::string& name : names) PrintName(out, name);
    }
    return kExitSuccess;
}

}  // namespace

// One operand is enough for the parser because -T may supply the files; Add itself reports an
// empty list.
Command AddCommand() {
    return Define<AddOptions>(
        {.name = "add",
         .options = {Flag(0, "replace", &AddOptions::replace,
                          "puts a FILE into the first entry of its name"),
                     FilesFromOption(&AddOptions::filesFrom), NullOption(&AddOptions::null)},
         .operands = "PACKAGE [FILE...]",
         .leastOperands = 1,
         .summary = "inserts the FILEs in order, then saves; makes the package when it is "
                    "not there; a name held already is added again, with a warning",
         .run = Add});
}

}  // namespace skn::cli
