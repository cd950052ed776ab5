#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "core/Status.h"

namespace skn {

// The one rule for the texts a package stores: an entry name or the package ID typed or
// taken from a file's name (UTF-8) becomes package bytes only when the code page holds every
// character and the format's length byte can count the bytes. New entry names also keep to
// the characters every front end accepts. Each place that refuses keeps its own words: they
// are made from the refusal, not from a message.

enum class PackageText { EntryName, PackageId };

// The most bytes the format stores for the text: 255 for a name, 253 for the ID.
std::size_t MaxTextBytes(PackageText text);

// Why a text cannot be stored.
struct TextRefusal {
    enum class Reason { Empty, Separator, ControlCharacter, Unmapped, TooLong };
    Reason reason = Reason::Empty;
    char separator = 0;     // Separator: '/' or '\\'
    Status unmapped;        // Unmapped: the code page's failure (Encoding, no subject)
    std::size_t bytes = 0;  // TooLong: the bytes the text takes
    std::size_t limit = 0;  // TooLong: MaxTextBytes of the text

    // NameRefused (Empty, Separator, ControlCharacter), Encoding or FormatLimit.
    ErrorCode code() const;
};

// The package bytes of a text, or why it has none.
struct EncodedText {
    std::string bytes;
    std::optional<TextRefusal> refusal;

    bool ok() const { return !refusal; }
};

// A TooLong refusal when byteCount is over MaxTextBytes(text), else nothing.
std::optional<TextRefusal> CheckTextLength(std::size_t byteCount, PackageText text);

// The text in the package code page, refused when a character has no code there (Unmapped,
// invalid UTF-8 included) or when the bytes are too many (TooLong).
EncodedText EncodePackageText(const std::string& utf8, PackageText text);

// The bytes of a new entry's name, by the rules of Rename, Insert File and skntool's add and
// create: refuses an empty name, then the first '/', '\\' (Separator) or control character
// (below U+0020, or U+007F), then as EncodePackageText does.
EncodedText EncodeNewEntryName(const std::string& utf8);

// The failure with which the core's insertion and packing refuse a name, without subject:
// Unmapped "the file's name cannot be stored: CAUSE", TooLong "the name takes N bytes in a
// package, more than 255"; the other reasons in these words too.
Status StoredNameFault(const TextRefusal& refusal);

}  // namespace skn
