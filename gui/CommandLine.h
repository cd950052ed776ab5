#pragma once

#include <QString>
#include <QStringList>

namespace skn {

// What the editor's command line asks for.
struct CommandLine {
    enum class Action { Run, ShowHelp, ShowVersion, Misuse };
    Action action = Action::Run;
    // Run: the package or picture to open as given, or empty; after "--" it may start with "-".
    QString file;
    // ShowHelp and ShowVersion: what goes to standard output; Misuse: the error and the usage,
    // for standard error. Each ends with a line break.
    QString text;
};

// Reads the arguments, the program's own name first, as the running application left them
// (Qt's own options taken out): -h/--help, --help-all, -v/--version and one optional FILE;
// "--" ends the options. An unknown option or a second FILE is Misuse. Needs the application
// object's name and version (SetApplicationIdentity).
CommandLine ParseCommandLine(const QStringList& arguments);

// The arguments without the options that Qt's window system and widgets take for themselves
// ("-platform NAME", "-style=NAME", "-reverse", ... with one dash or two; none after "--"), so
// that the editor's own line can be read before a display is needed. The program's name stays.
QStringList WithoutQtOptions(const QStringList& arguments);

// Writes the text where it belongs and returns the exit status: 0 for help and version, 2 for
// misuse; -1 for Run, which prints nothing.
int ReportCommandLine(const CommandLine& commandLine);

}  // namespace skn
