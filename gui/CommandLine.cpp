/*
 * Turns the program's arguments into a CommandLine (an action, a text to print, a file) and later
 * prints that text and picks the exit code. Parsing itself neither prints nor exits. The parser
 * knows only the help and version options, so a list that still holds Qt's own options has to go
 * through WithoutQtOptions first. Name and version come from QCoreApplication, which must have
 * them before parsing.
 */
#include "gui/CommandLine.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>

namespace skn {

namespace {

// Qt's help names the program as it was called (a path, perhaps); the usage names it as the
// user knows it.
QString HelpText(const QCommandLineParser& parser) {
    QString text = parser.helpText();
    const QStringList arguments = QCoreApplication::arguments();
    const qsizetype lineEnd = text.indexOf(u'\n');
    // An empty program name would be found at position 0, and the replacement would then put the
    // application name in front of the whole text.
    if (!arguments.isEmpty() && !arguments.constFirst().isEmpty()) {
        // Only the first line, the usage, is searched, so the same words further down stay as they
        // are. Called as ./bin/skineditor, "Usage: ./bin/skineditor [options]" becomes "Usage:
        // skineditor [options]".
        const qsizetype at = text.left(lineEnd).indexOf(arguments.constFirst());
        if (at >= 0) {
            text.replace(at, arguments.constFirst().size(), QCoreApplication::applicationName());
        }
    }
    return text;
}

}  // namespace

CommandLine ParseCommandLine(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QCoreApplication::translate(
        "CommandLine",
        "Create and edit skin packages (.skn) of the Quillfire2 media player, "
        "and view loose .B15 and .TGF pictures."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    parser.addPositionalArgument(
        QStringLiteral("FILE"),
        QCoreApplication::translate("CommandLine",
                                    "The skin package to open, or a .B15 or .TGF picture to view. "
                                    "After \"--\" it may start with \"-\"."),
        QStringLiteral("[FILE]"));
    CommandLine result;
    const auto misuse = [&](const QString& error) {
        result.action = CommandLine::Action::Misuse;
        result.text = QCoreApplication::applicationName() + QStringLiteral(": ") + error + u'\n' +
                      HelpText(parser);
        return result;
    };
    // parse() reports an error by its return value, where process() would print and end the
    // program itself. It takes the first element as the program's name, so the list must include
    // it.
    if (!parser.parse(arguments)) return misuse(parser.errorText());
    // addHelpOption also registers "help-all" as an option of its own, which isSet(help) does not
    // cover. Help is tested before the version and the file count, so "--help a.skn b.skn" shows
    // help and is no misuse.
    if (parser.isSet(help) || parser.isSet(QStringLiteral("help-all"))) {
        result.action = CommandLine::Action::ShowHelp;
        result.text = HelpText(parser);
        return result;
    }
    if (parser.isSet(version)) {
        result.action = CommandLine::Action::ShowVersion;
        result.text = QCoreApplication::applicationName() + u' ' +
                      QCoreApplication::applicationVersion() + u'\n';
        return result;
    }
    const QStringList files = parser.positionalArguments();
    if (files.size() > 1) {
        return misuse(QCoreApplication::translate(
                          "CommandLine", "Only one file can be opened; \"%1\" is one too many.")
                          .arg(files.at(1)));
    }
    if (!files.isEmpty()) result.file = files.front();
    return result;
}

// Copies the list without Qt's options and, where the value is a separate argument, without that
// value. The program's name at index 0 and arguments without a leading "-" are kept in order.
QStringList WithoutQtOptions(const QStringList& arguments) {
    // The options of QGuiApplication and QApplication in Qt 6, as their documentation lists them.
    static const QStringList withValue = {QStringLiteral("platform"),
                                          QStringLiteral("platformpluginpath"),
                                          QStringLiteral("platformtheme"),
                                          QStringLiteral("plugin"),
                                          QStringLiteral("qwindowgeometry"),
                                          QStringLiteral("qwindowicon"),
                                          QStringLiteral("qwindowtitle"),
                                          QStringLiteral("session"),
                                          QStringLiteral("display"),
                                          QStringLiteral("geometry"),
                                          QStringLiteral("title"),
                                          QStringLiteral("icon"),
                                          QStringLiteral("name"),
                                          QStringLiteral("style"),
                                          QStringLiteral("stylesheet"),
                                          QStringLiteral("qmljsdebugger")};
    static const QStringList flags = {QStringLiteral("reverse"), QStringLiteral("widgetcount"),
                                      QStringLiteral("nograb"),  QStringLiteral("dograb"),
                                      QStringLiteral("sync"),    QStringLiteral("testability")};
    QStringList kept;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (i == 0 || !argument.startsWith(u'-')) {
            kept << argument;
            continue;
        }
        // What follows "--" is a file name even if it looks like an option, so the rest is copied
        // unread. The "--" stays too, because the parser needs it for the same reason.
        if (argument == QStringLiteral("--")) {
            kept << arguments.mid(i);
            break;
        }
        // One dash or two are taken alike. "--style=fusion" gives the bare name "style" and drops
        // one argument; "-style fusion" has no "=" and drops two. As the last argument, "-style"
        // just moves the index past the end, which stops the loop.
        const QString name = argument.mid(argument.startsWith(QStringLiteral("--")) ? 2 : 1);
        const qsizetype equals = name.indexOf(u'=');
        const QString bare = equals < 0 ? name : name.left(equals);
        if (withValue.contains(bare)) {
            if (equals < 0) ++i;  // the value is the next argument
            continue;
        }
        // A flag takes no value, so one written with "=" is kept and left to the parser.
        if (equals < 0 && flags.contains(bare)) continue;
        kept << argument;
    }
    return kept;
}

// Returns -1 when the program should go on, otherwise the exit code: 0 after help or version on
// stdout, 2 after misuse on stderr.
int ReportCommandLine(const CommandLine& commandLine) {
    const QByteArray text = commandLine.text.toLocal8Bit();
    switch (commandLine.action) {
        case CommandLine::Action::Run:
            return -1;
        case CommandLine::Action::ShowHelp:
        case CommandLine::Action::ShowVersion:
            std::fwrite(text.constData(), 1, static_cast<std::size_t>(text.size()), stdout);
            std::fflush(stdout);
            return 0;
        case CommandLine::Action::Misuse:
            std::fwrite(text.constData(), 1, static_cast<std::size_t>(text.size()), stderr);
            return 2;
    }
    return 2;
}

}  // namespace skn
