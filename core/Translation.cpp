/*
 * Holds one process-wide pointer to a translating function, read afresh at each lookup, and fills
 * numbered templates independently of it.
 */
#include "core/Translation.h"

#include <atomic>
#include <vector>

namespace skn {

namespace {

std::atomic<TranslateFunction> installed{nullptr};

}  // namespace

void SetTranslateFunction(TranslateFunction function) { installed.store(function); }

bool Translating() { return installed.load() != nullptr; }

std::string Translate(const char* context, const char* source) {
    // Loaded once, so the pointer tested is the one called, even if another thread stores nullptr
    // in between.
    const TranslateFunction function = installed.load();
    return function ? function(context, source) : std::string(source);
}

std::string FillIn(std::string_view templateText, std::initializer_list<std::string_view> values) {
    const std::vector<std::string_view> given(values);
    std::string out;
    out.reserve(templateText.size());
    for (std::size_t i = 0; i < templateText.size(); ++i) {
        const char c = templateText[i];
        if (c == '%' && i + 1 < templateText.size() && templateText[i + 1] >= '1' &&
            templateText[i + 1] <= '9') {
            const std::size_t index = static_cast<std::size_t>(templateText[i + 1] - '1');
            // With two values, %2 has index 1 and is replaced; %3 has index 2, so its '%' is
            // copied below and the '3' follows as plain text.
            if (index < given.size()) {
                out += given[index];
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

}  // namespace skn
