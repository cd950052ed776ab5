#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/Status.h"

namespace skn {

// The package code page: bytes below 0x80 are ASCII; a byte of 0x80 or above is a lead
// byte that forms one double-byte character with the byte after it, mapped through GBK
// (CP936). Package texts are held as these bytes; UTF-8 is the character view.

// Character codes by the reading rule: a byte below 0x80 is its own code, a lead byte and
// its trail give lead * 256 + trail. A final lead byte without trail gives its own code.
std::vector<std::uint32_t> CharacterCodes(const std::string& bytes);

// True when the last character of the bytes is a lead byte with no trail byte.
bool EndsInLeadByte(std::string_view bytes);

// The character view in UTF-8. A double-byte code that GBK does not map, and a final lead
// byte, show as U+FFFD. Never fails.
std::string ToCharacterView(const std::string& bytes);

// The character view with every byte of a character that has no mapping written as "%XX"
// (upper-case hex) instead of U+FFFD, so that distinct texts keep distinct views.
std::string ToSubstitutedView(const std::string& bytes);

// Encodes UTF-8 text into package bytes. Fails with ErrorCode::Encoding, naming the
// character, when a character has no code (including invalid UTF-8).
Result<std::string> FromCharacterView(const std::string& utf8);

}  // namespace skn
