#pragma once

#include <cstddef>
#include <functional>
#include <istream>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "core/Status.h"
#include "core/Version.h"

namespace skn::cli {

inline constexpr const char* kProgramName = "skntool";

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;
// Returned by a command that was called wrongly; Run then adds the command's usage.
inline constexpr int kExitUsage = 2;
// Returned by a command whose trouble exits 2 as cmp's does (diff: a package that cannot be
// read), which is no wrong usage: Run exits 2 and adds no usage text.
inline constexpr int kExitTrouble = 0x102;

// No upper bound on the number of operands.
inline constexpr std::size_t kAnyCount = static_cast<std::size_t>(-1);

// What an option's value is, so that the completion can offer the right words; a valueName
// of words between "|" ("b15|tgf") offers those words.
enum class ValueKind { Text, File, Folder };

// One option a command takes, as the table declares it.
struct CommandOption {
    char shortName = 0;                 // 'n' for -n; 0 when it has none
    std::string longName;               // "no-clobber" for --no-clobber; empty when it has none
    std::string valueName;              // "DIR" when it takes a value; empty for a flag
    std::string help;                   // what it does, a phrase without a final stop, for --help
    ValueKind value = ValueKind::Text;  // what the value is, when there is one

    // How commands ask for it: "--no-clobber", or "-n" when it has no long name.
    std::string Key() const;
};

// -q, -v and -h, which every command takes.
const std::vector<CommandOption>& CommonOptions();

// A command's arguments as the parser split them, with the streams it reads and writes.
struct Options {
    // Each option given, by its Key(), with the values in the order given ("" for a flag).
    std::map<std::string, std::vector<std::string>> given;
    std::vector<std::string> operands;
    // The arguments after the command name as typed, for a command that hands them on.
    std::vector<std::string> commandLine;
    // Standard input, for "-" as a file and for lists read from it.
    std::istream* in = nullptr;

    bool Has(const std::string& key) const { return given.contains(key); }
    // The last value given for the option, or nullopt.
    std::optional<std::string> Value(const std::string& key) const;
    // Every value given for the option, in order.
    std::vector<std::string> Values(const std::string& key) const;
    bool quiet() const { return Has("--quiet"); }
    bool verbose() const { return Has("--verbose"); }
};

// A command gets its parsed arguments. It writes its output to `out` and every failure as
// "skntool: FILE: cause" to `err`, and returns one of the exit codes above.
using CommandFunction =
    std::function<int(const Options& options, std::ostream& out, std::ostream& err)>;

// One row of the command table: --help, the usage lines, the manual page and the completion
// all follow it.
// The operands' words name what they are (PACKAGE, NAME, FILE, DIR, ...), which the
// completion follows; see Documentation.h.
struct Command {
    std::string name{};                    // as typed: "list"
    std::vector<CommandOption> options{};  // besides the common ones, in the order usage shows them
    std::string operands{};                // "PACKAGE [NAME...]"
    std::size_t leastOperands = 0;
    std::size_t mostOperands = kAnyCount;
    std::string summary{};  // what it does, a sentence or two without a final stop
    CommandFunction run{};
};

// The commands that skntool offers, in the order the usage text lists them.
class CommandTable {
  public:
    // Appends a command; a later command of the same name replaces the earlier one.
    void Add(Command command);
    // The command of that name, or nullptr.
    const Command* Find(const std::string& name) const;
    const std::vector<Command>& commands() const { return commands_; }
    // "usage:", then every command's synopsis with its summary wrapped below it, then the
    // common options, help and --version.
    std::string UsageText() const;
    // One command's synopsis, summary and options, as "skntool CMD --help" prints it.
    std::string HelpText(const Command& command) const;

  private:
    std::vector<Command> commands_;
};

// "skntool list [-l] [--json] PACKAGE": the command with its own options and operands.
std::string Synopsis(const Command& command);

// Splits args as GNU tools do: options anywhere before "--" (after it everything is an
// operand, as is "-" alone), short flags combined ("-ni"), a value as "--opt=value",
// "--opt value", "-Cvalue" or "-C value". Accepts the command's options and the common ones.
// Returns false, after writing the problem to `err` (see UsageError), for an unknown option,
// a missing value, a value given to a flag, or a count of operands outside the command's
// (not checked when -h or --help is among the options).
bool ParseCommandLine(const Command& command, const std::vector<std::string>& args, Options& parsed,
                      std::ostream& err);

// The commands built on the package library alone: list, info, create, add, remove,
// extract, set-id, verify and check.
CommandTable BuiltinCommands();

// Every command skntool offers, in usage order: the built-in ones, then (withImageCommands)
// the image commands, whose runs hand the command line to the image tool (ImageTool.h). The
// usage, the manual page and the completion are all made from this table.
CommandTable SkntoolCommands(bool withImageCommands);

// Runs the command that args (the command line without the program name) asks for, with
// "-h"/"--help" at the top or after a command and "help [COMMAND]" printing help on `out`.
// Returns the exit status: 0 success, 1 failure, 2 wrong usage (then `err` holds the
// problem, the command's usage and where to find more).
int Run(const CommandTable& table, const std::vector<std::string>& args, std::istream& in,
        std::ostream& out, std::ostream& err);
// Run with nothing on standard input.
int Run(const CommandTable& table, const std::vector<std::string>& args, std::ostream& out,
        std::ostream& err);

// Writes "skntool: FILE: cause" for the status, leaving out FILE when the status's own
// message already begins with it. Control characters in it are escaped as EscapedForLine
// writes them, so that no message can steer the terminal.
void ReportFailure(std::ostream& err, const std::string& file, const Status& status);

// Writes "skntool: problem" for a usage mistake and returns kExitUsage.
int UsageError(std::ostream& err, const std::string& problem);

}  // namespace skn::cli
