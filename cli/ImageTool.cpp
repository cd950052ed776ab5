/*
 * Builds the command rows whose runs replace this process with the image tool. Each run puts its
 * command's name back in front of the stored arguments, and RunInImageTool turns that list into an
 * argv for execv. Control comes back here only when execv fails, and then the failure is reported
 * and returned as the exit status.
 */
#include "cli/ImageTool.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>

#include "cli/ImageCommands.h"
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

// A run that hands the command line as typed to the image tool; skntool has parsed it
// already, so a usage mistake or --help never starts the image tool.
template <typename O>
CommandRun<O> Forwarding(const char* name) {
    // The lambda keeps only the pointer, so `name` must outlive the row; the string literals
    // passed below do.
    return [name](const O& options, std::ostream& out, std::ostream& err) {
        return RunInImageTool(Prepend(name, options.commandLine), out, err);
    };
}

}  // namespace

std::vector<Command> ImageCommandStubs() {
    return {
        RenderRow(Forwarding<RenderOptions>("render")),
        ConvertRow(Forwarding<ConvertOptions>("convert")),
        ImportRow(Forwarding<ImportOptions>("import")),
        ExportRow(Forwarding<ExportOptions>("export")),
        ThumbnailRow(Forwarding<ThumbnailOptions>("thumbnail")),
        UnpackRow(Forwarding<UnpackOptions>("unpack")),
        PackRow(Forwarding<PackOptions>("pack")),
    };
}

std::string ImageToolPath() {
    std::error_code error;
    // The link names the running binary itself, so the tool is found beside it even when skntool
    // was started through PATH or a symbolic link.
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return (self.parent_path() / SKN_IMAGE_TOOL_FROM_BIN).lexically_normal().string();
}

ExitStatus RunInImageTool(const std::vector<std::string>& commandLine, std::ostream& out,
                          std::ostream& err) {
    const std::string tool = ImageToolPath();
    std::vector<char*> argv;
    // Two more than the arguments: the program name in front and the null pointer that execv needs
    // at the end.
    argv.reserve(commandLine.size() + 2);
    argv.push_back(const_cast<char*>(kProgramName));
    // These pointers borrow the strings of `commandLine`, which must stay unchanged until execv
    // has run.
    for (const std::string& arg : commandLine) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    // A successful execv discards this process's memory, and any text still buffered with it. The
    // standard streams are flushed too because `out` and `err` may be other streams.
    out.flush();
    err.flush();
    std::cout.flush();
    std::cerr.flush();
    execv(tool.c_str(), argv.data());
    // Saved at once, since writing to `err` may change errno.
    const int error = errno;
    err << kProgramName << ": " << tool << ": cannot run the image tool: " << SystemErrorText(error)
        << "\n";
    return kExitFailure;
}

}  // namespace skn::cli
