/*
 * Encodes the TEXT operand as an ID, opens the package, sets the ID and saves to the same path. A
 * step runs only when the one before it succeeded, and a failure is reported under the package's
 * path.
 */
#include "cli/SetIdCommand.h"

#include <string>

#include "cli/CommandHelpers.h"
#include "document/Document.h"
#include "document/NameRules.h"

namespace skn::cli {

namespace {

ExitStatus SetId(const Options& options, std::ostream& /*out*/, std::ostream& err) {
    const std::string& path = options.operands[0];
    // Encoded before the package is opened, so a refused text ends the command with the file
    // untouched.
    Result<std::string> id = EncodePackageId(options.operands[1], RefusalWords::SetId);
    if (!id) {
        ReportFailure(err, path, id.status());
        return kExitFailure;
    }
    Document document;
    if (!Reported(document.Open(path), path, err)) return kExitFailure;
    document.SetId(std::move(id).value());
    return Reported(document.SaveTo(path), path, err) ? kExitSuccess : kExitFailure;
}

}  // namespace

Command SetIdCommand() {
    return Define<Options>({.name = "set-id",
                            .operands = "PACKAGE TEXT",
                            .leastOperands = 2,
                            .mostOperands = 2,
                            .summary = "sets the package ID, then saves",
                            .run = SetId});
}

}  // namespace skn::cli
