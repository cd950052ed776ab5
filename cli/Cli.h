#pragma once

#include <cstddef>
#include <functional>
#include <istream>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <type_traits>
#include <vector>

#include "core/Status.h"
#include "core/Version.h"

namespace skn::cli {

inline constexpr const char* kProgramName = "skntool";

// What skntool exits with.
enum ExitStatus : int {
    kExitSuccess = 0,
    // The work failed, or (diff, check) found what it looks for.
    kExitFailure = 1,
    // Called wrongly; UsageError writes the problem and the command's usage.
    kExitUsage = 2,
    // As cmp's trouble: diff could not read a package. No usage follows.
    kExitTrouble = 2,
};

// No upper bound on the number of operands.
inline constexpr std::size_t kAnyCount = static_cast<std::size_t>(-1);

// What an option's value is, so that the completion can offer the right words; a valueName
// of words between "|" ("b15|tgf") offers those words.
enum class ValueKind { Text, File, Folder };

struct Command;
struct Options;

// One option a command takes, as the table declares it.
struct CommandOption {
    char shortName = 0;                 // 'n' for -n; 0 when it has none
    std::string longName;               // "no-clobber" for --no-clobber; empty when it has none
    std::string valueName;              // "DIR" when it takes a value; empty for a flag
    std::string help;                   // what it does, a phrase without a final stop, for --help
    ValueKind value = ValueKind::Text;  // what the value is, when there is one
    // Puts one occurrence (its value, "" for a flag) into the field that the row bound it to,
    // in the options that the command's `make` made; empty for an option bound to nothing.
    std::function<void(Options& options, const std::string& value)> store{};
};

// -q, -v and -h, which every command takes.
const std::vector<CommandOption>& CommonOptions();

// What every command gets: its operands, the common options, the command line and standard
// input. Each command's own options type derives from it and adds a field per option.
struct Options {
    std::vector<std::string> operands;
    // The arguments after the command name as typed, for a command that hands them on.
    std::vector<std::string> commandLine;
    // Standard input, for "-" as a file and for lists read from it.
    std::istream* in = nullptr;
    bool quiet = false;
    bool verbose = false;
    bool help = false;
    // The row that ran, for the usage that UsageError adds; null outside Run.
    const Command* command = nullptr;

    virtual ~Options() = default;
};

// A command gets its parsed arguments. It writes its output to `out` and every failure as
// "skntool: FILE: cause" to `err`, and returns its exit status.
using CommandFunction =
    std::function<ExitStatus(const Options& options, std::ostream& out, std::ostream& err)>;
// The same for a command whose options are of type O.
template <typename O>
using CommandRun =
    std::function<ExitStatus(const O& options, std::ostream& out, std::ostream& err)>;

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
    // Makes the options, of the command's own type, that the parser fills; when empty, a
    // plain Options.
    std::function<std::unique_ptr<Options>()> make{};
};

// The words of a table text (a row's operands, an option's choices), split at white space.
std::vector<std::string> TableWords(const std::string& text);

// An option of a row whose options are of type O, bound to one of O's fields: a misspelt
// field does not compile. Made by Flag, Value and Values.
template <typename O>
struct BoundOption {
    CommandOption option;
};

// A flag that sets `field`.
template <typename O>
BoundOption<O> Flag(char shortName, std::string longName, bool O::*field, std::string help) {
    return {{shortName, std::move(longName), "", std::move(help), ValueKind::Text,
             [field](Options& options, const std::string&) {
                 static_cast<O&>(options).*field = true;
             }}};
}

// An option with a value, kept in `field`; given again, the last value counts.
template <typename O>
BoundOption<O> Value(char shortName, std::string longName, std::string valueName,
                     std::optional<std::string> O::*field, std::string help,
                     ValueKind kind = ValueKind::Text) {
    return {{shortName, std::move(longName), std::move(valueName), std::move(help), kind,
             [field](Options& options, const std::string& value) {
                 static_cast<O&>(options).*field = value;
             }}};
}

// An option with a value that may be given again, each value appended to `field`.
template <typename O>
BoundOption<O> Values(char shortName, std::string longName, std::string valueName,
                      std::vector<std::string> O::*field, std::string help,
                      ValueKind kind = ValueKind::Text) {
    return {{shortName, std::move(longName), std::move(valueName), std::move(help), kind,
             [field](Options& options, const std::string& value) {
                 (static_cast<O&>(options).*field).push_back(value);
             }}};
}

// A row of the command table for a command whose options are of type O, which derives from
// Options.
template <typename O>
struct CommandRow {
    std::string name{};
    std::vector<BoundOption<O>> options{};
    std::string operands{};
    std::size_t leastOperands = 0;
    std::size_t mostOperands = kAnyCount;
    std::string summary{};
    CommandRun<O> run{};
};

// The table's command for the row: the parser fills an O, which the run gets.
template <typename O>
Command Define(CommandRow<O> row) {
    static_assert(std::is_base_of_v<Options, O>);
    Command command{.name = std::move(row.name),
                    .operands = std::move(row.operands),
                    .leastOperands = row.leastOperands,
                    .mostOperands = row.mostOperands,
                    .summary = std::move(row.summary)};
    for (BoundOption<O>& bound : row.options) command.options.push_back(std::move(bound.option));
    command.run = [run = std::move(row.run)](const Options& options, std::ostream& out,
                                             std::ostream& err) {
        // Run parses into what `make` made, so the options are an O.
        return run(static_cast<const O&>(options), out, err);
    };
    command.make = [] { return std::make_unique<O>(); };
    return command;
}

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

// Splits args as GNU tools do, storing each option into `parsed`, which must be what
// command.make made (a plain Options when it has none): options anywhere before "--" (after it
// everything is an operand, as is "-" alone), short flags combined ("-ni"), a value as
// "--opt=value",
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
// "-h"/"--help" at the top or after a command and "help [COMMAND]" printing help on `out`,
// and "--complete WORD..." printing the shell's completion of the last word (Completion.h).
// Returns the exit status: 0 success, 1 failure, 2 wrong usage (then `err` holds the
// problem, the command's usage and where to find more).
ExitStatus Run(const CommandTable& table, const std::vector<std::string>& args, std::istream& in,
               std::ostream& out, std::ostream& err);
// Run with nothing on standard input.
ExitStatus Run(const CommandTable& table, const std::vector<std::string>& args, std::ostream& out,
               std::ostream& err);

// Writes "skntool: FILE: cause" for the status, leaving out FILE when the status's own
// message already begins with it. Control characters in it are escaped as EscapedForLine
// writes them, so that no message can steer the terminal.
void ReportFailure(std::ostream& err, const std::string& file, const Status& status);

// Writes "skntool: problem" for a usage mistake and returns kExitUsage.
ExitStatus UsageError(std::ostream& err, const std::string& problem);
// The same for a command that finds its own usage mistake, followed by its usage and where
// to read more.
ExitStatus UsageError(const Options& options, std::ostream& err, const std::string& problem);

}  // namespace skn::cli
