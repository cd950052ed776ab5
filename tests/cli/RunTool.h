#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "cli/Cli.h"
#include "cli/DiffCommand.h"
#include "cli/FolderCommands.h"
#include "cli/PictureCommands.h"
#include "cli/RenderCommand.h"
#include "cli/ThumbnailCommand.h"

namespace skn::test {

struct Outcome {
    int code = -1;
    std::string out;
    std::string err;
};

// skntool as the program runs it, with the picture commands, on the arguments after its
// name, with `input` on standard input; what it writes is collected instead of printed.
inline Outcome RunSkntool(const std::vector<std::string>& args, const std::string& input = {}) {
    cli::CommandTable table = cli::BuiltinCommands();
    table.Add(cli::RenderCommand());
    table.Add(cli::ConvertCommand());
    table.Add(cli::ImportCommand());
    table.Add(cli::ExportCommand());
    table.Add(cli::ThumbnailCommand());
    table.Add(cli::UnpackCommand());
    table.Add(cli::PackCommand());
    table.Add(cli::DiffCommand());
    std::ostringstream out;
    std::ostringstream err;
    Outcome outcome;
    std::istringstream in(input);
    outcome.code = cli::Run(table, args, in, out, err);
    outcome.out = out.str();
    outcome.err = err.str();
    return outcome;
}

}  // namespace skn::test
