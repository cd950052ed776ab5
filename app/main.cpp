#include <unistd.h>

#include <QApplication>
#include <QFile>
#include <filesystem>
#include <string>
#include <vector>

#include "core/Compression.h"
#include "core/FileSystem.h"
#include "gui/MainWindow.h"
#include "gui/QtPrompt.h"
#include "gui/Translations.h"

int main(int argc, char* argv[]) {
    // A file named on the command line is relative to where the editor was started from.
    const std::filesystem::path startFolder = std::filesystem::current_path();

    // Relative paths resolve against the program's folder, whatever started it; a failure
    // only leaves the directory where it was.
    [[maybe_unused]] const int changed = ::chdir(skn::ProgramFolder().c_str());

    // Touches the compressor once before any window exists; the result does not matter.
    skn::ByteBuffer probe(2, 0);
    skn::PackBuffer(probe);

    QApplication application(argc, argv);
    // The language of the texts follows the locale (LANG); a language without a translation
    // shows the English texts.
    skn::InstallTranslations(QLocale::system());
    skn::QtPrompt prompt;
    skn::MainWindow window(prompt);
    prompt.SetOwner(&window);
    window.show();
    // Qt has taken its own options out of the arguments by now.
    std::vector<std::string> arguments;
    for (const QString& argument : QApplication::arguments()) {
        arguments.push_back(QFile::encodeName(argument).toStdString());
    }
    if (arguments.size() > 1 && !arguments[1].empty()) {
        arguments[1] = (startFolder / arguments[1]).lexically_normal().string();
    }
    window.OpenArguments(arguments);
    return application.exec();
}
