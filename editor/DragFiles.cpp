#include "editor/DragFiles.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <string_view>
#include <system_error>
#include <utility>

#include "core/FileReading.h"
#include "core/FileSystem.h"
#include "core/Paths.h"

namespace skn {

namespace {

std::uint64_t HashOf(const ByteBuffer& data) {
    return std::hash<std::string_view>{}(
        std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
}

// The hash only narrows the search: the file itself must still hold the data, since another
// program may have changed it and two different data may share a hash.
bool StillHolds(const std::string& path, const ByteBuffer& data) {
    const std::optional<FileIdentity> identity = IdentityOf(path, false);
    if (!identity || identity->size != static_cast<std::int64_t>(data.size())) return false;
    const Result<ByteBuffer> bytes = ReadRegularFile(path, data.size() + 1);
    return bytes && bytes.value() == data;
}

}  // namespace

DragFiles::DragFiles(std::string folder) : folder_(std::move(folder)) {
    if (!folder_.empty() && folder_.back() != PathSeparator()) folder_ += PathSeparator();
}

std::string DragFiles::SlotFolder(std::size_t slot) const {
    return folder_ + std::to_string(slot) + PathSeparator();
}

DragFiles::Plan DragFiles::PlanDrag(const SkinPackage& package,
                                    const std::vector<std::size_t>& indexes) const {
    Plan plan;
    plan.toWrite.folder = folder_;
    // The first subfolder stands for all of them: the names, refusals and duplicates are the
    // same in each.
    const ExtractionPlan names = PlanExtraction(package, {}, indexes, SlotFolder(1));
    for (const ExtractionItem& item : names.items) {
        if (item.action != ExtractionItem::Action::Write) continue;
        const ByteBuffer& data = package.entries[item.index].data;
        const auto known = written_.find(item.fileName);
        const std::vector<Written> none;
        const std::vector<Written>& versions = known == written_.end() ? none : known->second;
        const std::uint64_t hash = HashOf(data);
        const auto same = std::find_if(versions.begin(), versions.end(), [&](const Written& w) {
            return w.size == data.size() && w.hash == hash && StillHolds(w.path, data);
        });
        if (same != versions.end()) {
            plan.files.push_back({item.index, same->path, true});
            continue;
        }
        // A subfolder where nothing of that name stands yet, so that no file handed out
        // before changes under the program that took it.
        std::size_t slot = 1;
        ExtractionItem write = item;
        for (;; ++slot) {
            write.target = SlotFolder(slot) + item.fileName;
            if (!IdentityOf(write.target, false)) break;
        }
        write.exists = false;
        plan.files.push_back({item.index, write.target, false});
        plan.toWrite.items.push_back(std::move(write));
    }
    return plan;
}

std::vector<DragFile> DragFiles::Files(const SkinPackage& package,
                                       const std::vector<std::size_t>& indexes,
                                       const std::function<bool(std::size_t)>& step) {
    Plan plan = PlanDrag(package, indexes);
    std::set<std::string> folders;
    for (const ExtractionItem& item : plan.toWrite.items) folders.insert(ParentFolder(item.target));
    for (const std::string& folder : folders) {
        std::error_code ignored;
        // A folder that cannot be made fails its files' writing below, with its reason.
        std::filesystem::create_directory(folder, ignored);
    }
    // Replace would only meet a name that appeared since the plan; Skip keeps it.
    // What needs no writing counts as done from the start.
    const std::size_t ready = indexes.size() - plan.toWrite.items.size();
    std::function<bool(std::size_t)> writtenStep;
    if (step) writtenStep = [&](std::size_t done) { return step(ready + done); };
    const ExtractionReport report =
        ExtractPlanned(package, plan.toWrite, ExistingFiles::Skip, writtenStep);
    const std::set<std::size_t> written(report.written.begin(), report.written.end());
    if (report.stopped) {
        // Each file is written whole or not at all, so only whole ones go here.
        for (const DragFile& file : plan.files) {
            std::error_code ignored;
            if (!file.reused && written.contains(file.index)) {
                std::filesystem::remove(file.path, ignored);
            }
        }
        return {};
    }
    std::vector<DragFile> files;
    for (DragFile& file : plan.files) {
        if (!file.reused) {
            if (!written.contains(file.index)) continue;
            const ByteBuffer& data = package.entries[file.index].data;
            const std::string name = FileNameOf(file.path);
            written_[name].push_back({data.size(), HashOf(data), file.path});
        }
        files.push_back(std::move(file));
    }
    return files;
}

}  // namespace skn
