#include "cli/Cli.h"

#include <algorithm>
#include <sstream>

namespace skn::cli {

void CommandTable::Add(Command command) {
    const auto same = std::find_if(commands_.begin(), commands_.end(),
                                   [&](const Command& c) { return c.name == command.name; });
    if (same != commands_.end()) {
        *same = std::move(command);
    } else {
        commands_.push_back(std::move(command));
    }
}

const Command* CommandTable::Find(const std::string& name) const {
    const auto found = std::find_if(commands_.begin(), commands_.end(),
                                    [&](const Command& c) { return c.name == name; });
    return found == commands_.end() ? nullptr : &*found;
}

namespace {

// The words of text after `first` on the first line and `indent` on the others, each line
// at most kWidth characters unless one word alone is longer.
void WriteWrapped(std::ostream& out, const std::string& text, const std::string& first,
                  const std::string& indent) {
    constexpr std::size_t kWidth = 78;
    std::istringstream words(text);
    std::string word;
    std::string row;
    const std::string* lead = &first;
    while (words >> word) {
        if (!row.empty() && lead->size() + row.size() + 1 + word.size() > kWidth) {
            out << *lead << row << "\n";
            row.clear();
            lead = &indent;
        }
        row += (row.empty() ? "" : " ") + word;
    }
    if (!row.empty()) out << *lead << row << "\n";
}

// A command's line, then its summary below it, wrapped for an 80-column terminal.
void WriteUsage(std::ostream& text, const std::string& line, const std::string& summary) {
    WriteWrapped(text, line, "  ", "          ");
    WriteWrapped(text, summary, "      ", "      ");
}

std::string CommandLine(const Command& command) {
    std::string line = std::string(kProgramName) + " " + command.name;
    if (!command.synopsis.empty()) line += " " + command.synopsis;
    return line;
}

}  // namespace

std::string CommandTable::UsageText() const {
    std::ostringstream text;
    text << "usage:\n";
    for (const Command& command : commands_)
        WriteUsage(text, CommandLine(command), command.summary);
    WriteUsage(text, std::string(kProgramName) + " --help | --version",
               std::string("this text, or the version (") + kVersion + ")");
    return text.str();
}

std::string CommandTable::UsageText(const Command& command) const {
    std::ostringstream text;
    text << "usage:\n";
    WriteUsage(text, CommandLine(command), command.summary);
    text << "(" << kProgramName << " --help lists every command)\n";
    return text.str();
}

void ReportFailure(std::ostream& err, const std::string& file, const Status& status) {
    // A failure that names its own subject (a target file) keeps it; the rest are the file's.
    const Status named = status.subject().empty() ? status.Within(file) : status;
    err << kProgramName << ": " << named.message() << "\n";
}

int UsageError(std::ostream& err, const std::string& problem) {
    err << kProgramName << ": " << problem << "\n";
    return kExitUsage;
}

int Run(const CommandTable& table, const std::vector<std::string>& args, std::ostream& out,
        std::ostream& err) {
    int status = kExitUsage;
    if (args.empty()) {
        UsageError(err, "no command given");
    } else if (args[0] == "--help" && args.size() == 1) {
        out << table.UsageText();
        return kExitSuccess;
    } else if (args[0] == "--version" && args.size() == 1) {
        out << kProgramName << " " << kVersion << "\n";
        return kExitSuccess;
    } else if (args[0] == "--help" || args[0] == "--version") {
        UsageError(err, args[0] + " takes no arguments");
    } else if (const Command* command = table.Find(args[0])) {
        status = command->run(std::vector<std::string>(args.begin() + 1, args.end()), out, err);
        // A known command's misuse needs only its own line.
        if (status == kExitUsage) err << table.UsageText(*command);
        return status;
    } else {
        UsageError(err, "unknown command \"" + args[0] + "\"");
    }
    if (status == kExitUsage) err << table.UsageText();
    return status;
}

}  // namespace skn::cli
