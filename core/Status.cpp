/*
 * Joins a failure's parts into one message and nests a failure under an outer subject.
 */
#include "core/Status.h"

namespace skn {

std::string Status::message() const {
    std::string text;
    for (const std::string* part : {&subject_, &cause_, &detail_}) {
        if (part->empty()) continue;
        if (!text.empty()) text += ": ";
        text += *part;
    }
    return text;
}

Status Status::Within(const std::string& outer) const {
    if (ok()) return {};
    // Without the test, an empty subject would leave a cause starting with ": ".
    std::string cause = subject_.empty() ? cause_ : subject_ + ": " + cause_;
    return {code_, outer, std::move(cause), detail_};
}

}  // namespace skn
