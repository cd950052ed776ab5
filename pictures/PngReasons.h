#pragma once

#include <string>

namespace skn {

// The PNG library's reason for a failure, as a message shows it: its own English words when
// no translation is installed (skntool), else in the installed language, a reason it does
// not know given as the PNG data being damaged, so that no English is left in between.
std::string PngReasonText(const char* libraryText);

}  // namespace skn
