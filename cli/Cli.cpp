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

std::string CommandTable::UsageText() const {
    std::vector<std::pair<std::string, std::string>> lines;
    for (const Command& command : commands_) {
        std::string line = std::string(kProgramName) + " " + command.name;
        if (!command.synopsis.empty()) line += " " + command.synopsis;
        lines.emplace_back(line, command.summary);
    }
    lines.emplace_back(std::string(kProgramName) + " --help | --version",
                       std::string("this text, or the version (") + kVersion + ")");
    std::size_t width = 0;
    for (const auto& line : lines) width = std::max(width, line.first.size());
    std::ostringstream text;
    text << "usage:\n";
    for (const auto& [line, summary] : lines) {
        text << "  " << line << std::string(width - line.size() + 2, ' ') << summary << "\n";
    }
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
    } else {
        UsageError(err, "unknown command \"" + args[0] + "\"");
    }
    if (status == kExitUsage) err << table.UsageText();
    return status;
}

}  // namespace skn::cli
