#include "editor/DialogFolders.h"

#include <utility>

#include "core/FileSystem.h"
#include "core/Paths.h"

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

}  // namespace skn
