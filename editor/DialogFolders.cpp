/*
 * Decides where a file dialog opens, shows it, and keeps the folder of the result for the next
 * dialog of the same kind. ChooseFile and ChooseFiles build a request around StartFolder, hand it
 * to the prompt and pass the first chosen path to Chosen, whose record InitialFolder reads back
 * the next time. A cancelled dialog returns early and leaves the remembered folders as they were.
 */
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
    // Overwrites the earlier folder of this kind only; the other kinds keep theirs.
    chosen_[kind] = FolderOf(path);
}

namespace {

std::string StartFolder(const DialogFolders* folders, FileDialogKind kind,
                        const std::optional<std::string>& startFolder) {
    // A folder given by the caller wins over a remembered one, and the current folder is looked up
    // only when there is no DialogFolders.
    if (startFolder) return *startFolder;
    return folders ? folders->InitialFolder(kind) : CurrentFolder();
}

}  // namespace

std::string ChooseFile(Prompt& prompt, DialogFolders* folders, FileDialogKind kind,
                       const std::string& title, const std::vector<FileFilter>& filters,
                       const std::optional<std::string>& startFolder) {
    const FileRequest request{title, filters, StartFolder(folders, kind, startFolder)};
    const bool save = kind == FileDialogKind::SaveAs || kind == FileDialogKind::SavePng;
    const std::optional<FileChoice> choice =
        save ? prompt.ShowSaveDialog(request) : prompt.ShowOpenDialog(request);
    if (!choice || choice->paths.empty()) return {};
    // Recorded even when startFolder overrode the start, so a later call without one begins here.
    if (folders) folders->Chosen(kind, choice->paths.front());
    return choice->paths.front();
}

std::vector<std::string> ChooseFiles(Prompt& prompt, DialogFolders* folders, FileDialogKind kind,
                                     const std::string& title,
                                     const std::vector<FileFilter>& filters) {
    FileRequest request{title, filters, StartFolder(folders, kind, std::nullopt)};
    request.multiple = true;
    std::optional<FileChoice> choice = prompt.ShowOpenDialog(request);
    if (!choice || choice->paths.empty()) return {};
    if (folders) folders->Chosen(kind, choice->paths.front());
    // Moved out last, since Chosen still needs the first path.
    return std::move(choice->paths);
}

}  // namespace skn
