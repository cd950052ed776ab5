#include <iostream>
#include <string>
#include <vector>

#include "cli/Cli.h"
#include "cli/ImageTool.h"
#ifdef SKN_IMAGE_TOOL
#include "cli/PictureCommands.h"
#include "cli/RenderCommand.h"
#include "cli/ThumbnailCommand.h"
#endif

// Built twice: as skntool, whose image commands hand their command line to the image tool,
// and as that image tool (SKN_IMAGE_TOOL), which runs them with Qt.
int main(int argc, char** argv) {
    skn::cli::CommandTable table = skn::cli::BuiltinCommands();
#if defined(SKN_IMAGE_TOOL)
    table.Add(skn::cli::RenderCommand());
    table.Add(skn::cli::ConvertCommand());
    table.Add(skn::cli::ImportCommand());
    table.Add(skn::cli::ExportCommand());
    table.Add(skn::cli::ThumbnailCommand());
#elif defined(SKN_WITH_IMAGE_TOOL)
    for (skn::cli::Command& command : skn::cli::ImageCommandStubs()) {
        table.Add(std::move(command));
    }
#endif
    const std::vector<std::string> args(argv + 1, argv + argc);
    return skn::cli::Run(table, args, std::cout, std::cerr);
}
