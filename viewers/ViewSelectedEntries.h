#pragma once

#include <vector>

#include "Prompt.h"
#include "SkinPackage.h"

class QWidget;

namespace skn {

// Opens the entries at the selected list rows (ascending) one after the other, modal over
// owner: ".INI"/".TXT" in the text viewer, which ends the walk, ".B15"/".TGF" in the image
// viewer. Other names are passed over; damaged entries and malformed pictures are reported
// through prompt. Returns when the last viewer has closed.
void ViewSelectedEntries(QWidget* owner, const std::vector<int>& selectedRows,
                         const SkinPackage& package, Prompt& prompt);

}  // namespace skn
