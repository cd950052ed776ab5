#include "editor/DialogFolders.h"

#include <utility>

#include "core/FileSystem.h"
#include "core/Paths.h"
#include "editor/Prompt.h"

namespace skn {

DialogFolders::DialogFolders() : start_(CurrentFolder()) {}

DialogFolders::DialogFolders(std::string startFolder) : start_(std::move(startFolder)) {}

std::string DialogFolders::InitialFolder(FileDialogKind kind) const {
    const auto found = chosen_.find(kind);
    return found == chosen_.end() ? start_ : found->second;
}

void DialogFolders::Chosen(FileDialogKind kind, const std::string& path) {
    if (path.empty()) return;
    chosen_[kind] = FolderOf(path);
}

namespace {

std::string StartFolder(const DialogFolders* folders, FileDialogKind kind,
                        const std::optional<std::string>& startFolder) {
    if (startFolder) return *startFolder;
    return folders ? folders->InitialFolder(kind) : CurrentFolder();
}

}  // namespace

std::string ChooseFile(Prompt& prompt, DialogFolders* folders, FileDialogKind kind,
                       const std::string& title, const std::string& filter,
                       const std::optional<std::string>& startFolder) {
    const std::string folder = StartFolder(folders, kind, startFolder);
    std::int32_t filterIndex = 1;
    const bool save = kind == FileDialogKind::SaveAs || kind == FileDialogKind::SavePng;
    std::string path = save ? prompt.ShowSaveDialog(title, filter, folder, filterIndex)
                            : prompt.ShowOpenDialog(title, filter, folder, filterIndex);
    if (folders) folders->Chosen(kind, path);
    return path;
}

std::vector<std::string> ChooseFiles(Prompt& prompt, DialogFolders* folders, FileDialogKind kind,
                                     const std::string& title, const std::string& filter) {
    std::int32_t filterIndex = 1;
    std::vector<std::string> paths = prompt.ShowOpenFilesDialog(
        title, filter, StartFolder(folders, kind, std::nullopt), filterIndex);
    if (folders && !paths.empty()) folders->Chosen(kind, paths.front());
    return paths;
}

}  // namespace skn
