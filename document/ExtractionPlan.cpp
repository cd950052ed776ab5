#include "document/ExtractionPlan.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <unordered_set>

#include "core/CodePage.h"
#include "core/FileSystem.h"
#include "core/Paths.h"
#include "core/Translation.h"

namespace skn {

Status DuplicateTargetFault(const SkinEntry& entry) {
    return {ErrorCode::Exists,
            FillIn(Translate("Document", "entry \"%1\""),
                   {EscapedForLine(ToCharacterView(entry.name))}),
            Translate("Document", "another selected entry has the same name")};
}

std::size_t ExtractionPlan::ExistingCount() const {
    return static_cast<std::size_t>(std::count_if(items.begin(), items.end(), [](const auto& item) {
        return item.action == ExtractionItem::Action::Write && item.exists;
    }));
}

ExtractionPlan PlanExtraction(const SkinPackage& package, const std::string& ownPath,
                              const std::vector<std::size_t>& indexes, const std::string& folder,
                              const std::string& suffix) {
    ExtractionPlan plan;
    plan.folder = folder;
    if (!plan.folder.empty() && plan.folder.back() != PathSeparator()) {
        plan.folder += PathSeparator();
    }
    std::unordered_set<std::string> taken;
    const std::size_t nameLimit =
        suffix.empty() ? 0 : FileNameLimit(ParentFolder(plan.folder + "x"));
    // The package's own file is never a target: writing it would destroy what is read.
    const std::optional<FileIdentity> own = ownPath.empty() ? std::nullopt : IdentityOf(ownPath);
    // In an empty folder no name stands, the package's own file's included: one look at the
    // folder instead of one at each target.
    std::error_code error;
    const std::string listed = plan.folder.empty() ? "." : plan.folder;
    plan.folderEmpty = std::filesystem::is_directory(listed, error) &&
                       std::filesystem::is_empty(listed, error) && !error;
    for (const std::size_t index : indexes) {
        if (index >= package.entries.size()) continue;
        ExtractionItem item;
        item.index = index;
        item.fileName = ExtractFileName(package.entries[index].name) + suffix;
        // A suffix may take a name of the longest kind past what the file system holds; the
        // file then gets a shorter name, which the caller reports.
        if (!suffix.empty() && item.fileName.size() > nameLimit) {
            item.fileName =
                FitFileName(ExtractFileName(package.entries[index].name), suffix, nameLimit);
        }
        item.target = plan.folder + item.fileName;
        if (taken.contains(item.fileName)) {
            item.action = ExtractionItem::Action::Duplicate;
        } else if (Status check = CheckExtractName(package.entries[index].name); !check) {
            item.action = ExtractionItem::Action::Refused;
            item.refusal = std::move(check);
        } else if (Status own_input =
                       plan.folderEmpty ? Status{} : RefuseOwnInput(item.target, own);
                   !own_input) {
            item.action = ExtractionItem::Action::Refused;
            item.refusal = std::move(own_input);
        } else {
            taken.insert(item.fileName);
            // Any name counts, a link or a folder too, as lstat sees it: keeping existing
            // files must keep every one.
            item.exists = !plan.folderEmpty && IdentityOf(item.target, false).has_value();
        }
        plan.items.push_back(std::move(item));
    }
    return plan;
}

ExtractionReport ExtractPlanned(const SkinPackage& package, const ExtractionPlan& plan,
                                ExistingFiles existing,
                                const std::function<bool(std::size_t)>& step,
                                const ExtractOptions& options) {
    // Batches keep the threads busy and still let the user stop between them.
    constexpr std::size_t kBatch = 64;
    ExtractionReport report;
    for (std::size_t start = 0; start < plan.items.size(); start += kBatch) {
        if (step && !step(start)) {
            report.stopped = true;
            break;
        }
        const std::size_t end = std::min(plan.items.size(), start + kBatch);
        auto writes = [&](const ExtractionItem& item) {
            return item.action == ExtractionItem::Action::Write &&
                   !(item.exists && existing == ExistingFiles::Skip);
        };
        std::vector<ExtractTarget> targets;
        for (std::size_t i = start; i < end; ++i) {
            if (writes(plan.items[i]))
                targets.push_back({plan.items[i].target, plan.items[i].index});
        }
        ExtractOptions batchOptions = options;
        batchOptions.targetsAbsent = plan.folderEmpty;
        // A name that appears after the plan was made is kept too.
        if (existing == ExistingFiles::Skip) batchOptions.replace = false;
        std::vector<Status> results = ExtractEntries(targets, package, batchOptions);
        std::size_t next = 0;
        for (std::size_t i = start; i < end; ++i) {
            const ExtractionItem& item = plan.items[i];
            if (writes(item)) {
                Status& result = results[next++];
                if (result) {
                    report.written.push_back(item.index);
                } else if (existing == ExistingFiles::Skip && result.code() == ErrorCode::Exists) {
                    report.skipped.push_back(item.index);
                } else {
                    report.failures.emplace_back(item.index, std::move(result));
                }
            } else if (item.action == ExtractionItem::Action::Write) {
                report.skipped.push_back(item.index);
            } else if (item.action == ExtractionItem::Action::Refused) {
                report.failures.emplace_back(item.index, item.refusal);
            } else {
                report.failures.emplace_back(item.index,
                                             DuplicateTargetFault(package.entries[item.index]));
            }
        }
    }
    return report;
}

}  // namespace skn
