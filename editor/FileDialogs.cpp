/*
 * Puts checks and path rules around the bare system dialogs. ShowOpenDialog and ShowSaveDialog
 * work on their own copy of the request and loop until the user cancels or the choice passes:
 * every opened file must exist, and a save path first gets its extension and then, if the file
 * exists, a replace question. The filter picked in one round is stored in the request, so the next
 * round starts with it. BrowseForFolder only tidies the folder that comes back.
 */
#include "editor/FileDialogs.h"

#include <algorithm>
#include <cctype>

#include "core/FileSystem.h"
#include "core/Translation.h"

namespace skn {

// Each pass of the loop moves start past one delimiter: for "a|b|c" and n = 2, start becomes 2 and
// end 3, which gives "b". A delimiter at the very end leaves start at the text's size, which
// substr accepts and answers with "".
std::string GetFilterToken(const std::string& text, const std::string& delimiter, std::int32_t n) {
    if (n < 1 || delimiter.empty()) return {};
    const char d = delimiter[0];
    std::size_t start = 0;
    for (std::int32_t field = 1; field < n; ++field) {
        const auto next = text.find(d, start);
        if (next == std::string::npos) return {};
        start = next + 1;
    }
    const auto end = text.find(d, start);
    return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

namespace {

// The lambda takes unsigned char because std::toupper is undefined for negative values, which a
// plain char may hold for bytes above 127.
std::string Upper(std::string text) {
    // Byte-wise ASCII only: other bytes of a UTF-8 text stay as they are.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

// The roots known here are the bare separator in either style and, for Windows, a drive such as
// "C:\". Their separator is part of the path and must stay.
bool IsRoot(const std::string& folder, PathStyle style) {
    const char sep = PathSeparator(style);
    if (folder.size() == 1) return folder[0] == sep;
    return style == PathStyle::Windows && folder.size() == 3 && folder[1] == ':' &&
           folder[2] == sep;
}

}  // namespace

std::string InitialFolderFor(const std::string& folder, PathStyle style) {
    const char sep = PathSeparator(style);
    if (!folder.empty() && folder.back() == sep) return folder;
    return folder + sep;
}

std::string ApplyExtensionRule(const std::string& path, const std::string& pattern) {
    const auto patternDot = pattern.rfind('.');
    if (patternDot == std::string::npos) return path;
    const std::string extension = pattern.substr(patternDot);
    // "*.*" needs its own branch, or the literal ".*" would be appended as an extension.
    const bool anyPattern = pattern == "*.*";

    // The last dot anywhere in the path counts, even one inside a folder name.
    const auto dot = path.rfind('.');
    // A last dot with nothing or only spaces after it does not count as an extension.
    const bool hasExtension =
        dot != std::string::npos && path.find_first_not_of(' ', dot + 1) != std::string::npos;

    if (hasExtension) {
        // With "*.skn", "a.SKN" stays and "a.txt" becomes "a.txt.skn". For "/v1.2/skin" the part
        // compared is ".2/skin", which differs too, so the result is "/v1.2/skin.skn".
        if (!anyPattern && Upper(path.substr(dot)) != Upper(extension)) return path + extension;
        return path;
    }
    const bool endsWithDot = !path.empty() && path.back() == '.';
    if (anyPattern) return endsWithDot ? path.substr(0, path.size() - 1) : path;
    // The extension carries its own dot, so "skin." takes just "skn" while "skin" takes ".skn".
    return endsWithDot ? path + extension.substr(1) : path + extension;
}

namespace {

void ShowFileNotFound(MessageBoxes& boxes, const std::string& path) {
    boxes.ShowMessage(FillIn(Translate("FileDialogs",
                                       "%1\nFile not found.\n"
                                       "Please verify the correct file name was "
                                       "given."),
                             {path}),
                      MessageIcon::Exclamation, MessageButtons::Ok,
                      Translate("FileDialogs", "Open"));
}

}  // namespace

std::string SavePattern(const FileFilter& filter) {
    return filter.patterns.empty() ? std::string() : filter.patterns.front();
}

std::optional<FileChoice> ShowOpenDialog(SystemDialogs& system, MessageBoxes& boxes,
                                         FileRequest request) {
    request.initialFolder = InitialFolderFor(request.initialFolder);
    for (;;) {
        std::optional<FileChoice> choice = system.OpenFile(request);
        if (!choice || choice->paths.empty()) return std::nullopt;
        request.selectedFilter = choice->filter;
        // The list is known not to be empty here, so this can only shorten it.
        if (!request.multiple) choice->paths.resize(1);
        // Only the first missing name is reported, and one missing file sends the whole choice
        // back to the dialog.
        const auto missing =
            std::find_if(choice->paths.begin(), choice->paths.end(),
                         [](const std::string& path) { return !FileExists(path); });
        if (missing == choice->paths.end()) return choice;
        ShowFileNotFound(boxes, *missing);
    }
}

std::optional<FileChoice> ShowSaveDialog(SystemDialogs& system, MessageBoxes& boxes,
                                         FileRequest request) {
    request.initialFolder = InitialFolderFor(request.initialFolder);
    request.multiple = false;
    for (;;) {
        std::optional<FileChoice> choice = system.SaveFile(request);
        if (!choice || choice->paths.empty()) return std::nullopt;
        request.selectedFilter = choice->filter;
        choice->paths.resize(1);
        if (request.filters.empty()) return choice;
        // A filter index beyond the list gives an empty pattern, which ApplyExtensionRule answers
        // with the path unchanged.
        const std::string pattern = choice->filter < request.filters.size()
                                        ? SavePattern(request.filters[choice->filter])
                                        : std::string();
        std::string& path = choice->paths.front();
        path = ApplyExtensionRule(path, pattern);
        // Asked after the extension is applied, because the final name is the one that would be
        // overwritten: "skin" typed under "*.skn" asks about "skin.skn".
        if (!FileExists(path) || boxes.ConfirmReplace(path)) return choice;
    }
}

// Stripping stops at a root: in the "/" style "/home/me//" gives "/home/me", while "///" gives
// "/".
std::string BrowseForFolder(SystemDialogs& system, const std::string& title, PathStyle style) {
    std::string folder = system.BrowseFolder(title);
    const char sep = PathSeparator(style);
    while (!folder.empty() && folder.back() == sep && !IsRoot(folder, style)) folder.pop_back();
    return folder;
}

}  // namespace skn
