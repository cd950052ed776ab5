/*
 * Turns a list of arguments into one command's run and an exit status, and writes the help and
 * usage texts. Run deals with completion, leading flags, help and version itself, then looks the
 * command up in the table, lets it make its options object, fills that through ParseCommandLine
 * and calls the command's run function. Parsing and help both read the same option descriptions,
 * so a new option needs no separate text here. Errors go to the error stream, while requested help
 * goes to the output.
 */
#include "cli/Cli.h"

#include <algorithm>
#include <new>
#include <sstream>
#include <string_view>

#include "cli/Completion.h"
#include "core/Paths.h"

namespace skn::cli {

// Built on the first call and kept until the program ends, so ParseCommandLine may hold pointers
// to its elements.
const std::vector<CommandOption>& CommonOptions() {
    static const std::vector<CommandOption> common = {
        Flag('q', "quiet", &Options::quiet,
             "prints no loss figures and no notes; errors and warnings stay")
            .option,
        Flag('v', "verbose", &Options::verbose,
             "names each file written or entry added, one a line")
            .option,
        Flag('h', "help", &Options::help, "prints the command's usage and options").option,
    };
    return common;
}

// A command whose name is taken already replaces the earlier one in its place, which keeps names
// unique and the order of the usage text unchanged.
void CommandTable::Add(Command command) {
    const auto same = std::find_if(commands_.begin(), commands_.end(),
                                   [&](const Command& c) { return c.name == command.name; });
    if (same != commands_.end()) {
        *same = std::move(command);
    } else {
        commands_.push_back(std::move(command));
    }
}

// Gives nullptr for an unknown name. The pointer leads into the table itself, so it should not be
// kept across a later Add.
const Command* CommandTable::Find(const std::string& name) const {
    const auto found = std::find_if(commands_.begin(), commands_.end(),
                                    [&](const Command& c) { return c.name == name; });
    return found == commands_.end() ? nullptr : &*found;
}

namespace {

constexpr std::size_t kWidth = 78;

// The words after `first` on the first line and `indent` on the others, each line at most
// kWidth characters unless one word alone is longer.
void WriteWrapped(std::ostream& out, const std::vector<std::string>& words,
                  const std::string& first, const std::string& indent) {
    std::string row;
    const std::string* lead = &first;
    for (const std::string& word : words) {
        // The 1 is the space before the word. With a lead of 2 and a row of 70, a word of 5 makes
        // 78 and still fits, while one of 6 starts a new line. An empty row takes any word, so an
        // overlong one gets a line to itself.
        if (!row.empty() && lead->size() + row.size() + 1 + word.size() > kWidth) {
            out << *lead << row << "\n";
            row.clear();
            lead = &indent;
        }
        row += (row.empty() ? "" : " ") + word;
    }
    // Without any words nothing is written, not even `first`.
    if (!row.empty()) out << *lead << row << "\n";
}

// Splits at any white space, so line breaks and repeated spaces in the text do not survive.
void WriteWrapped(std::ostream& out, const std::string& text, const std::string& first,
                  const std::string& indent) {
    std::istringstream split(text);
    std::vector<std::string> words;
    for (std::string word; split >> word;) words.push_back(word);
    WriteWrapped(out, words, first, indent);
}

// The synopsis in pieces that a line break may not split: "skntool list", "[-C DIR]", ...
std::vector<std::string> SynopsisPieces(const Command& command) {
    std::vector<std::string> pieces{std::string(kProgramName) + " " + command.name};
    for (const CommandOption& option : command.options) {
        // The short form is preferred, to keep the synopsis brief; the long one stands in when
        // there is no short name.
        std::string form =
            option.shortName != 0 ? std::string("-") + option.shortName : "--" + option.longName;
        if (!option.valueName.empty()) form += " " + option.valueName;
        pieces.push_back("[" + form + "]");
    }
    std::istringstream operands(command.operands);
    for (std::string word; operands >> word;) pieces.push_back(word);
    return pieces;
}

// A command's line, then its summary below it, wrapped for an 80-column terminal.
void WriteUsage(std::ostream& text, const std::vector<std::string>& line,
                const std::string& summary) {
    WriteWrapped(text, line, "  ", "          ");
    WriteWrapped(text, summary, "      ", "      ");
}

// "  -C, --directory DIR", "      --json", "  -l".
std::string OptionColumn(const CommandOption& option) {
    std::string column = option.shortName != 0 ? std::string("  -") + option.shortName : "    ";
    if (!option.longName.empty()) {
        column += (option.shortName != 0 ? ", --" : "  --") + option.longName;
    }
    if (!option.valueName.empty()) column += " " + option.valueName;
    return column;
}

void WriteOptions(std::ostream& text, const std::vector<CommandOption>& options) {
    constexpr std::size_t kColumn = 26;
    for (const CommandOption& option : options) {
        std::string column = OptionColumn(option);
        // Help texts start at column 26 with at least two spaces before them. "  -C, --directory
        // DIR" has 21 characters, and 21 + 2 fits, so its help begins on the same line. A column
        // of 25 or more is written alone, and the help follows below it behind blanks.
        if (column.size() + 2 > kColumn) {
            text << column << "\n";
            column.clear();
        }
        column.resize(kColumn, ' ');
        WriteWrapped(text, option.help, column, std::string(kColumn, ' '));
    }
}

const CommandOption* FindShort(const std::vector<const CommandOption*>& known, char name) {
    for (const CommandOption* option : known) {
        if (option->shortName == name) return option;
    }
    return nullptr;
}

const CommandOption* FindLong(const std::vector<const CommandOption*>& known,
                              const std::string& name) {
    for (const CommandOption* option : known) {
        // Options with only a short name are passed over, or the empty name in "--=x" would match
        // them.
        if (!option->longName.empty() && option->longName == name) return option;
    }
    return nullptr;
}

std::string QuotedArg(const std::string& text) { return "\"" + EscapedForLine(text) + "\""; }

// Each name is preceded by a space, so the result can be appended directly to "commands:".
std::string CommandNames(const CommandTable& table) {
    std::string names;
    for (const Command& command : table.commands()) names += " " + command.name;
    return names;
}

// The problem's consequence for a command: its synopsis and where to read more.
void WriteUsagePointer(std::ostream& err, const Command& command) {
    WriteWrapped(err, SynopsisPieces(command), "usage: ", "         ");
    err << "Try \"" << kProgramName << " " << command.name << " --help\" for more.\n";
}

void WriteTopUsagePointer(std::ostream& err, const CommandTable& table) {
    err << "usage: " << kProgramName << " COMMAND [OPTION...] [ARGUMENT...]\n";
    WriteWrapped(err, "commands:" + CommandNames(table), "", "  ");
    err << "Try \"" << kProgramName << " --help\" for more.\n";
}

// "PACKAGE, NAME and OUTPUT.png" from "PACKAGE NAME OUTPUT.png": the operands that must be
// given, without the optional ones and the marks of repetition.
std::string RequiredOperands(const Command& command) {
    std::vector<std::string> required;
    std::istringstream words(command.operands);
    for (std::string word; words >> word;) {
        // Only the start of a word is looked at, so an optional operand must be written as one
        // word: "PACKAGE [FILE...]" leaves just "PACKAGE".
        if (word.starts_with('[')) continue;
        if (word.ends_with("...")) word.resize(word.size() - 3);
        required.push_back(word);
    }
    std::string text;
    for (std::size_t i = 0; i < required.size(); ++i) {
        // No separator before the first, " and " before the last, a comma before the others. Two
        // operands give "PACKAGE and NAME".
        text += (i == 0 ? "" : i + 1 == required.size() ? " and " : ", ") + required[i];
    }
    return text;
}

bool IsHelp(const std::string& arg) { return arg == "-h" || arg == "--help"; }

// An option without a store function is accepted and has no effect. Flags arrive here with an
// empty value.
void Store(const CommandOption& option, Options& parsed, const std::string& value) {
    if (option.store) option.store(parsed, value);
}

// Entry names come escaped already; this also catches a path, a typed word or a system text
// that holds a control character, which would otherwise reach the terminal raw. Backslashes
// stay, so that what is escaped already is not escaped twice.
std::string ControlsEscaped(std::string_view text) {
    std::string line;
    line.reserve(text.size());
    for (const char c : text) {
        // Where char is signed, bytes from 0x80 up are negative and would pass for control
        // characters; the cast keeps UTF-8 text as it is.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            line += EscapedForLine(std::string_view(&c, 1));
        } else {
            line += c;
        }
    }
    return line;
}

}  // namespace

