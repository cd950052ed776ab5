#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/Cli.h"

namespace skn::cli {

// The rows of the commands that read or write images, with their options. skntool, which
// links no Qt, runs each by handing its command line to the image tool (ImageTool.h); the
// image tool gives the same rows its real runs. So the usage, the parsing and the completion
// are one for both programs.

struct RenderOptions : Options {
    bool index = false;  // -i
    std::optional<std::string> background;
};
Command RenderRow(CommandRun<RenderOptions> run);

struct ConvertOptions : Options {
    bool dither = false;
    std::optional<std::string> matte;
};
Command ConvertRow(CommandRun<ConvertOptions> run);

struct ImportOptions : Options {
    std::optional<std::string> as;
    bool dither = false;
    std::optional<std::string> matte;
    bool replace = false;
    std::vector<std::string> filesFrom;  // -T
    bool null = false;                   // -0
};
Command ImportRow(CommandRun<ImportOptions> run);

struct ExportOptions : Options {
    std::optional<std::string> directory;  // -C
    bool index = false;                    // -i
    std::vector<std::string> exclude;
};
Command ExportRow(CommandRun<ExportOptions> run);

struct ThumbnailOptions : Options {
    std::optional<std::string> size;  // -s
};
Command ThumbnailRow(CommandRun<ThumbnailOptions> run);

struct UnpackOptions : Options {
    bool force = false;
    std::vector<std::string> exclude;
    bool git = false;
};
Command UnpackRow(CommandRun<UnpackOptions> run);

struct PackOptions : Options {
    bool force = false;
    bool watch = false;
};
Command PackRow(CommandRun<PackOptions> run);

}  // namespace skn::cli
