/*
 * Lists the entries of a package, all or only those selected by names and patterns, as plain
 * names, as tab-separated columns or as JSON. List loads the directory, SelectForListing reduces
 * it to a list of indexes in package order, and one of the two output forms walks that list. An
 * index serves both the package's entries and the layout's directory records, so the two must stay
 * parallel.
 */
#include "cli/ListCommand.h"

#include <cstddef>
#include <string>
#include <vector>

#include "cli/CommandHelpers.h"
#include "cli/Json.h"
#include "cli/TextForms.h"
#include "core/CodePage.h"
#include "core/Package.h"
#include "core/PackageIo.h"
#include "core/Paths.h"

namespace skn::cli {

namespace {

// The entries that list shows, in package order: every one that a NAME (a name or a pattern)
// selects, all when none is given, less the excluded ones; false after reporting each NAME
// that selects nothing.
bool SelectForListing(const ListOptions& options, const SkinPackage& package,
                      std::vector<std::size_t>& shown, std::ostream& err) {
    // With the package as sole operand every flag starts true; otherwise they start false and each
    // NAME sets its own. Flags instead of a list keep package order and show an entry once even if
    // several NAMEs select it.
    std::vector<bool> selected(package.entries.size(), options.operands.size() == 1);
    bool allFound = true;
    for (auto typed = options.operands.begin() + 1; typed != options.operands.end(); ++typed) {
        const std::vector<std::int32_t> matches = EntriesFor(package, *typed, false);
        if (matches.empty()) {
            ReportFailure(err, options.operands[0], NoEntry(*typed, false));
            // The loop goes on, so that one run reports all the NAMEs that select nothing.
            allFound = false;
        }
        for (const std::int32_t at : matches) selected[static_cast<std::size_t>(at)] = true;
    }
    for (std::size_t i = 0; i < package.entries.size(); ++i) {
        // Exclusion comes after the check for matches: a NAME whose matches are all excluded is no
        // failure, and the listing may then be empty.
        if (selected[i] && !Excluded(options.exclude, package.entries[i])) shown.push_back(i);
    }
    return allFound;
}

ExitStatus List(const ListOptions& options, std::ostream& out, std::ostream& err) {
    SkinPackage package;
    PackageLayout layout;
    // Only the JSON form shows whether an entry is damaged, and the flag passed here is set for
    // that form alone; Info, which lists the damaged entries, passes true.
    if (!LoadInputDirectory(options, options.operands[0], package, options.json, err, nullptr,
                            &layout)) {
        return kExitFailure;
    }
    std::vector<std::size_t> shown;
    // Selection precedes any output, so a NAME that selects nothing leaves `out` empty even when
    // others matched.
    if (!SelectForListing(options, package, shown, err)) return kExitFailure;
    if (options.json) {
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
            json.Number(layout.directory[i].packedSize);
            json.Key("damaged");
            json.Bool(entry.damaged());
            json.EndObject();
        }
        json.EndArray();
        json.EndObject();
        out << "\n";
        return kExitSuccess;
    }
    const bool details = options.details;
    for (const std::size_t i : shown) {
        const SkinEntry& entry = package.entries[i];
        if (details) {
            // The third entry, of 1200 bytes packed into 450, begins "3", "1200", "450", each
            // followed by a tab; the name comes last.
            out << (i + 1) << "\t" << entry.size << "\t" << layout.directory[i].packedSize << "\t";
        }
        out << EscapedForLine(ToCharacterView(entry.name)) << "\n";
    }
    return kExitSuccess;
}

}  // namespace

// At least one operand is required: List reads operands[0] and SelectForListing starts at the one
// after it, both unchecked.
Command ListCommand() {
    return Define<ListOptions>(
        {.name = "list",
         .options = {Flag('l', "", &ListOptions::details,
                          "adds index, size and packed size before each name"),
                     JsonOption(&ListOptions::json), ExcludeOption(&ListOptions::exclude)},
         .operands = "PACKAGE [NAME...]",
         .leastOperands = 1,
         .summary = "entry names in package order, one a line, control characters escaped; "
                    "with NAMEs or patterns only the entries they select",
         .run = List});
}

}  // namespace skn::cli