std::string Synopsis(const Command& command) {
    std::string line;
    for (const std::string& piece : SynopsisPieces(command)) {
        line += (line.empty() ? "" : " ") + piece;
    }
    return line;
}

std::string CommandTable::UsageText() const {
    std::ostringstream text;
    text << "usage:\n";
    for (const Command& command : commands_) {
        WriteUsage(text, SynopsisPieces(command), command.summary);
    }
    // Run handles these two forms itself, without the table, so their lines are added by hand.
    WriteUsage(text, {std::string(kProgramName) + " help [COMMAND]"},
               "this text, or one command's usage and options");
    WriteUsage(text, {std::string(kProgramName) + " --help | --version"},
               std::string("this text, or the version (") + kVersion + ")");
    WriteWrapped(text,
                 "Options may stand anywhere before \"--\", short ones combine (-ni), and a "
                 "value follows its option as \"-C DIR\", \"-CDIR\", \"--directory DIR\" or "
                 "\"--directory=DIR\". A NAME may be a pattern (quote it: '*.B15'). Every command "
                 "also takes:",
                 "", "");
    WriteOptions(text, CommonOptions());
    return text.str();
}

std::string CommandTable::HelpText(const Command& command) const {
    std::ostringstream text;
    WriteWrapped(text, SynopsisPieces(command), "usage: ", "         ");
    WriteWrapped(text, command.summary, "  ", "  ");
    text << "options:\n";
    WriteOptions(text, command.options);
    WriteOptions(text, CommonOptions());
    return text.str();
}

