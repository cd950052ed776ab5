#pragma once

#include <QLocale>

namespace skn {

// Shows the editor in the locale's language: installs the editor's own translation (built in
// as a resource) and Qt's (the standard buttons and dialogs, from Qt's translations folder),
// replacing any installed before, and hands the document layer Qt's translating function.
// The C locale and English install none, so the English source texts show unchanged.
// Returns false when the locale asks for a language that the editor has no translation for.
// Call it after the QApplication exists and before any window is made.
bool InstallTranslations(const QLocale& locale);

}  // namespace skn
