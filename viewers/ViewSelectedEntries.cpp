/*
 * Returns at once, touching neither the package nor the prompt.
 */
#include "ViewSelectedEntries.h"

namespace skn {

void ViewSelectedEntries(QWidget*, const std::vector<int>&, const SkinPackage&, Prompt&) {}

}  // namespace skn
