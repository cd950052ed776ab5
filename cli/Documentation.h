#pragma once

#include <string>
#include <string_view>

#include "cli/Cli.h"
#include "core/Status.h"

namespace skn::cli {

// The manual page, made from the command table so that it lists what --help lists. It fills a
// template whose marker lines (a line that is the marker alone) stand for generated text.

// The manual page (roff). Markers:
//   @EVERY SYNOPSIS@  every command's synopsis, one a line
//   @COMMON OPTIONS@  the options every command takes, each with its help
//   @COMMAND NAME@    the heading of the command's description: its synopsis
//   @OPTIONS NAME@    the command's own options, each with its help (nothing when it has none)
// Fails with NotFound naming a command that lacks either of its markers, or a marker that
// names no command; and with Malformed for a marker used twice.
Result<std::string> ManualPage(const CommandTable& table, std::string_view manualTemplate);

}  // namespace skn::cli