// Fills `parsed` from the arguments after the command's name. On false the problem has been
// written but not the usage, which Run adds, and `parsed` may be partly filled.
bool ParseCommandLine(const Command& command, const std::vector<std::string>& args, Options& parsed,
                      std::ostream& err) {
    // The command's own options come first and the searches stop at the first match, so a command
    // can give a common option's name its own meaning.
    std::vector<const CommandOption*> known;
    for (const CommandOption& option : command.options) known.push_back(&option);
    for (const CommandOption& option : CommonOptions()) known.push_back(&option);

    bool ended = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // An empty argument and a lone "-" are operands too, as is everything after the first
        // "--".
        if (ended || arg.size() < 2 || arg[0] != '-') {
            parsed.operands.push_back(arg);
        } else if (arg == "--") {
            ended = true;
        } else if (arg[1] == '-') {
            // For "--directory=DIR" the sign is at 11, so the name is the 9 characters from 2 on.
            // Without a sign, npos as the length takes the rest of the word.
            const std::size_t equals = arg.find('=');
            const std::string name =
                arg.substr(2, equals == std::string::npos ? equals : equals - 2);
            const CommandOption* option = FindLong(known, name);
            if (option == nullptr) {
                UsageError(err, "unknown option " + QuotedArg(arg.substr(0, equals)));
                return false;
            }
            if (option->valueName.empty()) {
                if (equals != std::string::npos) {
                    UsageError(err, "option --" + name + " takes no value");
                    return false;
                }
                Store(*option, parsed, "");
            } else if (equals != std::string::npos) {
                Store(*option, parsed, arg.substr(equals + 1));
            } else if (i + 1 < args.size()) {
                // The next argument is taken whatever it looks like, even "--" or another option;
                // ++i keeps the loop from reading it again.
                Store(*option, parsed, args[++i]);
            } else {
                UsageError(err, "option --" + name + " needs a value");
                return false;
            }
        } else {
            for (std::size_t at = 1; at < arg.size(); ++at) {
                const CommandOption* option = FindShort(known, arg[at]);
                if (option == nullptr) {
                    UsageError(err, "unknown option " + QuotedArg(std::string("-") + arg[at]));
                    return false;
                }
                if (option->valueName.empty()) {
                    Store(*option, parsed, "");
                    continue;
                }
                // A valued option takes the rest of the word, or the next argument.
                if (at + 1 < arg.size()) {
                    Store(*option, parsed, arg.substr(at + 1));
                } else if (i + 1 < args.size()) {
                    Store(*option, parsed, args[++i]);
                } else {
                    UsageError(err, std::string("option -") + arg[at] + " needs a value");
                    return false;
                }
                break;
            }
        }
    }
    // Help is let through before the operands are counted, so that a command's --help works
    // without its operands.
    if (parsed.help) return true;
    if (parsed.operands.size() < command.leastOperands) {
        UsageError(err, command.name + " needs " + RequiredOperands(command));
        return false;
    }
    if (parsed.operands.size() > command.mostOperands) {
        UsageError(err, "too many arguments");
        return false;
    }
    return true;
}

void ReportFailure(std::ostream& err, const std::string& file, const Status& status) {
    // A failure that names its own subject (a target file) keeps it; the rest are the file's.
    const Status named = status.subject().empty() ? status.Within(file) : status;
    err << kProgramName << ": " << ControlsEscaped(named.message()) << "\n";
}

// Writes the problem alone; the overload below adds the command's usage for callers that have its
// options. Both return the usage status, so a caller can return the call itself.
ExitStatus UsageError(std::ostream& err, const std::string& problem) {
    err << kProgramName << ": " << ControlsEscaped(problem) << "\n";
    return kExitUsage;
}

ExitStatus UsageError(const Options& options, std::ostream& err, const std::string& problem) {
    UsageError(err, problem);
    // Run sets the command before it parses; options made elsewhere may have none, and then only
    // the problem is written.
    if (options.command != nullptr) WriteUsagePointer(err, *options.command);
    return kExitUsage;
}

