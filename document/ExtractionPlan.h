#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/Package.h"
#include "core/PackageIo.h"
#include "core/Status.h"

namespace skn {

// What extracting a set of entries into a folder would do, entry by entry.
struct ExtractionItem {
    enum class Action { Write, Duplicate, Refused };
    std::size_t index = 0;  // the entry
    std::string fileName;   // ExtractFileName of its name
    std::string target;     // the folder followed by fileName
    Action action = Action::Write;
    Status refusal;       // why, for Refused
    bool exists = false;  // a file is at the target already (Write only)
};

struct ExtractionPlan {
    std::string folder;  // ends with the separator
    std::vector<ExtractionItem> items;
    // The folder held nothing when planned, so that no target was looked at one by one.
    bool folderEmpty = false;
    // The Write items whose target exists.
    std::size_t ExistingCount() const;
};

// The Exists failure of a Duplicate item: "entry "NAME": another selected entry has the same
// name".
Status DuplicateTargetFault(const SkinEntry& entry);

enum class ExistingFiles { Replace, Skip };

struct ExtractionReport {
    std::vector<std::size_t> written;  // entry indexes, in the plan's order
    std::vector<std::size_t> skipped;  // left alone because the file was there
    // Entries that could not be written, with the reason, in the plan's order.
    std::vector<std::pair<std::size_t, Status>> failures;
    // The user stopped the work before every item was reached.
    bool stopped = false;
};

// What extracting the package's entries at `indexes` (in that order; indexes outside the
// package are left out) into `folder` would do: an entry whose file name an earlier one
// already takes is a Duplicate, an unsafe name or a target that is the file at `ownPath` (the
// package's own file; empty for none) is Refused, and each Write notes whether anything
// stands at its target (a link or a folder too). `suffix` follows every file name (".png"
// for pictures exported as PNG); where name and suffix pass the file system's limit on a name,
// the name is cut before its extension to fit (FitFileName), so that the item's fileName is
// then not the entry's.
ExtractionPlan PlanExtraction(const SkinPackage& package, const std::string& ownPath,
                              const std::vector<std::size_t>& indexes, const std::string& folder,
                              const std::string& suffix = {});

// Writes the plan's Write items of `package` (existing targets per `existing`; with Skip, a
// name that appears meanwhile is skipped too), each atomically, on several threads, with the
// same report whatever their number. `step`, when given, is told how many items are done
// between batches and stops the work by returning false; the items not reached are then in no
// list and the report is marked stopped. Changes nothing but the targets.
ExtractionReport ExtractPlanned(const SkinPackage& package, const ExtractionPlan& plan,
                                ExistingFiles existing,
                                const std::function<bool(std::size_t)>& step = {},
                                const ExtractOptions& options = {});

}  // namespace skn
