/*
 * Turns the English failure text of libpng, zlib or the reader into the text a message shows. With
 * no translation active the text comes back as given; otherwise a leading chunk name is cut off,
 * the rest is looked up in a fixed table, and the name is put back around the translated reason. A
 * reason outside the table becomes one general sentence about damaged data. Nothing is kept
 * between calls, and the table is matched by exact text, so it has to follow the libraries' own
 * wording.
 */
#include "pictures/PngReasons.h"

#include <cctype>
#include <string_view>

#include "core/Translation.h"

namespace skn {

namespace {

// The reasons that the PNG library, zlib below it and the reader itself give for the files
// that are met: a damaged or cut file, a wrong signature, a bad header or stream.
std::string KnownReason(std::string_view text) {
    // The whole text must match, case included, so "missing IHDR" and "Missing IHDR before IDAT"
    // need an entry each. The literal compared and the one handed to Translate are the same text
    // and have to change together. Any chunk name must be gone by now: "IDAT: CRC error" would
    // miss the entry for "CRC error".
    if (text == "the file ends early") return Translate("PngLibrary", "the file ends early");
    if (text == "the pixels do not come out as RGBA")
        return Translate("PngLibrary", "the pixels do not come out as RGBA");
    if (text == "out of memory") return Translate("PngLibrary", "out of memory");
    if (text == "Not a PNG file") return Translate("PngLibrary", "Not a PNG file");
    if (text == "PNG file corrupted by ASCII conversion")
        return Translate("PngLibrary", "PNG file corrupted by ASCII conversion");
    if (text == "CRC error") return Translate("PngLibrary", "CRC error");
    if (text == "unhandled critical chunk")
        return Translate("PngLibrary", "unhandled critical chunk");
    if (text == "Invalid IHDR data") return Translate("PngLibrary", "Invalid IHDR data");
    if (text == "bad adaptive filter value")
        return Translate("PngLibrary", "bad adaptive filter value");
    if (text == "Not enough image data") return Translate("PngLibrary", "Not enough image data");
    if (text == "Too much image data") return Translate("PngLibrary", "Too much image data");
    if (text == "Missing IHDR before IDAT")
        return Translate("PngLibrary", "Missing IHDR before IDAT");
    if (text == "Missing PLTE before IDAT")
        return Translate("PngLibrary", "Missing PLTE before IDAT");
    if (text == "missing IHDR") return Translate("PngLibrary", "missing IHDR");
    // This reason and the two after it say little alone; libpng gives them about one chunk, and
    // PngReasonText puts that chunk's name in front again.
    if (text == "out of place") return Translate("PngLibrary", "out of place");
    if (text == "invalid") return Translate("PngLibrary", "invalid");
    if (text == "duplicate") return Translate("PngLibrary", "duplicate");
    if (text == "too large to fit in memory")
        return Translate("PngLibrary", "too large to fit in memory");
    if (text == "chunk data is too large")
        return Translate("PngLibrary", "chunk data is too large");
    if (text == "PNG unsigned integer out of range")
        return Translate("PngLibrary", "PNG unsigned integer out of range");
    if (text == "Invalid palette length") return Translate("PngLibrary", "Invalid palette length");
    if (text == "damaged LZ stream") return Translate("PngLibrary", "damaged LZ stream");
    if (text == "unexpected end of LZ stream")
        return Translate("PngLibrary", "unexpected end of LZ stream");
    if (text == "missing LZ dictionary") return Translate("PngLibrary", "missing LZ dictionary");
    if (text == "insufficient memory") return Translate("PngLibrary", "insufficient memory");
    if (text == "zlib IO error") return Translate("PngLibrary", "zlib IO error");
    if (text == "bad parameters to zlib") return Translate("PngLibrary", "bad parameters to zlib");
    if (text == "unsupported zlib version")
        return Translate("PngLibrary", "unsupported zlib version");
    if (text == "unexpected zlib return code")
        return Translate("PngLibrary", "unexpected zlib return code");
    // From here on the texts are zlib's own messages for a stream it cannot inflate, which libpng
    // passes on.
    if (text == "incorrect header check") return Translate("PngLibrary", "incorrect header check");
    if (text == "unknown compression method")
        return Translate("PngLibrary", "unknown compression method");
    if (text == "invalid window size") return Translate("PngLibrary", "invalid window size");
    if (text == "invalid block type") return Translate("PngLibrary", "invalid block type");
    if (text == "invalid stored block lengths")
        return Translate("PngLibrary", "invalid stored block lengths");
    if (text == "too many length or distance symbols")
        return Translate("PngLibrary", "too many length or distance symbols");
    if (text == "invalid code lengths set")
        return Translate("PngLibrary", "invalid code lengths set");
    if (text == "invalid bit length repeat")
        return Translate("PngLibrary", "invalid bit length repeat");
    if (text == "invalid literal/lengths set")
        return Translate("PngLibrary", "invalid literal/lengths set");
    if (text == "invalid distances set") return Translate("PngLibrary", "invalid distances set");
    if (text == "invalid literal/length code")
        return Translate("PngLibrary", "invalid literal/length code");
    if (text == "invalid distance code") return Translate("PngLibrary", "invalid distance code");
    if (text == "invalid distance too far back")
        return Translate("PngLibrary", "invalid distance too far back");
    if (text == "incorrect data check") return Translate("PngLibrary", "incorrect data check");
    if (text == "incorrect length check") return Translate("PngLibrary", "incorrect length check");
    // Empty tells PngReasonText that the reason is not listed.
    return {};
}

// libpng puts the chunk's name in front of a reason about one chunk: "IDAT: CRC error".
bool IsChunkName(std::string_view name) {
    if (name.size() != 4) return false;
    for (const char c : name) {
        // isalpha is undefined for negative values other than EOF, which bytes above 127 become
        // where char is signed.
        if (!std::isalpha(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

}  // namespace

std::string PngReasonText(const char* libraryText) {
    // The view needs a terminated, non-null string and does not copy it, so the text must stay in
    // place during the call.
    std::string_view text = libraryText;
    // Leaving before the split keeps the chunk prefix and unlisted reasons word for word.
    if (!Translating()) return std::string(text);
    std::string chunk;
    // More than 6 means four letters, ": " and at least one character of reason. The size is
    // tested first because substr(4, 2) throws on a text shorter than 4.
    if (text.size() > 6 && text.substr(4, 2) == ": " && IsChunkName(text.substr(0, 4))) {
        chunk = text.substr(0, 4);
        // "IDAT: CRC error" leaves "CRC error" here, with "IDAT" already copied into chunk.
        text.remove_prefix(6);
    }
    std::string reason = KnownReason(text);
    // A reason outside the table would leave English in the middle of a translated message.
    if (reason.empty()) reason = Translate("PngLibrary", "the PNG data is damaged");
    // The chunk's name survives even when its reason was replaced by the general one, so the
    // message still says where the damage is.
    return chunk.empty() ? reason
                         : FillIn(Translate("PngLibrary", "%1 chunk: %2"), {chunk, reason});
}

}  // namespace skn
