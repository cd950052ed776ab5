#include "cli/ImageTool.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <stdexcept>

namespace skn::cli {

namespace {

std::vector<std::string> Prepend(std::string first, const std::vector<std::string>& rest) {
    std::vector<std::string> all;
    all.reserve(rest.size() + 1);
    all.push_back(std::move(first));
    all.insert(all.end(), rest.begin(), rest.end());
    return all;
}

Command Forwarding(std::string name, std::string synopsis, std::string summary) {
    Command command{name, std::move(synopsis), std::move(summary), {}};
    command.run = [name](const std::vector<std::string>& args, std::ostream& out,
                         std::ostream& err) {
        return RunInImageTool(Prepend(name, args), out, err);
    };
    return command;
}

}  // namespace

std::vector<Command> ImageCommandStubs() {
    return {
        Forwarding("render", "[-i] [--background RRGGBB] PACKAGE NAME OUTPUT.png",
                   "draws the first picture entry called NAME (.B15 or .TGF) as the image viewer "
                   "does, over the background colour (default F0F0F0), into a PNG"),
        Forwarding("convert", "[--dither] [--matte RRGGBB] INPUT OUTPUT",
                   "by extension: an image to .B15 or .TGF encodes it, a .B15 or .TGF file to "
                   ".png writes its RGB or RGBA view; prints the loss figures or \"exact\""),
        Forwarding("import",
                   "[--as b15|tgf] [--dither] [--matte RRGGBB] [--replace] PACKAGE IMAGE...",
                   "converts each image into an entry, then saves: X.B15.png and X.TGF.png give "
                   "X.B15 and X.TGF, X.png gives X.TGF if any pixel is less than opaque, else "
                   "X.B15; an entry present already is an error unless --replace replaces it in "
                   "place"),
        Forwarding("export", "[-C DIR] [-i] PACKAGE [NAME...]",
                   "writes each named picture (every .B15 and .TGF entry when none is named) into "
                   "DIR as NAME.png, RGB for B15 and RGBA for TGF; -i takes NAMEs as entry "
                   "numbers"),
        Forwarding("thumbnail", "[-s SIZE] INPUT OUTPUT.png",
                   "writes a PNG of at most SIZE x SIZE pixels (default 128) of a .B15 or .TGF "
                   "picture, or of a package's largest picture, for file managers"),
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
    err << kProgramName << ": " << tool << ": cannot run the image tool: " << std::strerror(errno)
        << "\n";
    return kExitFailure;
}

}  // namespace skn::cli
