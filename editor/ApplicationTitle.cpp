#include "editor/ApplicationTitle.h"

#include <optional>

#include "core/Translation.h"

namespace skn {

namespace {
std::optional<std::string>& Title() {
    static std::optional<std::string> title;
    return title;
}
}  // namespace

// Until a window sets it, the program's name is looked up on each call, so that a box shown
// before any window (a picture that cannot be opened at start-up) is in the window's language.
std::string ApplicationTitle() {
    return Title() ? *Title() : Translate("Document", "Quillfire2 Skin Editor");
}
void SetApplicationTitle(const std::string& title) {
    if (title.empty()) {
        Title().reset();
    } else {
        Title() = title;
    }
}

}  // namespace skn
