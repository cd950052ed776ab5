#include "cli/ImageTool.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <stdexcept>

#include "cli/CommandHelpers.h"
#include "core/SystemError.h"

namespace skn::cli {

namespace {

std::vector<std::string> Prepend(std::string first, const std::vector<std::string>& rest) {
    std::vector<std::string> all;
    all.reserve(rest.size() + 1);
    all.push_back(std::move(first));
    all.insert(all.end(), rest.begin(), rest.end());
    return all;
}

// The row, with a run that hands the command line as typed to the image tool; skntool has
// parsed it already, so a usage mistake or --help never starts the image tool.
Command Forwarding(Command command) {
    command.run = [name = command.name](const Options& options, std::ostream& out,
                                        std::ostream& err) {
        return RunInImageTool(Prepend(name, options.commandLine), out, err);
    };
    return command;
}

}  // namespace

std::vector<Command> ImageCommandStubs() {
    const CommandOption dither{0, "dither", "", "spreads the rounding error (Floyd-Steinberg)"};
    const CommandOption matte{
        0, "matte", "RRGGBB",
        "B15 only: the colour under partly transparent pixels (default F0F0F0)"};
    return {
        Forwarding({.name = "render",
                    .options = {IndexOption(),
                                {0, "background", "RRGGBB",
                                 "the colour under the picture (default F0F0F0)"}},
                    .operands = "PACKAGE NAME OUTPUT.png",
                    .leastOperands = 3,
                    .mostOperands = 3,
                    .summary =
                        "draws the first picture entry called NAME (.B15 or .TGF) as the image "
                        "viewer does, into a PNG (OUTPUT \"-\": standard output)"}),
        Forwarding({.name = "convert",
                    .options = {dither, matte},
                    .operands = "INPUT OUTPUT",
                    .leastOperands = 2,
                    .mostOperands = 2,
                    .summary =
                        "by extension: an image to .B15 or .TGF encodes it, a .B15 or .TGF file "
                        "to .png (or \"-\", standard output) writes its RGB or RGBA view; "
                        "prints the loss figures or \"exact\""}),
        Forwarding(
            {.name = "import",
             .options = {{0, "as", "b15|tgf", "the format of images whose name does not choose"},
                         dither,
                         matte,
                         {0, "replace", "", "replaces the first entry of the same name in place"},
                         FilesFromOption(),
                         NullOption()},
             .operands = "PACKAGE [IMAGE...]",
             .leastOperands = 1,
             .summary = "converts each image into an entry, then saves: X.B15.png and X.TGF.png "
                        "give X.B15 and X.TGF, X.png gives X.TGF if any pixel is less than "
                        "opaque, else X.B15; an entry present already is an error unless "
                        "--replace"}),
        Forwarding({.name = "export",
                    .options = {DirectoryOption(), IndexOption(), ExcludeOption()},
                    .operands = "PACKAGE [NAME...]",
                    .leastOperands = 1,
                    .summary = "writes each named picture (every .B15 and .TGF entry when none "
                               "is named) as NAME.png, RGB for B15 and RGBA for TGF"}),
        Forwarding({.name = "thumbnail",
                    .options = {{'s', "size", "SIZE", "the largest side (default 128)"}},
                    .operands = "INPUT OUTPUT.png",
                    .leastOperands = 2,
                    .mostOperands = 2,
                    .summary =
                        "writes a PNG of at most SIZE x SIZE pixels of a .B15 or .TGF "
                        "picture, or of a package's largest picture, for file managers (INPUT "
                        "\"-\": standard input, OUTPUT \"-\": standard output)"}),
        Forwarding({.name = "unpack",
                    .options = {{0, "force", "",
                                 "writes into a DIR that is not empty, replacing or removing "
                                 "only files that an earlier unpack wrote and nobody changed "
                                 "since (any other file at an entry's name stops it)"},
                                ExcludeOption(),
                                {0, "git", "",
                                 "writes a .gitattributes that keeps every file's bytes for git"}},
                    .operands = "PACKAGE DIR",
                    .leastOperands = 2,
                    .mostOperands = 2,
                    .summary = "writes every entry into DIR, which must be empty or absent: "
                               "pictures as PNG, texts without their trailing zero bytes, other "
                               "entries as their bytes, with a manifest from which pack builds "
                               "the same package again"}),
        Forwarding(
            {.name = "pack",
             .options = {{0, "force", "", "replaces an existing PACKAGE"},
                         {0, "watch", "", "builds again after every settled change, until Ctrl+C"}},
             .operands = "DIR PACKAGE",
             .leastOperands = 2,
             .mostOperands = 2,
             .summary = "builds PACKAGE from a folder that unpack made: untouched files "
                        "give their entries back byte for byte, changed ones are "
                        "converted, removed ones dropped, new ones added at the end in "
                        "name order; symbolic links are never followed and, with files "
                        "whose names add refuses (control characters, not UTF-8), are "
                        "skipped with a warning naming each; prints one summary line"}),
    };
}

Command ImageCommand(const std::string& name, CommandFunction run) {
    for (Command& command : ImageCommandStubs()) {
        if (command.name == name) {
            command.run = std::move(run);
            return command;
        }
    }
    throw std::logic_error("no image command is called " + name);
}

std::string ImageToolPath() {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return (self.parent_path() / SKN_IMAGE_TOOL_FROM_BIN).lexically_normal().string();
}

int RunInImageTool(const std::vector<std::string>& commandLine, std::ostream& out,
                   std::ostream& err) {
    const std::string tool = ImageToolPath();
    std::vector<char*> argv;
    argv.reserve(commandLine.size() + 2);
    argv.push_back(const_cast<char*>(kProgramName));
    for (const std::string& arg : commandLine) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    out.flush();
    err.flush();
    std::cout.flush();
    std::cerr.flush();
    execv(tool.c_str(), argv.data());
    const int error = errno;
    err << kProgramName << ": " << tool << ": cannot run the image tool: " << SystemErrorText(error)
        << "\n";
    return kExitFailure;
}

}  // namespace skn::cli
