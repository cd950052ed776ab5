#pragma once

#include <string>
#include <vector>

#include "cli/Cli.h"

namespace skn::cli {

// What the shell should offer for the word being completed, as the command table tells.
struct Completion {
    enum class Kind {
        Nothing,
        Words,     // `words`
        Files,     // any file
        Folders,   // folders
        Packages,  // folders and *.skn files
        Pngs,      // folders and *.png files
        Entries,   // the entry names of `package` (the word as typed, quotes and all)
    };
    Kind kind = Kind::Nothing;
    std::vector<std::string> words{};
    std::string package{};
};

// The completion of the last of `words`, the words typed after "skntool" as the shell splits
// them (quotes kept), the last one being the word under the cursor (empty for a new word).
// The command names at first; then, as the command's row says, its options for a word that
// starts with "-" (before "--"), the values of an option just before it, or the kind of the
// operand at that place (options may stand anywhere, a valued one taking the next word
// unless its value is joined to it). The words offered begin with the word typed.
Completion Complete(const CommandTable& table, const std::vector<std::string>& words);

// The operand words of the table's synopses whose kind the completion does not know (TEXT, free
// text, it knows), each as the synopsis writes it: a new kind of operand needs its completion.
std::vector<std::string> UnknownOperands(const CommandTable& table);

// What "skntool --complete WORD..." prints: the kind on the first line ("words", "files",
// "dirs", "skn", "png", "entries" or nothing at all), then the words one a line, or the
// package word for "entries".
std::string CompletionText(const Completion& completion);

}  // namespace skn::cli
