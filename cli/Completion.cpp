/*
 * Works out what can complete the last word of a partly typed command line. Complete goes by the
 * command table: it finds the command, passes over options and their values, and counts the
 * operands before the typed word to pick the matching word of the synopsis. The result is either a
 * list of words or a kind, such as files or entry names, that the receiver has to look up.
 * CompletionText turns it into lines of text, the first of which names the kind.
 */
#include "cli/Completion.h"

#include <cstddef>
#include <map>

namespace skn::cli {

namespace {

// The option's forms as typed: "-C", "--directory".
std::vector<std::string> Forms(const CommandOption& option) {
    std::vector<std::string> forms;
    if (option.shortName != 0) forms.push_back(std::string("-") + option.shortName);
    if (!option.longName.empty()) forms.push_back("--" + option.longName);
    return forms;
}

bool IsForm(const CommandOption& option, const std::string& word) {
    for (const std::string& form : Forms(option)) {
        if (form == word) return true;
    }
    return false;
}

Completion Offer(const std::vector<std::string>& candidates, const std::string& typed) {
    Completion completion{.kind = Completion::Kind::Words};
    // An empty typed word is a prefix of everything, so it keeps every candidate.
    for (const std::string& word : candidates) {
        if (word.starts_with(typed)) completion.words.push_back(word);
    }
    return completion;
}

// What an operand word of the synopsis is: "[NAME...]" gives NAME's kind and repeats; false
// for a word of no known kind.
bool OperandKind(std::string word, bool& repeats, Completion::Kind& kind) {
    static const std::map<std::string, Completion::Kind> kinds = {
        {"PACKAGE", Completion::Kind::Packages},  {"PACKAGE1", Completion::Kind::Packages},
        {"PACKAGE2", Completion::Kind::Packages}, {"NAME", Completion::Kind::Entries},
        {"FILE", Completion::Kind::Files},        {"IMAGE", Completion::Kind::Files},
        {"INPUT", Completion::Kind::Files},       {"OUTPUT", Completion::Kind::Files},
        {"OUTPUT.png", Completion::Kind::Pngs},   {"DIR", Completion::Kind::Folders},
        {"TEXT", Completion::Kind::Nothing},
    };
    // "[NAME...]" loses its brackets, then sets repeats and loses the dots, and "NAME" is looked
    // up. For an unknown word kind is left untouched, so callers set it beforehand.
    std::size_t begin = 0;
    std::size_t end = word.size();
    while (begin < end && word[begin] == '[') ++begin;
    while (end > begin && word[end - 1] == ']') --end;
    word = word.substr(begin, end - begin);
    repeats = word.ends_with("...");
    if (repeats) word.resize(word.size() - 3);
    const auto found = kinds.find(word);
    if (found == kinds.end()) return false;
    kind = found->second;
    return true;
}

}  // namespace

// words starts with the command and ends with the word being typed, which may be empty.
Completion Complete(const CommandTable& table, const std::vector<std::string>& words) {
    if (words.empty()) return {};
    const std::string& typed = words.back();
    std::vector<std::string> names;
    for (const Command& command : table.commands()) names.push_back(command.name);
    if (words.size() == 1) {
        names.insert(names.end(), {"help", "--help", "--version"});
        return Offer(names, typed);
    }
    if (words[0] == "help") return Offer(names, typed);
    const Command* command = table.Find(words[0]);
    if (command == nullptr) return {};

    // These pointers are used to the end of the function, so the options they point to have to
    // live that long.
    std::vector<const CommandOption*> options;
    for (const CommandOption& option : command->options) options.push_back(&option);
    for (const CommandOption& option : CommonOptions()) options.push_back(&option);
    const auto valued = [&](const std::string& word) -> const CommandOption* {
        for (const CommandOption* option : options) {
            if (!option->valueName.empty() && IsForm(*option, word)) return option;
        }
        return nullptr;
    };

    // The value of the option just before.
    if (words.size() > 2) {
        if (const CommandOption* option = valued(words[words.size() - 2])) {
            if (option->value == ValueKind::Folder) return {.kind = Completion::Kind::Folders};
            if (option->value == ValueKind::File) return {.kind = Completion::Kind::Files};
            // A valueName such as "a|b" lists the choices, which become the words "a" and "b".
            // Without a bar the value is free text and nothing is offered.
            if (option->valueName.find('|') == std::string::npos) return {};
            std::string choices = option->valueName;
            for (char& c : choices) c = c == '|' ? ' ' : c;
            return Offer(TableWords(choices), typed);
        }
    }

    // The operands before the word being completed.
    std::vector<std::string> given;
    bool ended = false;
    // Stops before the typed word. If -C takes a value, "extract -C out a.skn" followed by an
    // empty word skips "out" and leaves given as "a.skn", so the second operand, NAME, is
    // completed from that package.
    for (std::size_t i = 1; i + 1 < words.size(); ++i) {
        const std::string& word = words[i];
        if (!ended && word == "--") {
            ended = true;
        } else if (!ended && word.size() > 2 && word.starts_with("--")) {
            // A value joined with "=" is part of this word; otherwise the next word is the value
            // and is skipped.
            if (word.find('=') == std::string::npos && valued(word) != nullptr) ++i;
        } else if (!ended && word.size() > 1 && word[0] == '-') {
            // In a cluster, the first letter that takes a value ends the options: the rest of the
            // word is its value, or the next word if nothing is left.
            for (std::size_t k = 1; k < word.size(); ++k) {
                if (valued(std::string("-") + word[k]) != nullptr) {
                    if (k == word.size() - 1) ++i;
                    break;
                }
            }
        } else {
            given.push_back(word);
        }
    }

    if (!ended && typed.starts_with('-')) {
        std::vector<std::string> forms;
        for (const CommandOption* option : options) {
            for (const std::string& form : Forms(*option)) forms.push_back(form);
        }
        forms.push_back("--");
        return Offer(forms, typed);
    }
    const std::vector<std::string> operands = TableWords(command->operands);
    if (operands.empty()) return {};
    bool repeats = false;
    Completion::Kind kind = Completion::Kind::Nothing;
    // Past the end of the synopsis only a repeating last word still applies: "PACKAGE [NAME...]"
    // goes on offering entries, while a lone "PACKAGE" offers nothing more.
    if (given.size() < operands.size()) {
        OperandKind(operands[given.size()], repeats, kind);
    } else {
        OperandKind(operands.back(), repeats, kind);
        if (!repeats) return {};
    }
    if (kind != Completion::Kind::Entries) return {.kind = kind};
    // Entry names come from the package, the first operand.
    if (given.empty()) return {};
    return {.kind = kind, .package = given[0]};
}

// Checks a table against OperandKind's list: a synopsis word returned here would be completed with
// nothing.
std::vector<std::string> UnknownOperands(const CommandTable& table) {
    std::vector<std::string> unknown;
    for (const Command& command : table.commands()) {
        for (const std::string& word : TableWords(command.operands)) {
            bool repeats = false;
            Completion::Kind kind = Completion::Kind::Nothing;
            if (!OperandKind(word, repeats, kind)) unknown.push_back(word);
        }
    }
    return unknown;
}

std::string CompletionText(const Completion& completion) {
    std::string text;
    switch (completion.kind) {
        case Completion::Kind::Nothing:
            return text;
        case Completion::Kind::Words:
            text = "words\n";
            for (const std::string& word : completion.words) text += word + "\n";
            return text;
        case Completion::Kind::Files:
            return "files\n";
        case Completion::Kind::Folders:
            return "dirs\n";
        case Completion::Kind::Packages:
            return "skn\n";
        case Completion::Kind::Pngs:
            return "png\n";
        case Completion::Kind::Entries:
            return "entries\n" + completion.package + "\n";
    }
    return text;
}

}  // namespace skn::cli
