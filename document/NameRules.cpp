/*
 * Turns a refused entry name or package ID into the failure a user reads. The two encoding
 * functions hand the text to the core's encoder and, when it refuses, pass the refusal to
 * RefusalStatus, which picks the wording for the place that asked. CheckInsertedName runs the same
 * path for a file's name and keeps only the verdict. The functions share no state, so they can be
 * called in any order.
 */
#include "document/NameRules.h"

#include "core/Paths.h"
#include "core/Translation.h"

namespace skn {

namespace {

Status RenameWords(const TextRefusal& refusal, const std::string& utf8) {
    // Escaped because the name may be refused for the very control character it holds, which would
    // otherwise go raw into the message.
    const std::string shown = "\"" + EscapedForLine(utf8) + "\"";
    switch (refusal.reason) {
        case TextRefusal::Reason::Empty:
            return {refusal.code(), Translate("Document", "an entry name cannot be empty")};
        case TextRefusal::Reason::Separator:
            return {refusal.code(), shown,
                    FillIn(Translate("Document", "a name cannot hold \"%1\""),
                           {std::string(1, refusal.separator)})};
        case TextRefusal::Reason::ControlCharacter:
            return {refusal.code(), shown,
                    Translate("Document", "a name cannot hold a control character")};
        // The unmapped member is already a whole failure with its own code and cause, so it only
        // gains the name as subject.
        case TextRefusal::Reason::Unmapped:
            return refusal.unmapped.Within(shown);
        case TextRefusal::Reason::TooLong:
            return {
                refusal.code(), shown,
                FillIn(Translate("Document", "the name takes %1 bytes in a package, more than %2"),
                       {std::to_string(refusal.bytes), std::to_string(refusal.limit)})};
    }
    // Reached only when no case matched: the code and the name still come through, with an empty
    // cause.
    return {refusal.code(), shown, {}};
}

// RefusalStatus sends only TooLong and Unmapped here, so the second return speaks for an unmapped
// character. The name stands inside the sentence, unescaped, and not as a subject.
Status PictureImportWords(const TextRefusal& refusal, const std::string& utf8) {
    if (refusal.reason == TextRefusal::Reason::TooLong) {
        return {refusal.code(),
                FillIn(Translate("PictureNames", "the entry name \"%1\" is longer than %2 bytes"),
                       {utf8, std::to_string(refusal.limit)})};
    }
    return {refusal.code(),
            FillIn(Translate("PictureNames", "the entry name \"%1\" cannot be stored in a package"),
                   {utf8})};
}

// Whatever is not TooLong is taken as Unmapped, whose message fills the second line; a new reason
// needs its own branch here or in RefusalStatus.
Status PropertiesIdWords(const TextRefusal& refusal) {
    if (refusal.reason == TextRefusal::Reason::TooLong) {
        return {refusal.code(),
                FillIn(Translate("skn::PropertiesDialog",
                                 "The Skin File ID is too long: it takes %1 bytes, and a package "
                                 "can hold at most %2."),
                       {std::to_string(refusal.bytes), std::to_string(refusal.limit)})};
    }
    return {refusal.code(),
            FillIn(Translate("skn::PropertiesDialog",
                             "The Skin File ID cannot be stored in the package.\n%1"),
                   {refusal.unmapped.message()})};
}

Status SetIdWords(const TextRefusal& refusal) {
    if (refusal.reason == TextRefusal::Reason::TooLong) {
        return {refusal.code(),
                FillIn(Translate("Document", "the ID takes %1 bytes, more than %2"),
                       {std::to_string(refusal.bytes), std::to_string(refusal.limit)})};
    }
    return {refusal.code(), FillIn(Translate("Document", "the ID cannot be stored: %1"),
                                   {refusal.unmapped.message()})};
}

}  // namespace

Status RefusalStatus(const TextRefusal& refusal, const std::string& utf8, RefusalWords words) {
    // These reasons skip the choice by place, since the ID wordings would read the unmapped
    // member, which describes another kind of refusal.
    const bool nameOnly = refusal.reason != TextRefusal::Reason::Unmapped &&
                          refusal.reason != TextRefusal::Reason::TooLong;
    if (nameOnly) return RenameWords(refusal, utf8);
    switch (words) {
        case RefusalWords::Rename:
            return RenameWords(refusal, utf8);
        case RefusalWords::PictureImport:
            return PictureImportWords(refusal, utf8);
        case RefusalWords::PropertiesId:
            return PropertiesIdWords(refusal);
        case RefusalWords::SetId:
            return SetIdWords(refusal);
    }
    return RenameWords(refusal, utf8);
}

Result<std::string> EncodeEntryName(const std::string& utf8) {
    EncodedText encoded = EncodeNewEntryName(utf8);
    if (!encoded.ok()) return RefusalStatus(*encoded.refusal, utf8, RefusalWords::Rename);
    return std::move(encoded.bytes);
}

Status CheckInsertedName(const std::string& path) {
    const std::string name = FileNameOf(path);
    // A path that names no file is insertion's own refusal.
    if (name.empty()) return {};
    Result<std::string> encoded = EncodeEntryName(name);
    // The encoded bytes are dropped, as only the verdict counts here.
    return encoded ? Status() : encoded.status().Within(path);
}

// With a limit of 253 bytes, an ID that encodes to 254 is refused, and SetId words it as "the ID
// takes 254 bytes, more than 253".
Result<std::string> EncodePackageId(const std::string& utf8, RefusalWords words) {
    EncodedText encoded = EncodePackageText(utf8, PackageText::PackageId);
    if (!encoded.ok()) return RefusalStatus(*encoded.refusal, utf8, words);
    return std::move(encoded.bytes);
}

}  // namespace skn
