#pragma once

#include <functional>
#include <vector>

#include "core/Package.h"
#include "editor/DialogFolders.h"
#include "editor/Prompt.h"

class QDialog;
class QWidget;

namespace skn {

// Shows one viewer and returns once it has been closed. The default runs it modally.
using ViewerRunner = std::function<void(QDialog& viewer)>;

// Opens the entries at the selected list rows (ascending) one after the other, modal over
// owner: ".INI"/".TXT" in the text viewer, which ends the walk, ".B15"/".TGF" in the image
// viewer. Other names and rows outside the package are passed over; damaged entries and
// malformed pictures are reported through prompt (a malformed picture still opens, showing
// what was drawn). Returns when the last viewer has closed. run, when given, stands in for
// the modal loop of each fully prepared viewer. folders, when given, is where the viewers' file
// dialogs start and what they remember.
void ViewSelectedEntries(QWidget* owner, const std::vector<int>& selectedRows,
                         const SkinPackage& package, Prompt& prompt, const ViewerRunner& run = {},
                         DialogFolders* folders = nullptr);

}  // namespace skn
