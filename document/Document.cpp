#include "document/Document.h"

#include <algorithm>

#include "core/CodePage.h"
#include "core/FileSystem.h"
#include "core/PackageIo.h"
#include "core/Paths.h"

namespace skn {

std::size_t ExtractionPlan::ExistingCount() const {
    return static_cast<std::size_t>(std::count_if(items.begin(), items.end(), [](const auto& item) {
        return item.action == ExtractionItem::Action::Write && item.exists;
    }));
}

Document::Document() { ResetPackage(package_); }

std::string Document::QuestionName() const { return path_.empty() ? "Untitled" : path_; }

std::string Document::Caption() const {
    if (state_ == DocumentState::NoDocument) return kProgramName;
    const std::string name =
        state_ == DocumentState::NewDocument ? std::string("Untitled") : FileNameOf(path_);
    return name + (modified_ ? "*" : "") + " - " + kProgramName;
}

void Document::Transition(DocumentState state, std::string path, bool modified) {
    state_ = state;
    path_ = std::move(path);
    modified_ = modified;
    if (observer_) observer_->StateChanged();
}

void Document::MarkModified() {
    if (modified_) {
        // The caption is the same; still tell, so a view that counts changes sees each one.
        if (observer_) observer_->StateChanged();
        return;
    }
    Transition(state_, path_, true);
}

void Document::New() {
    ResetPackage(package_);
    if (observer_) observer_->EntriesReset();
    Transition(DocumentState::NewDocument, {}, false);
}

Status Document::Open(const std::string& path) {
    // Loaded aside, so that a file that fails leaves the open document as it was.
    SkinPackage loaded;
    if (Status status = LoadPackage(path, loaded); !status) return status;
    package_ = std::move(loaded);
    if (observer_) observer_->EntriesReset();
    Transition(DocumentState::OpenedDocument, path, false);
    return {};
}

Status Document::SaveTo(const std::string& path) {
    if (Status status = SavePackage(path, package_); !status) return status;
    Transition(DocumentState::OpenedDocument, path, false);
    return {};
}

void Document::Close() {
    ResetPackage(package_);
    if (observer_) observer_->EntriesReset();
    Transition(DocumentState::NoDocument, {}, false);
}

Status Document::Insert(const std::string& path) {
    if (Status status = InsertFile(path, package_); !status) return status;
    if (observer_) observer_->EntriesInserted(package_.entries.size() - 1, 1);
    MarkModified();
    return {};
}

void Document::Delete(std::vector<std::int32_t> rows) {
    const auto count = static_cast<std::int32_t>(package_.entries.size());
    std::erase_if(rows, [count](std::int32_t row) { return row < 0 || row >= count; });
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    if (rows.empty()) return;
    RemoveEntries(rows, package_);
    if (observer_) observer_->EntriesRemoved(rows);
    MarkModified();
}

void Document::SetId(std::string idBytes) {
    package_.id = std::move(idBytes);
    // The file stores the ID's byte count.
    package_.idLength = static_cast<std::int32_t>(package_.id.size());
    MarkModified();
}

ExtractionPlan Document::PlanExtraction(const std::vector<std::size_t>& indexes,
                                        const std::string& folder) const {
    ExtractionPlan plan;
    plan.folder = folder;
    if (!plan.folder.empty() && plan.folder.back() != PathSeparator()) {
        plan.folder += PathSeparator();
    }
    std::vector<std::string> taken;
    for (const std::size_t index : indexes) {
        if (index >= package_.entries.size()) continue;
        ExtractionItem item;
        item.index = index;
        item.fileName = ExtractFileName(package_.entries[index].name);
        item.target = plan.folder + item.fileName;
        if (std::find(taken.begin(), taken.end(), item.fileName) != taken.end()) {
            item.action = ExtractionItem::Action::Duplicate;
        } else if (Status check = CheckExtractName(package_.entries[index].name); !check) {
            item.action = ExtractionItem::Action::Refused;
            item.refusal = std::move(check);
        } else {
            taken.push_back(item.fileName);
            item.exists = FileExists(item.target);
        }
        plan.items.push_back(std::move(item));
    }
    return plan;
}

ExtractionReport Document::Extract(const ExtractionPlan& plan, ExistingFiles existing) const {
    ExtractionReport report;
    for (const ExtractionItem& item : plan.items) {
        switch (item.action) {
            case ExtractionItem::Action::Duplicate:
                report.failures.emplace_back(
                    item.index,
                    Status(ErrorCode::Exists,
                           "entry \"" + ToCharacterView(package_.entries[item.index].name) + "\"",
                           "another selected entry has the same name"));
                continue;
            case ExtractionItem::Action::Refused:
                report.failures.emplace_back(item.index, item.refusal);
                continue;
            case ExtractionItem::Action::Write:
                break;
        }
        if (item.exists && existing == ExistingFiles::Skip) {
            report.skipped.push_back(item.index);
            continue;
        }
        Status status = ExtractEntryAt(item.target, item.index, package_);
        if (status) {
            report.written.push_back(item.index);
        } else {
            report.failures.emplace_back(item.index, std::move(status));
        }
    }
    return report;
}

}  // namespace skn
