/*
 * Deletes entries from a package by name, pattern or index. It opens the package as a Document,
 * gathers the indexes that all the operands select, deletes them in one call and saves to the same
 * path. One operand without a match prevents the save.
 */
#include "cli/RemoveCommand.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "cli/CommandHelpers.h"
#include "document/Document.h"

namespace skn::cli {

namespace {

ExitStatus Remove(const RemoveOptions& options, std::ostream& /*out*/, std::ostream& err) {
    const bool byIndex = options.index;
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
        // The indexes stay valid throughout the loop because nothing is deleted until every
        // operand is looked up.
        for (const std::int32_t at : matches) {
            if (!Excluded(options.exclude,
                          document.package().entries[static_cast<std::size_t>(at)])) {
                doomed.push_back(at);
            }
        }
        // Tests the matches before exclusion, so a NAME whose entries are all excluded is no
        // error.
        if (matches.empty()) {
            ReportFailure(err, path, NoEntry(*typed, byIndex));
            allFound = false;
        }
    }
    if (!allFound) return kExitFailure;
    // Overlapping operands can give 4, 1, 4. Sorting makes that 1, 4, 4, and unique, which drops
    // only neighbouring repeats, then leaves 1, 4.
    std::sort(doomed.begin(), doomed.end());
    doomed.erase(std::unique(doomed.begin(), doomed.end()), doomed.end());
    document.Delete(doomed);
    if (Status status = document.SaveTo(path); !status) {
        ReportFailure(err, path, status);
        return kExitFailure;
    }
    return kExitSuccess;
}

}  // namespace

Command RemoveCommand() {
    return Define<RemoveOptions>(
        {.name = "remove",
         .options = {IndexOption(&RemoveOptions::index), ExcludeOption(&RemoveOptions::exclude)},
         .operands = "PACKAGE NAME...",
         .leastOperands = 2,
         .summary = "removes every entry of each NAME or pattern, then saves; a NAME that "
                    "matches no entry is an error and nothing is written",
         .run = Remove});
}

}  // namespace skn::cli
