#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "core/Status.h"
#include "core/Version.h"

namespace skn::cli {

inline constexpr const char* kProgramName = "skntool";

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;
// Returned by a command that was called wrongly; Run then adds the usage text.
inline constexpr int kExitUsage = 2;

// A command gets the arguments that follow its name. It writes its output to `out` and
// every failure as "skntool: FILE: cause" to `err`, and returns one of the exit codes above.
using CommandFunction =
    std::function<int(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)>;

struct Command {
    std::string name;      // as typed: "list"
    std::string synopsis;  // the arguments after the name: "[-l] PACKAGE"
    std::string summary;   // one line of what it does
    CommandFunction run;
};

// The commands that skntool offers, in the order the usage text lists them.
class CommandTable {
  public:
    // Appends a command; a later command of the same name replaces the earlier one.
    void Add(Command command);
    // The command of that name, or nullptr.
    const Command* Find(const std::string& name) const;
    const std::vector<Command>& commands() const { return commands_; }
    // "usage:", then every command's synopsis with its summary wrapped below it, then --help
    // and --version.
    std::string UsageText() const;
    // The usage of one command of the table, and where to find the others.
    std::string UsageText(const Command& command) const;

  private:
    std::vector<Command> commands_;
};

// list, info, create, add, remove, extract, set-id, verify and check.
CommandTable BuiltinCommands();

// Runs the command that args (the command line without the program name) asks for.
// Returns the exit status: 0 success, 1 failure, 2 wrong usage (usage text on `err`).
int Run(const CommandTable& table, const std::vector<std::string>& args, std::ostream& out,
        std::ostream& err);

// Writes "skntool: FILE: cause" for the status, leaving out FILE when the status's own
// message already begins with it.
void ReportFailure(std::ostream& err, const std::string& file, const Status& status);

// Writes "skntool: problem" for a usage mistake and returns kExitUsage.
int UsageError(std::ostream& err, const std::string& problem);

}  // namespace skn::cli
