#include <iostream>
#include <string>
#include <vector>

#include "cli/Cli.h"
#ifdef SKN_WITH_RENDER
#include "cli/PictureCommands.h"
#include "cli/RenderCommand.h"
#endif

int main(int argc, char** argv) {
    // Commands that need more than the package library are added to this table here.
    skn::cli::CommandTable table = skn::cli::BuiltinCommands();
#ifdef SKN_WITH_RENDER
    table.Add(skn::cli::RenderCommand());
    table.Add(skn::cli::ConvertCommand());
    table.Add(skn::cli::ImportCommand());
    table.Add(skn::cli::ExportCommand());
#endif
    const std::vector<std::string> args(argv + 1, argv + argc);
    return skn::cli::Run(table, args, std::cout, std::cerr);
}
