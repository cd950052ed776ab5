#include <malloc.h>
#include <unistd.h>

#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "cli/Cli.h"
#include "cli/StandardOutput.h"
#ifdef SKN_IMAGE_TOOL
#include "cli/FolderCommands.h"
#include "cli/PictureCommands.h"
#include "cli/RenderCommand.h"
#include "cli/ThumbnailCommand.h"
#endif

// Built twice: as skntool, whose image commands hand their command line to the image tool,
// and as that image tool (SKN_IMAGE_TOOL), which runs them with Qt.
int main(int argc, char** argv) {
#if defined(SKN_IMAGE_TOOL)
    skn::cli::CommandTable table = skn::cli::SkntoolCommands(true);
    // The real work in place of the rows that hand it on.
    table.Add(skn::cli::RenderCommand());
    table.Add(skn::cli::ConvertCommand());
    table.Add(skn::cli::ImportCommand());
    table.Add(skn::cli::ExportCommand());
    table.Add(skn::cli::ThumbnailCommand());
    table.Add(skn::cli::UnpackCommand());
    table.Add(skn::cli::PackCommand());
#elif defined(SKN_WITH_IMAGE_TOOL)
    const skn::cli::CommandTable table = skn::cli::SkntoolCommands(true);
#else
    const skn::cli::CommandTable table = skn::cli::SkntoolCommands(false);
#endif
    // Commands hold a large entry's buffers only while they work on it; a fixed threshold
    // keeps such buffers mapped apart, so that freeing them gives the memory back, where
    // glibc would otherwise raise the threshold and keep them in each thread's arena.
    // Buffers of a picture's size (its image and PNG) stay in the arena, and so does some
    // free memory at its top, for the thread's next entry: mapping and trimming them for each
    // entry again took a third of unpack's time in page faults.
    mallopt(M_MMAP_THRESHOLD, 4 << 20);
    mallopt(M_TRIM_THRESHOLD, 16 << 20);
    const std::vector<std::string> args(argv + 1, argv + argc);
    skn::cli::DescriptorOutput output(STDOUT_FILENO);
    std::ostream out(&output);
    int status = skn::cli::kExitFailure;
    try {
        status = skn::cli::Run(table, args, std::cin, out, std::cerr);
    } catch (const std::bad_alloc&) {
        // Run turns a command's own shortage into its message; this covers reading the line.
        std::cerr << skn::cli::kProgramName << ": not enough memory\n";
    }
    return skn::cli::FinishStandardOutput(out, output, status, std::cerr);
}