namespace {

// "--quiet", "--verbose", or short flags of them alone ("-q", "-qv").
bool IsCommonFlagBeforeCommand(const std::string& arg) {
    if (arg == "--quiet" || arg == "--verbose") return true;
    // Each character after the dash must be q or v. "-qv" passes; "-qh" fails at the h and "--" at
    // its second dash.
    return arg.size() >= 2 && arg[0] == '-' &&
           arg.find_first_not_of("qv", 1) == std::string::npos;
}

}  // namespace

// The checks are made in a fixed order: completion, no arguments, leading flags, help and version,
// then the table. A table command named "help" would therefore never be reached.
ExitStatus Run(const CommandTable& table, const std::vector<std::string>& args, std::istream& in,
               std::ostream& out, std::ostream& err) {
    if (!args.empty() && args[0] == "--complete") {
        // Asked by the shell's completion, which holds no table of its own.
        out << CompletionText(Complete(table, {args.begin() + 1, args.end()}));
        return kExitSuccess;
    }
    if (args.empty()) {
        UsageError(err, "no command given");
        WriteTopUsagePointer(err, table);
        return kExitUsage;
    }
    // -q and -v before the command go to it, as "skntool -q verify X" is typed.
    std::size_t leading = 0;
    while (leading < args.size() && IsCommonFlagBeforeCommand(args[leading])) ++leading;
    if (leading > 0) {
        if (leading == args.size()) {
            UsageError(err, "no command given");
            WriteTopUsagePointer(err, table);
            return kExitUsage;
        }
        // The flags move behind the command: "-q verify X" becomes "verify -q X". Before a word
        // that is not in the table they are dropped, so "-q --version" is not refused for having
        // arguments. The first word is no longer such a flag, so the second call does not come
        // back here.
        std::vector<std::string> moved{args[leading]};
        const bool isCommand = table.Find(args[leading]) != nullptr;
        if (isCommand) moved.insert(moved.end(), args.begin(), args.begin() + leading);
        moved.insert(moved.end(), args.begin() + leading + 1, args.end());
        return Run(table, moved, in, out, err);
    }
    const std::string& first = args[0];
    if (IsHelp(first) || first == "--version" || first == "help") {
        const Command* about = nullptr;
        // "help add" looks up add, while "help --help" leaves `about` null and gets the general
        // text.
        if (first == "help" && args.size() == 2 && !IsHelp(args[1])) {
            about = table.Find(args[1]);
            if (about == nullptr) {
                UsageError(err, "unknown command " + QuotedArg(args[1]));
                WriteTopUsagePointer(err, table);
                return kExitUsage;
            }
        } else if (args.size() > 1 && !(first == "help" && args.size() == 2)) {
            UsageError(err, first == "help" ? "help takes one COMMAND at most"
                                            : first + " takes no arguments");
            WriteTopUsagePointer(err, table);
            return kExitUsage;
        }
        if (first == "--version") {
            out << kProgramName << " " << kVersion << "\n";
        } else {
            out << (about != nullptr ? table.HelpText(*about) : table.UsageText());
        }
        return kExitSuccess;
    }
    const Command* command = table.Find(first);
    if (command == nullptr) {
        UsageError(err, "unknown command " + QuotedArg(first));
        WriteTopUsagePointer(err, table);
        return kExitUsage;
    }
    // The command makes its own type of options, which its store and run functions count on; one
    // without `make` gets the plain Options.
    const std::unique_ptr<Options> options =
        command->make ? command->make() : std::make_unique<Options>();
    options->in = &in;
    // Points into the table, which must stay unchanged while the command runs.
    options->command = command;
    options->commandLine.assign(args.begin() + 1, args.end());
    // The arguments are read by reference from the same object that is being filled, so a store
    // function must leave commandLine alone.
    if (!ParseCommandLine(*command, options->commandLine, *options, err)) {
        WriteUsagePointer(err, *command);
        return kExitUsage;
    }
    // Reached only when the whole line parsed, so an unknown option beside --help is still a usage
    // error.
    if (options->help) {
        out << table.HelpText(*command);
        return kExitSuccess;
    }
    // Only running out of memory in the command becomes an exit status here; any other exception
    // passes on to the caller.
    try {
        return command->run(*options, out, err);
    } catch (const std::bad_alloc&) {
        // What the command held is free again, so the message can be written.
        err << kProgramName << ": not enough memory\n";
        return kExitFailure;
    }
}

// For callers without an input: a command that reads it meets the end at once.
ExitStatus Run(const CommandTable& table, const std::vector<std::string>& args, std::ostream& out,
               std::ostream& err) {
    std::istringstream nothing;
    return Run(table, args, nothing, out, err);
}

// Splits at white space; an empty or blank text gives an empty list.
std::vector<std::string> TableWords(const std::string& text) {
    std::istringstream split(text);
    std::vector<std::string> words;
    for (std::string word; split >> word;) words.push_back(word);
    return words;
}

}  // namespace skn::cli
