/*
 * Holds one title string that getter and setter share.
 */
#include "document/ApplicationTitle.h"

namespace skn {

namespace {
std::string& Title() {
    // Built on first call, whatever the initialisation order.
    static std::string title = "Quillfire2 Skin Editor";
    return title;
}
}  // namespace

const std::string& ApplicationTitle() { return Title(); }
void SetApplicationTitle(const std::string& title) { Title() = title; }

}  // namespace skn
