#pragma once

#include <string>

#include "core/Package.h"
#include "core/Utf8.h"

namespace skn {

enum class ViewerKind { None, Text, Picture };

// The viewer for an item's text by its test value: ".INI"/".TXT" text, a picture format's
// extension (FormatForName) a picture, None for anything else.
ViewerKind ViewerFor(const std::string& itemText);

// The kind an entry's name gives it, as the list's tooltip names it: "text", "B15", "TGF" or
// "other".
std::string EntryKindName(const SkinEntry& entry);

// The lines of an entry's tooltip, joined by "\n": its size, its packed size, its kind, a
// picture's width x height (from its header, when there is one), and "damaged" for an entry
// whose stream failed to unpack. Never fails.
std::string EntrySummary(const SkinEntry& entry);

// What the text viewer shows for an entry, in UTF-8: bytes 0 to size - 2 of its data, never
// past the data, cut before the first zero byte; taken as UTF-8 when valid, otherwise read
// through the package code page. Empty for sizes 0 and 1. Never fails.
std::string EntryText(const SkinEntry& entry);

}  // namespace skn
