/*
 * Turns UTF-8 texts into the bytes that a package stores, or says why that cannot be done. A new
 * entry name first passes the character rules and then takes the same path as other texts:
 * conversion to the code page, then a length check on the result. A refusal travels as a value
 * with its details, from which the error code and the message are made later.
 */
#include "core/Names.h"

#include "core/CodePage.h"
#include "core/Package.h"
#include "core/Translation.h"

namespace skn {

std::size_t MaxTextBytes(PackageText text) {
    switch (text) {
        case PackageText::EntryName:
            return kMaxNameBytes;
        case PackageText::PackageId:
            return kMaxIdBytes;
    }
    // Reached only by a value outside the enum, for which no byte is allowed.
    return 0;
}

ErrorCode TextRefusal::code() const {
    switch (reason) {
        case Reason::Empty:
        case Reason::Separator:
        case Reason::ControlCharacter:
            return ErrorCode::NameRefused;
        case Reason::Unmapped:
            return ErrorCode::Encoding;
        case Reason::TooLong:
            return ErrorCode::FormatLimit;
    }
    return ErrorCode::NameRefused;
}

std::optional<TextRefusal> CheckTextLength(std::size_t byteCount, PackageText text) {
    const std::size_t limit = MaxTextBytes(text);
    // The limit itself still fits: an entry name of 255 bytes passes and one of 256 is refused.
    if (byteCount <= limit) return std::nullopt;
    TextRefusal refusal;
    refusal.reason = TextRefusal::Reason::TooLong;
    refusal.bytes = byteCount;
    refusal.limit = limit;
    return refusal;
}

EncodedText EncodePackageText(const std::string& utf8, PackageText text) {
    Result<std::string> encoded = FromCharacterView(utf8);
    if (!encoded) {
        TextRefusal refusal;
        refusal.reason = TextRefusal::Reason::Unmapped;
        refusal.unmapped = encoded.status();
        return {{}, std::move(refusal)};
    }
    // The length is checked after the conversion, because the format counts stored bytes. A name
    // of 100 characters may take 300 bytes in UTF-8 but 200 in a double-byte code page, and then
    // it fits.
    if (std::optional<TextRefusal> tooLong = CheckTextLength(encoded.value().size(), text)) {
        return {{}, std::move(tooLong)};
    }
    return {std::move(encoded).value(), std::nullopt};
}

EncodedText EncodeNewEntryName(const std::string& utf8) {
    TextRefusal refusal;
    // The refusal still has its default reason, Empty, which is the right one here.
    if (utf8.empty()) return {{}, refusal};
    for (const char c : utf8) {
        // Without the cast, a byte such as 0xE4 would be negative where char is signed and pass
        // for a control character. Bytes of multi-byte UTF-8 characters are 0x80 or above, so
        // checking byte by byte cannot mistake them for a separator either.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\') {
            refusal.reason = TextRefusal::Reason::Separator;
            refusal.separator = c;
            return {{}, refusal};
        }
        if (byte < 0x20 || byte == 0x7F) {
            refusal.reason = TextRefusal::Reason::ControlCharacter;
            return {{}, refusal};
        }
    }
    return EncodePackageText(utf8, PackageText::EntryName);
}

Status StoredNameFault(const TextRefusal& refusal) {
    if (refusal.reason == TextRefusal::Reason::TooLong) {
        return {refusal.code(),
                FillIn(Translate("Names", "the name takes %1 bytes in a package, more than %2"),
                       {std::to_string(refusal.bytes), std::to_string(refusal.limit)})};
    }
    // Only Unmapped brings a cause of its own; Empty, Separator and ControlCharacter share one
    // text.
    const std::string cause = refusal.reason == TextRefusal::Reason::Unmapped
                                  ? refusal.unmapped.message()
                                  : Translate("Names", "it cannot name an entry");
    return {refusal.code(),
            FillIn(Translate("Names", "the file's name cannot be stored: %1"), {cause})};
}

}  // namespace skn
