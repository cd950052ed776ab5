#pragma once

#include <optional>
#include <string>

#include "core/Package.h"
#include "core/Status.h"

namespace skn {

// Text entries as other programs (editors, git) get them: in UTF-8 where that loses nothing.
// External editing and unpacking both go through these two, so that a text comes back the
// same way whichever front end handed it over.

// The UTF-8 form of a text entry's bytes (its data less the trailing zero bytes) for another
// program: when the bytes are not UTF-8 already (as the editor reads them: valid UTF-8 with a
// byte of 0x80 or above) and every character decodes in the package code page and encodes back
// to exactly the same bytes. nullopt when the bytes are to go over as they are. Never fails.
std::optional<std::string> TextForOtherPrograms(const ByteBuffer& bytes);

// The package bytes of a text that another program gave back in UTF-8 (a byte order mark at
// its start, which some editors add, dropped), encoded in the package code page. What
// TextForOtherPrograms gave comes back as the bytes it was made from. Fails with
// ErrorCode::Encoding, the subject "line N" (1-based), naming the first character that the code
// page cannot hold, or the byte where the text is not UTF-8; nothing is ever stored as "?".
Result<ByteBuffer> TextFromOtherPrograms(const ByteBuffer& utf8);

}  // namespace skn
