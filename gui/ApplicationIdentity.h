#pragma once

#include <QIcon>

namespace skn {

// The desktop entry's name, which the window, the icon theme and the installed files agree on.
inline constexpr char kDesktopId[] = "io.github.quillfire2.SkinEditor";

// The icon theme's icon named kDesktopId, so that the windows show what the desktop shows for
// the entry; the icon shipped inside the program where the theme has none.
QIcon ProgramIcon();

// Sets the name, version, desktop file name and window icon that the desktop knows the editor
// by. Needs the application object.
void SetApplicationIdentity();

}  // namespace skn
