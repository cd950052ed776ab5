#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/Paths.h"
#include "editor/Prompt.h"

namespace skn {

// The bare system dialogs, with no checks of their own: an open dialog that does not insist
// on an existing file and a save dialog that does not ask before replacing one.
class SystemDialogs {
  public:
    virtual ~SystemDialogs() = default;
    // The name or names the user confirmed, with the filter selected then; nullopt on cancel
    // or failure. The dialog offers no file name of its own.
    virtual std::optional<FileChoice> OpenFile(const FileRequest& request) = 0;
    virtual std::optional<FileChoice> SaveFile(const FileRequest& request) = 0;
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

// The pattern whose extension a save dialog gives a name under `filter`: its first one, or
// "" when it has none.
std::string SavePattern(const FileFilter& filter);

// The chosen existing plain file, or each of several (`multiple`) in the order chosen; nullopt
// when cancelled. The system dialog starts in InitialFolderFor(request.initialFolder). A
// missing file gets the "File not found." box naming it and the dialog again, with the
// filter selected last and no file name.
std::optional<FileChoice> ShowOpenDialog(SystemDialogs& system, MessageBoxes& boxes,
                                         FileRequest request);

// The path to write with the selected filter's extension applied, or nullopt when cancelled.
// An existing file is written only after Yes to the replace question; No shows the dialog
// again. Without filters the chosen path comes back as it is, without any question.
std::optional<FileChoice> ShowSaveDialog(SystemDialogs& system, MessageBoxes& boxes,
                                         FileRequest request);

// Path of the chosen folder without a trailing separator (a root keeps its own), or "" when
// cancelled.
std::string BrowseForFolder(SystemDialogs& system, const std::string& title,
                            PathStyle style = kNativePathStyle);

}  // namespace skn
