/*
 * Builds a new package from files named on the command line or in a list. The checks come first,
 * and each ends the run before anything is saved: the target path, its presence without force,
 * then the collected files. The save then fills in the statuses and names of the files, from which
 * the messages and the verbose listing are made.
 */
#include "cli/CreateCommand.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cli/CommandHelpers.h"
#include "core/Package.h"
#include "document/Document.h"

namespace skn::cli {

namespace {

namespace fs = std::filesystem;

ExitStatus Create(const CreateOptions& options, std::ostream& out, std::ostream& err) {
    const std::string& path = options.operands[0];
    // Called with no files yet, so that the path is refused before any file list is read; the
    // second call below repeats the check with the files known.
    if (!RefuseOwnPackage(path, {}, err)) return kExitFailure;
    std::error_code error;
    // A dangling link counts as present too: saving would replace it.
    if (!options.force && fs::exists(fs::symlink_status(path, error))) {
        ReportFailure(err, path, {ErrorCode::OpenFailed, "the file exists; --force replaces it"});
        return kExitFailure;
    }
    std::vector<std::string> files;
    if (!CollectFiles(options, options.filesFrom, options.null, 1, files, err)) return kExitFailure;
    if (!RefuseOwnPackage(path, files, err)) return kExitFailure;
    // Written as the files are read, so that memory follows the largest file, not the package.
    GiveLargeBuffersBack();
    std::vector<Status> each;
    std::vector<std::string> names;
    if (const Status saved = SaveFilesAsPackage(path, files, each, &names); !saved) {
        bool told = false;
        // Failures of single files are told under their own names. The overall status is told only
        // when no file had one, so that one failure is not reported twice.
        for (std::size_t i = 0; i < files.size(); ++i) {
            if (!each[i]) {
                ReportFailure(err, files[i], each[i]);
                told = true;
            }
        }
        if (!told) Reported(saved, path, err);
        return kExitFailure;
    }
    if (options.verbose) {
        for (const std::string& name : names) PrintName(out, name);
    }
    return kExitSuccess;
}

}  // namespace

Command CreateCommand() {
    return Define<CreateOptions>(
        {.name = "create",
         .options = {Flag(0, "force", &CreateOptions::force, "replaces a file that is there"),
                     FilesFromOption(&CreateOptions::filesFrom), NullOption(&CreateOptions::null)},
         .operands = "PACKAGE [FILE...]",
         .leastOperands = 1,
         .summary = "a new package with the default ID holding the FILEs in order; refuses "
                    "to replace an existing file without --force",
         .run = Create});
}

}  // namespace skn::cli
