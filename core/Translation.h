#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace skn {

// Texts that the plain layers build for people reach the user's language through one function
// that the front end supplies: the Qt editor installs Qt's translator, skntool installs none,
// so its output stays English. Each text is a literal English source text in a named context
// (the translation files' grouping), looked up whole; a text with numbers or names is a template
// with %1 to %9 filled in after the lookup, never joined from translated pieces.

// (context, source) -> the text to show, both UTF-8. It must be safe to call from any thread.
using TranslateFunction = std::string (*)(const char* context, const char* source);

// Installs the function for the whole process; nullptr goes back to the English sources. Call
// it before any work runs on other threads.
void SetTranslateFunction(TranslateFunction function);

// Whether a translating function is installed, so that texts from elsewhere (the system's)
// can follow the same language.
bool Translating();

// The source text, or its translation when a function is installed. Call it with literals,
// so that the translation tools find them: Translate("Extract", "Extracting entries").
std::string Translate(const char* context, const char* source);

// The template with each %N (1 to 9) replaced by the N-th value, in one pass, so that a value
// holding "%2" stays as it is; a %N without a value, and any other %, stay as they are.
std::string FillIn(std::string_view templateText, std::initializer_list<std::string_view> values);

}  // namespace skn
