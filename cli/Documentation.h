#pragma once

#include <string>
#include <string_view>

#include "cli/Cli.h"
#include "core/Status.h"

namespace skn::cli {

// The manual page and the bash completion, made from the command table so that they list
// what --help lists. Each fills a template whose marker lines (a line that is the marker
// alone) stand for generated text.

// The manual page (roff). Markers:
//   @EVERY SYNOPSIS@  every command's synopsis, one a line
//   @COMMON OPTIONS@  the options every command takes, each with its help
//   @COMMAND NAME@    the heading of the command's description: its synopsis
//   @OPTIONS NAME@    the command's own options, each with its help (nothing when it has none)
// Fails with NotFound naming a command that lacks either of its markers, or a marker that
// names no command; and with Malformed for a marker used twice.
Result<std::string> ManualPage(const CommandTable& table, std::string_view manualTemplate);

// The bash completion. Markers, which may stand inside a line:
//   @COMMANDS@       the command names, space-separated
//   @COMMAND_CASES@  (a line of its own) one case branch per command that sets `options`,
//                    `valued`, `folders`, `files`, `choices` and `operands`
// An operand's word says what it is: PACKAGE a package, NAME an entry, FILE, IMAGE, INPUT
// and OUTPUT a file, OUTPUT.png a PNG, DIR a folder, TEXT free text. Fails with NotFound
// naming an operand word that is none of these.
Result<std::string> BashCompletion(const CommandTable& table, std::string_view scriptTemplate);

}  // namespace skn::cli
