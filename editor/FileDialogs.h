#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/Paths.h"
#include "editor/Prompt.h"

namespace skn {

// What a system file dialog is given and what it gives back. Filled afresh for every showing.
struct FileDialogRecord {
    std::string title;               // the dialog's window title, exactly
    std::string filter;              // description/pattern pairs, each followed by a NUL
    std::string initialFolder;       // the folder shown first; always ends with a separator
    std::int32_t filterIndex = 1;    // in: the pair selected first; out: the pair at confirmation
    std::string file;                // out: the chosen path; never pre-filled
    bool multiple = false;           // in: an open dialog may confirm several existing files
    std::vector<std::string> files;  // out, with multiple: every chosen path, `file` the first
};

// The bare system dialogs, with no checks of their own: an open dialog that does not insist
// on an existing file and a save dialog that does not ask before replacing one.
class SystemDialogs {
  public:
    virtual ~SystemDialogs() = default;
    // True when the user confirmed a name; then record.file and record.filterIndex are set.
    // False on cancel or failure, with the record's outputs untouched.
    virtual bool GetOpenFileName(FileDialogRecord& record) = 0;
    virtual bool GetSaveFileName(FileDialogRecord& record) = 0;
    // The chosen folder, or "" on cancel or when the choice has no file-system path.
    // `title` is the instruction shown with the folder tree.
    virtual std::string BrowseFolder(const std::string& title) = 0;
};

// The n-th (1-based) field of text split at delimiter; "" when n is beyond the fields, below
// 1, or the delimiter is empty (only its first character is used otherwise).
std::string GetFilterToken(const std::string& text, const std::string& delimiter, std::int32_t n);

// The folder as a file dialog gets it: the separator appended unless it already ends with one;
// "" becomes the bare separator.
std::string InitialFolderFor(const std::string& folder, PathStyle style = kNativePathStyle);

// The path with the extension of `pattern` (such as "*.skn") applied: appended when the path
// has none or a different one (compared case-blind), completing a final dot rather than
// doubling it; with "*.*" one final dot is dropped. A pattern without a dot changes nothing.
std::string ApplyExtensionRule(const std::string& path, const std::string& pattern);

// Path of an existing plain file, or "" when cancelled. A missing file gets the "File not
// found." box and the dialog again, with the last selected pair and no file name.
// `filterIndex` is updated on every confirmed name.
std::string ShowOpenDialog(SystemDialogs& system, MessageBoxes& boxes, const std::string& title,
                           const std::string& filter, const std::string& initialFolder,
                           std::int32_t& filterIndex);

// Paths of one or more existing plain files, in the order chosen, or none when cancelled.
// When one of them is missing, the "File not found." box names it and the dialog comes again.
std::vector<std::string> ShowOpenFilesDialog(SystemDialogs& system, MessageBoxes& boxes,
                                             const std::string& title, const std::string& filter,
                                             const std::string& initialFolder,
                                             std::int32_t& filterIndex);

// Path to write with the selected pattern's extension applied, or "" when cancelled. An
// existing file is written only after Yes to the replace question; No shows the dialog again.
// An empty filter text returns the chosen path as it is, without any question.
std::string ShowSaveDialog(SystemDialogs& system, MessageBoxes& boxes, const std::string& title,
                           const std::string& filter, const std::string& initialFolder,
                           std::int32_t& filterIndex);

// Path of the chosen folder without a trailing separator (a root keeps its own), or "" when
// cancelled.
std::string BrowseForFolder(SystemDialogs& system, const std::string& title,
                            PathStyle style = kNativePathStyle);

}  // namespace skn
