/*
 * Holds the manual page and the shell completion to the command table, so that a command or option
 * cannot be in the table and missing from either. ManualPage makes the page from the template, and
 * plain text searches cut it into sections at its roff macros; each option's forms are then looked
 * for where they belong. The failing cases change the table and not the template, so that the two
 * disagree.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/Cli.h"
#include "cli/Completion.h"
#include "cli/Documentation.h"

namespace {

std::string Template(const std::string& name) {
    // The build has to define SKN_DATA_DIR as a string literal. A file that cannot be opened gives
    // an empty string here, not an error.
    std::ifstream in(std::string(SKN_DATA_DIR) + "/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The text after the first `begin`, up to the next `end` after it; empty without `begin`.
std::string Between(const std::string& text, const std::string& begin, const std::string& end) {
    const std::size_t from = text.find(begin);
    if (from == std::string::npos) return {};
    // The search starts past `begin`, so an `end` inside it is not taken. The result includes
    // `begin` and leaves out `end`; without an `end` it runs to the end of the text.
    const std::size_t to = text.find(end, from + begin.size());
    return text.substr(from, to == std::string::npos ? std::string::npos : to - from);
}

// A command's description: from its heading to the next command's (whose bold name starts
// with a letter, where an option's starts with "\-"), or to the next section.
std::string CommandSection(const std::string& text, const std::string& heading) {
    const std::size_t from = text.find(heading);
    if (from == std::string::npos) return {};
    const std::string next = "\n.TP\n\\fB";
    std::size_t to = text.find(next, from + heading.size());
    // An option's heading goes on with a backslash, as in "\fB\-C", and is passed over. A
    // command's goes on with a letter and ends the section.
    while (to != std::string::npos && text.compare(to + next.size(), 1, "\\") == 0) {
        to = text.find(next, to + next.size());
    }
    // npos is the largest value of its type, so the minimum picks whichever end was found. If
    // neither was, substr cuts the oversized length down to the rest of the text.
    to = std::min(to, text.find("\n.SH ", from));
    return text.substr(from, to - from);
}

// An option's forms as the page sets them in bold: "\fB\-C\fR".
std::string RoffBold(const std::string& form) {
    std::string escaped;
    // "--sync" becomes "\fB\-\-sync\fR". In roff "\-" is a minus sign, where a bare "-" may be set
    // as a hyphen.
    for (const char c : form) escaped += c == '-' ? std::string("\\-") : std::string(1, c);
    return "\\fB" + escaped + "\\fR";
}

bool ListsOption(const std::string& section, const std::string& form);

std::vector<std::string> Forms(const skn::cli::CommandOption& option) {
    std::vector<std::string> forms;
    // A short name of 0 means that the option has none, as a long name that is empty does below.
    if (option.shortName != 0) forms.push_back(std::string("-") + option.shortName);
    if (!option.longName.empty()) forms.push_back("--" + option.longName);
    return forms;
}

// The option list's line for the form: ".TP" and the forms, short first, long after ", ".
bool ListsOption(const std::string& section, const std::string& form) {
    // Accepts a form only where it opens an item or follows a comma, so a bold mention in running
    // text right after other words does not count. The closing "\fR" keeps a form from matching
    // the start of a longer one.
    return section.find("\n.TP\n" + RoffBold(form)) != std::string::npos ||
           section.find(", " + RoffBold(form)) != std::string::npos;
}

// What the completion offers for a word typed as `typed` after the command's name.
std::vector<std::string> Offered(const skn::cli::CommandTable& table, const std::string& command,
                                 const std::string& typed) {
    return skn::cli::Complete(table, {command, typed}).words;
}

bool Holds(const std::vector<std::string>& words, const std::string& word) {
    return std::find(words.begin(), words.end(), word) != words.end();
}

TEST(DocumentationTest, ThePageAndTheCompletionHoldEveryCommandAndOption) {
    const skn::cli::CommandTable table = skn::cli::SkntoolCommands(true);
    const skn::Result<std::string> page = skn::cli::ManualPage(table, Template("skntool.1.in"));
    ASSERT_TRUE(page.ok()) << page.status().message();
    // A line that still begins with "@" would be a marker of the template that was not filled in.
    EXPECT_EQ(page.value().find("\n@"), std::string::npos);

    const std::string& text = page.value();
    // The common options are described once, in a section of their own. Here a bold mention
    // anywhere in it is enough.
    const std::string common = Between(text, ".SH OPTIONS\n", ".SH COMMANDS\n");
    for (const skn::cli::CommandOption& option : skn::cli::CommonOptions()) {
        for (const std::string& form : Forms(option)) {
            EXPECT_NE(common.find(RoffBold(form)), std::string::npos) << form;
        }
    }
    std::string names;
    for (const skn::cli::Command& command : table.commands()) {
        names += (names.empty() ? "" : " ") + command.name;
        // The command's description runs from its heading to the next one.
        const std::string heading = ".TP\n" + RoffBold(command.name);
        const std::string section = CommandSection(text, heading);
        EXPECT_FALSE(section.empty()) << command.name;
        for (const skn::cli::CommandOption& option : command.options) {
            for (const std::string& form : Forms(option)) {
                EXPECT_TRUE(ListsOption(section, form)) << command.name << " " << form;
            }
        }
        // A copy, because the common options are added to it. The completion has to offer them
        // after each command, while the page check above asks only for the command's own.
        std::vector<skn::cli::CommandOption> options = command.options;
        options.insert(options.end(), skn::cli::CommonOptions().begin(),
                       skn::cli::CommonOptions().end());
        for (const skn::cli::CommandOption& option : options) {
            for (const std::string& form : Forms(option)) {
                // The form is typed out in full, so it has to be among the words that start with
                // it.
                EXPECT_TRUE(Holds(Offered(table, command.name, form), form))
                    << command.name << " " << form;
            }
        }
    }
    std::string offered;
    for (const std::string& word : skn::cli::Complete(table, {""}).words) {
        offered += (offered.empty() ? "" : " ") + word;
    }
    // Compared as one string, so the order counts as well, and a command offered twice would fail.
    EXPECT_EQ(offered, names + " help --help --version");
}

TEST(DocumentationTest, ACommandThePageDoesNotDescribeFailsTheBuild) {
    skn::cli::CommandTable table = skn::cli::SkntoolCommands(true);
    // The template has no place for this name, so ManualPage has to refuse and give it as the
    // subject.
    table.Add({.name = "frob", .operands = "PACKAGE", .leastOperands = 1, .summary = "frobs"});

    const skn::Result<std::string> page = skn::cli::ManualPage(table, Template("skntool.1.in"));

    ASSERT_FALSE(page.ok());
    EXPECT_EQ(page.status().code(), skn::ErrorCode::NotFound);
    EXPECT_EQ(page.status().subject(), "frob");
}

TEST(DocumentationTest, APageMarkerOfNoCommandFails) {
    // The opposite mismatch: with false the table lacks render, which the template still has a
    // marker for.
    const skn::Result<std::string> page =
        skn::cli::ManualPage(skn::cli::SkntoolCommands(false), Template("skntool.1.in"));

    ASSERT_FALSE(page.ok());
    EXPECT_EQ(page.status().subject(), "render");
}

TEST(DocumentationTest, AnOperandOfNoKnownKindFails) {
    skn::cli::CommandTable table = skn::cli::SkntoolCommands(true);
    // The table has to be without unknown operands at first, so that what is found below can come
    // only from frob.
    EXPECT_EQ(skn::cli::UnknownOperands(table), std::vector<std::string>{});
    // PACKAGE is a known kind, so only the second word comes back, with its dots as written.
    table.Add({.name = "frob", .operands = "PACKAGE WIDGET...", .summary = "frobs"});

    EXPECT_EQ(skn::cli::UnknownOperands(table), std::vector<std::string>{"WIDGET..."});
}

}  // namespace
