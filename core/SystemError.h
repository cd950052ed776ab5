#pragma once

#include <string>

namespace skn {

// The system's text for the errno value `error`, in the language of the messages around it:
// the C locale's English while no translation is installed (skntool, the English editor),
// whatever the environment's locale; the translated text when one is.
std::string SystemErrorText(int error);

}  // namespace skn
