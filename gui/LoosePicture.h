#pragma once

#include <memory>
#include <string>

#include "editor/DialogFolders.h"
#include "editor/Prompt.h"

namespace skn {

class ImageViewer;

// True when the file's name ends in ".B15" or ".TGF" in any letter case, the names that the
// viewers show as pictures.
bool IsLoosePicture(const std::string& path);

// A hidden image viewer, with no owner, over the picture file at path (a ".B15" or ".TGF" by
// its name), captioned with the file's name, at its zoom and background as for an entry.
// Save as PNG starts in folders (which must outlive the viewer) and reports through prompt.
// A file that cannot be read, or is no picture, is reported through prompt with its path and
// the cause, and gives null. A picture drawn only in part is reported and still shown.
std::unique_ptr<ImageViewer> OpenLoosePicture(const std::string& path, Prompt& prompt,
                                              DialogFolders& folders);

}  // namespace skn
