/*
 * Builds the tables of commands: a base set, and a larger one that starts from it and can take the
 * image commands too. Commands are added in the order of the calls.
 */
#include <utility>

#include "cli/AddCommand.h"
#include "cli/CheckCommand.h"
#include "cli/Cli.h"
#include "cli/CreateCommand.h"
#include "cli/DiffCommand.h"
#include "cli/ExtractCommand.h"
#include "cli/ImageTool.h"
#include "cli/InfoCommand.h"
#include "cli/ListCommand.h"
#include "cli/RemoveCommand.h"
#include "cli/SetIdCommand.h"
#include "cli/VerifyCommand.h"

namespace skn::cli {

CommandTable BuiltinCommands() {
    CommandTable table;
    table.Add(ListCommand());
    table.Add(InfoCommand());
    table.Add(CreateCommand());
    table.Add(AddCommand());
    table.Add(RemoveCommand());
    table.Add(ExtractCommand());
    table.Add(SetIdCommand());
    table.Add(VerifyCommand());
    table.Add(CheckCommand());
    return table;
}

CommandTable SkntoolCommands(bool withImageCommands) {
    CommandTable table = BuiltinCommands();
    if (withImageCommands) {
        for (Command& command : ImageCommandStubs()) table.Add(std::move(command));
    }
    // Added here and not in BuiltinCommands, so a caller of that alone gets no diff.
    table.Add(DiffCommand());
    return table;
}

}  // namespace skn::cli
