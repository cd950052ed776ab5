#pragma once

#include <string>
#include <vector>

#include "core/Status.h"

namespace skn {

// An application that the desktop offers for a kind of file.
struct DesktopApplication {
    std::string id;    // the desktop entry's ID, such as "org.gnome.gedit.desktop"
    std::string name;  // as the desktop shows it, in the user's language
    std::string icon;  // a theme icon's name or an icon file's path, or ""
};

// The applications that the desktop's own database (the XDG desktop entries and mimeapps.list
// files, read by GIO) registers for the MIME type, in the desktop's order: the default first,
// then the recommended ones, then the others that can open it. Empty when there is none.
std::vector<DesktopApplication> ApplicationsForType(const std::string& mimeType);

// Starts the application on the file, as the file manager does. Fails naming the application:
// NotFound when its desktop entry or its program has gone since the list was made, OpenFailed
// "cannot start the program" with GIO's reason when GIO cannot start it. A program that starts
// and then fails is not seen: GIO starts it through a small launcher of its own.
Status LaunchApplication(const DesktopApplication& application, const std::string& path);

// The words of a command line as a POSIX shell splits them: single and double quotes,
// backslashes, no expansion of variables, globs or commands (g_shell_parse_argv). Fails with
// Malformed and the parser's reason for an unfinished quote or an empty line.
Result<std::vector<std::string>> SplitCommandLine(const std::string& line);

}  // namespace skn
