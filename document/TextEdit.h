#pragma once

#include <string>
#include <vector>

#include "core/Package.h"
#include "core/Status.h"

namespace skn {

// How a text's characters are stored in the entry.
enum class TextEncoding { Utf8, CodePage };

// A line break as stored; None follows the last line.
enum class LineBreak { None, Lf, CrLf, Cr };

// An entry's text as the editor shows it, with what writing it back needs.
//
// The text is the entry's data up to its first zero byte (all of it when there is none); the
// rest, from that zero byte on, is the tail. The recorded size plays no part. The tail is
// written back unchanged after the edited text: for an inserted file it is the two zero bytes
// that insertion added; anything after an inner zero byte, which no viewer shows, is kept
// as it was, never dropped.
//
// Lines keep their stored bytes and breaks, so that lines the user did not change are written
// back byte for byte, characters without a mapping and their own line break included.
struct EditableText {
    // What the editor shows: the lines in UTF-8, joined by "\n"; holds no CR and no zero.
    std::string utf8;
    // UTF-8 when the text is valid UTF-8 and holds a byte of 0x80 or above; otherwise (also
    // for pure ASCII, which the player reads in the code page) the package code page.
    TextEncoding encoding = TextEncoding::CodePage;
    // The break written after new and changed lines: the most frequent break of the text
    // (a tie goes to CR LF, then LF), CR LF for a text without breaks (the player's files
    // are Windows texts).
    LineBreak lineBreak = LineBreak::CrLf;
    // Each line's stored bytes without its break, and the break after it (None after the
    // last line). As many lines as utf8 has.
    std::vector<std::string> lines;
    std::vector<LineBreak> breaks;
    // The data from the first zero byte to the end; empty when the data holds no zero byte.
    ByteBuffer tail;
};

// True when the entry opens in the text editor: not damaged, and either named with a
// ".INI" or ".TXT" extension (ViewerFor on the name's character view), or not named as a
// picture (".B15", ".TGF") and holding text: at least one byte before a run of zero bytes that
// runs to the end of the data (the run may be empty), those bytes valid UTF-8 or characters of
// the package code page that all have a mapping, with no control character other than tab,
// CR and LF (no C0 control, DEL, or in UTF-8 C1 control). Never fails.
bool IsTextEntry(const SkinEntry& entry);

// The entry's data split for editing as described at EditableText. Lines break at CR LF, LF
// and a lone CR; in the code page a byte after a lead byte is its trail, never a break, as
// the viewer reads it. A character without a mapping shows as U+FFFD. Never fails; a damaged
// entry gives the empty text (callers do not offer it, see IsTextEntry).
EditableText OpenTextForEditing(const SkinEntry& entry);

// The new entry data for the edited text `utf8` (lines broken by "\n", CR LF or CR), given
// what it was opened from: the lines that lead and end both texts unchanged are written as
// stored with their own breaks; the lines between are encoded in original.encoding and
// followed by the break of the stored line at the same place when the line count is
// unchanged, else by original.lineBreak; the last line gets no break; original.tail follows. An
// unchanged text gives the original data exactly. Fails with ErrorCode::Encoding, with the
// subject "line N" (1-based), when a changed line holds a character that the code page
// cannot store (the cause names it, see FromCharacterView) or a zero character (it would end
// the text), and without subject when utf8 is not valid UTF-8.
Result<ByteBuffer> EncodeEditedText(const EditableText& original, const std::string& utf8);

// The text of `data` that EncodeEditedText made from `original`, split again in the same
// encoding and with the same line break for new lines, for editing on after a save. Never
// fails.
EditableText OpenSavedText(const EditableText& original, const ByteBuffer& data);

}  // namespace skn
