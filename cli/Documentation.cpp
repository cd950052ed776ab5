/*
 * Fills a manual page template line by line, replacing marker lines with roff text built from the
 * command table and copying the others. Small helpers turn names, options and operands into roff,
 * with the escaping done at the lowest level, so text already converted must not be escaped again.
 * Two sets record which commands got a heading and which an option list; they catch repeated
 * markers on the way and forgotten commands at the end.
 */
#include "cli/Documentation.h"

#include <cctype>
#include <map>
#include <set>
#include <sstream>
#include <vector>

namespace skn::cli {

namespace {

// Text as roff shows it literally: backslashes and hyphens escaped.
std::string Roff(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (c == '\\') {
            out += "\\e";
        } else if (c == '-') {
            out += "\\-";
        } else {
            out += c;
        }
    }
    return out;
}

std::string Bold(std::string_view text) { return "\\fB" + Roff(text) + "\\fR"; }
std::string Italic(std::string_view text) { return "\\fI" + Roff(text) + "\\fR"; }

// A help phrase as a sentence of the page: capital first letter, final stop. A line that
// would start with a roff control character is guarded.
std::string Sentence(const std::string& phrase) {
    std::string text = Roff(phrase);
    if (!text.empty())
        text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    // The added \& prints nothing but keeps the stop from being first on the line, where roff
    // would read a request: ".skn files" becomes "\&.skn files.".
    if (!text.empty() && text.front() == '.') text.insert(0, "\\&");
    return text + ".";
}

// "[NAME...]" as "[\fINAME\fR...]": brackets and dots upright, the word in italics.
std::string RoffOperand(const std::string& word) {
    // For "[NAME...]", nine characters long, begin moves to 1 and end from 9 back to 5, which
    // leaves NAME. The two bounds cannot cross, even in a word made of brackets alone.
    std::size_t begin = 0;
    std::size_t end = word.size();
    while (begin < end && word[begin] == '[') ++begin;
    while (end > begin && (word[end - 1] == ']' || word[end - 1] == '.')) --end;
    return word.substr(0, begin) + Italic(word.substr(begin, end - begin)) + word.substr(end);
}

// "[\fB\-C\fR\ \fIDIR\fR]": an unpaddable space keeps an option with its value.
std::string RoffSynopsisOption(const CommandOption& option) {
    std::string form = option.shortName != 0 ? Bold(std::string("-") + option.shortName)
                                             : Bold("--" + option.longName);
    if (!option.valueName.empty()) form += "\\ " + Italic(option.valueName);
    return "[" + form + "]";
}

// "\fBextract\fR [\fB\-n\fR] ... \fIPACKAGE\fR [\fINAME\fR...]".
std::string RoffCommandLine(const Command& command) {
    std::string line = Bold(command.name);
    for (const CommandOption& option : command.options)
        line.append(" ").append(RoffSynopsisOption(option));
    for (const std::string& word : TableWords(command.operands))
        line.append(" ").append(RoffOperand(word));
    return line;
}

// "\fB\-C\fR, \fB\-\-directory\fR \fIDIR\fR".
std::string RoffOptionForms(const CommandOption& option) {
    std::string forms;
    if (option.shortName != 0) forms = Bold(std::string("-") + option.shortName);
    if (!option.longName.empty()) {
        forms.append(forms.empty() ? "" : ", ").append(Bold("--" + option.longName));
    }
    if (!option.valueName.empty()) forms.append(" ").append(Italic(option.valueName));
    return forms;
}

void WriteOptionList(std::ostringstream& page, const std::vector<CommandOption>& options) {
    for (const CommandOption& option : options) {
        page << ".TP\n" << RoffOptionForms(option) << "\n" << Sentence(option.help) << "\n";
    }
}

// The marker's command name when the line is "@WHAT NAME@".
bool MarkerName(std::string_view line, std::string_view what, std::string& name) {
    const std::string open = std::string("@").append(what).append(" ");
    if (!line.starts_with(open) || !line.ends_with('@') || line.size() <= open.size() + 1) {
        return false;
    }
    name = std::string(line.substr(open.size(), line.size() - open.size() - 1));
    return true;
}

}  // namespace

Result<std::string> ManualPage(const CommandTable& table, std::string_view manualTemplate) {
    std::ostringstream page;
    std::set<std::string> headed;
    std::set<std::string> listed;
    std::istringstream lines{std::string(manualTemplate)};
    for (std::string line; std::getline(lines, line);) {
        std::string name;
        // A marker must fill the line exactly; with a space after it, it is copied to the page as
        // text.
        if (line == "@EVERY SYNOPSIS@") {
            for (const Command& command : table.commands()) {
                page << Bold(kProgramName) << " " << RoffCommandLine(command) << "\n.br\n";
            }
        } else if (line == "@COMMON OPTIONS@") {
            WriteOptionList(page, CommonOptions());
        } else if (MarkerName(line, "COMMAND", name) || MarkerName(line, "OPTIONS", name)) {
            const bool heading = line.starts_with("@COMMAND ");
            const Command* command = table.Find(name);
            if (command == nullptr) {
                return Status{ErrorCode::NotFound, name,
                              "the manual page describes a command that skntool lacks"};
            }
            // insert tells whether the name was new, so each marker is accepted once per command,
            // while the heading and the options of one command are counted apart.
            if (!(heading ? headed : listed).insert(name).second) {
                return Status{ErrorCode::Malformed, name, "the manual page has " + line + " twice"};
            }
            if (heading) {
                page << ".TP\n" << RoffCommandLine(*command) << "\n";
            } else if (!command->options.empty()) {
                // The indent sets the options under the command's heading. A command without
                // options prints nothing here, but its marker has been recorded above, as the
                // check at the end requires.
                page << ".RS\n";
                WriteOptionList(page, command->options);
                page << ".RE\n";
            }
        } else {
            page << line << "\n";
        }
    }
    // A command added to the table makes the page fail until the template has both of its markers,
    // even when the command has no options of its own.
    for (const Command& command : table.commands()) {
        if (!headed.contains(command.name) || !listed.contains(command.name)) {
            return Status{ErrorCode::NotFound, command.name,
                          "the manual page lacks @COMMAND " + command.name + "@ or @OPTIONS " +
                              command.name + "@"};
        }
    }
    return page.str();
}

}  // namespace skn::cli
