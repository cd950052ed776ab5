#pragma once

#include <regex>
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

// pack --watch's lines without the "HH:MM:SS " that begins each; a line without one keeps a
// mark, so that a missing time fails the comparison.
inline std::string WithoutTimes(const std::string& lines) {
    static const std::regex kLine("([^\n]*)\n");
    static const std::regex kTimed("^[0-2][0-9]:[0-5][0-9]:[0-6][0-9] ");
    std::string plain;
    for (std::sregex_iterator it(lines.begin(), lines.end(), kLine), end; it != end; ++it) {
        const std::string line = (*it)[1];
        plain += std::regex_search(line, kTimed) ? line.substr(9) : "NO TIME: " + line;
        plain += "\n";
    }
    return plain;
}

struct Outcome {
    int code = -1;
    std::string out;
    std::string err;
};

// skntool's commands, the picture commands among them, as the program has them.
inline cli::CommandTable SkntoolTable() {
    cli::CommandTable table = cli::BuiltinCommands();
    table.Add(cli::RenderCommand());
    table.Add(cli::ConvertCommand());
    table.Add(cli::ImportCommand());
    table.Add(cli::ExportCommand());
    table.Add(cli::ThumbnailCommand());
    table.Add(cli::UnpackCommand());
    table.Add(cli::PackCommand());
    table.Add(cli::DiffCommand());
    return table;
}

// skntool as the program runs it, with the picture commands, on the arguments after its
// name, with `input` on standard input; what it writes is collected instead of printed.
inline Outcome RunSkntool(const std::vector<std::string>& args, const std::string& input = {}) {
    const cli::CommandTable table = SkntoolTable();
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
