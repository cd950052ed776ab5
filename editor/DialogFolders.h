#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "editor/Prompt.h"

namespace skn {

// The file dialogs that remember, each on its own, where the user last chose a file.
enum class FileDialogKind { Open, InsertFile, SaveAs, Replace, ImportPicture, SavePng };

// Where each file dialog of one run starts: the folder the editor was started in, until the
// user chooses a file with that dialog; from then on the folder of that file. Held in memory
// only, so every run starts afresh.
class DialogFolders {
  public:
    // Dialogs start in startFolder until a choice is made; by default the current folder.
    DialogFolders();
    explicit DialogFolders(std::string startFolder);

    const std::string& startFolder() const { return start_; }

    // The folder the dialog of this kind starts in now.
    std::string InitialFolder(FileDialogKind kind) const;
    // Remembers the folder of the path the user chose with that dialog; "" is ignored.
    void Chosen(FileDialogKind kind, const std::string& path);

  private:
    std::string start_;
    std::map<FileDialogKind, std::string> chosen_;
};

// Shows the file dialog of `kind` (the save dialog for SaveAs and SavePng, the open dialog for
// the others) with `title` and `filters` (the first one selected), in `startFolder` when
// given, else where that dialog last chose, and remembers the folder of the choice there.
// Without folders (nullptr) it starts in the current folder and remembers nothing. The chosen
// path, or "" when cancelled.
std::string ChooseFile(Prompt& prompt, DialogFolders* folders, FileDialogKind kind,
                       const std::string& title, const std::vector<FileFilter>& filters,
                       const std::optional<std::string>& startFolder = std::nullopt);

// The open dialog of `kind` for one or more existing files, in the order chosen, or none when
// cancelled; otherwise as ChooseFile, remembering the folder of the first.
std::vector<std::string> ChooseFiles(Prompt& prompt, DialogFolders* folders, FileDialogKind kind,
                                     const std::string& title,
                                     const std::vector<FileFilter>& filters);

}  // namespace skn
