#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "cli/Cli.h"

namespace skn::cli {

// skntool itself links no Qt, so that commands without pictures start at once. The commands
// that read or write images run in the image tool, `skntool-images`, a second program that
// cmake --install puts at ../libexec/skntool/ from skntool (the build tree mirrors that
// layout). It is skntool with the image commands built in; skntool hands it the whole command
// line, so its output, messages and exit status are the command's own.

// The image commands as skntool lists them (render, convert, import, export, thumbnail,
// unpack, pack, in usage order): their rows (ImageCommands.h), each run handing its command
// line to the image tool. The image tool replaces each run by the real one.
std::vector<Command> ImageCommandStubs();

// Replaces this process by the image tool running `commandLine` (the arguments after
// "skntool", command name first), after flushing `out` and `err`. Returns only when the tool
// cannot be started: then it has written "skntool: TOOL: cannot run the image tool: cause" to
// `err` and returns kExitFailure. A Qt-free command that meets picture work halfway (as
// unpack with pictures) calls this with its own command line.
ExitStatus RunInImageTool(const std::vector<std::string>& commandLine, std::ostream& out,
                          std::ostream& err);

// Where RunInImageTool looks for the image tool: beside this executable, as installed.
std::string ImageToolPath();

}  // namespace skn::cli
