#pragma once

#include <map>
#include <string>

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

}  // namespace skn
