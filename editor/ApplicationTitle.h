#pragma once

#include <string>

namespace skn {

// The process-wide application title: the title of every message box that has none of its
// own. Starts as "Quillfire2 Skin Editor", in the installed translation; the main window
// keeps it equal to its caption. An empty title goes back to the program's name.
std::string ApplicationTitle();
void SetApplicationTitle(const std::string& title);

}  // namespace skn
