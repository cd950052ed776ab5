#pragma once

#include <string>

#include "core/Names.h"
#include "core/Status.h"

namespace skn {

// The words in which each front end refuses an entry name or a package ID. The rule itself
// is the core's (core/Names.h); the words differ by place, so the place is named here and
// every one of them is made below.
enum class RefusalWords {
    Rename,         // Rename, Insert File, skntool add and create: subject the quoted name
    PictureImport,  // the entry name that an imported image gets
    PropertiesId,   // the ID typed in the Properties dialog: a whole sentence, no subject
    SetId,          // skntool set-id's ID
};

// The failure for the refusal of the UTF-8 text, in the words of `words`, its code the
// refusal's code. Rename quotes the name (escaped) as subject, an empty one has none; the
// ID's words need no text. Reasons that only names have (Empty, Separator, ControlCharacter)
// are worded as Rename words them wherever they come.
Status RefusalStatus(const TextRefusal& refusal, const std::string& utf8, RefusalWords words);

// The package bytes of an entry name given in UTF-8, typed or taken from a file's name, by
// EncodeNewEntryName's rules (Rename, Insert File, skntool's add and create), refused in
// Rename's words: NameRefused (empty; '/', '\\' or a control character), Encoding (a character
// the code page lacks) or FormatLimit (over 255 bytes); each failure quotes the name, escaped.
Result<std::string> EncodeEntryName(const std::string& utf8);

// Refuses, by EncodeEntryName's rules, the name that inserting the file at path would give
// its entry, the path then being the failure's subject. A path that names no file passes, for
// insertion itself to refuse.
Status CheckInsertedName(const std::string& path);

// The package bytes of an ID given in UTF-8 (EncodePackageText's rules: the code page, at
// most 253 bytes), refused in the words of `words` (PropertiesId or SetId).
Result<std::string> EncodePackageId(const std::string& utf8, RefusalWords words);

}  // namespace skn
