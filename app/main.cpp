#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/Compression.h"
#include "document/DialogFolders.h"
#include "gui/ApplicationIdentity.h"
#include "gui/CommandLine.h"
#include "gui/DragFolder.h"
#include "gui/ExternalEditor.h"
#include "gui/ImageViewer.h"
#include "gui/LoosePicture.h"
#include "gui/MainWindow.h"
#include "gui/QtPrompt.h"
#include "gui/Translations.h"

namespace {

// True when an argument before "--" asks for the help or the version, which a terminal
// without a display must still get.
bool AsksForInformation(int argc, char* argv[]) {
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        if (std::strcmp(argument, "--") == 0) return false;
        for (const char* option : {"-h", "--help", "--help-all", "-v", "--version"}) {
            if (std::strcmp(argument, option) == 0) return true;
        }
    }
    return false;
}

// The picture alone in the image viewer; the run ends when it closes.
int ViewPicture(const std::string& path) {
    skn::QtPrompt prompt;
    skn::DialogFolders folders;
    const std::unique_ptr<skn::ImageViewer> viewer = skn::OpenLoosePicture(path, prompt, folders);
    if (!viewer) return 1;
    prompt.SetOwner(viewer.get());
    viewer->exec();
    return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (AsksForInformation(argc, argv)) {
        QCoreApplication core(argc, argv);
        skn::InstallTranslations(QLocale::system());
        skn::SetApplicationIdentity();
        const skn::CommandLine line = skn::ParseCommandLine(QCoreApplication::arguments());
        // Qt's own options are still in the arguments here; anything but help or version is
        // read again once the window system has taken them out.
        if (line.action == skn::CommandLine::Action::ShowHelp ||
            line.action == skn::CommandLine::Action::ShowVersion) {
            return skn::ReportCommandLine(line);
        }
    }

    // The current directory stays where the editor was started: a relative FILE means what
    // the user typed, and the file dialogs start there.

    // Touches the compressor once before any window exists; the result does not matter.
    skn::ByteBuffer probe(2, 0);
    skn::PackBuffer(probe);

    QApplication application(argc, argv);
    // The language of the texts follows the locale (LANG); a language without a translation
    // shows the English texts.
    skn::InstallTranslations(QLocale::system());
    skn::SetApplicationIdentity();
    const skn::CommandLine line = skn::ParseCommandLine(QApplication::arguments());
    if (const int status = skn::ReportCommandLine(line); status >= 0) return status;
    // Drag and external-edit folders of editors that were killed or crashed; this run's go on
    // their own.
    skn::DragFolder::RemoveStale();
    skn::ExternalEditor::RemoveStale();

    // The absolute form is what the windows show and save to.
    const std::string file =
        line.file.isEmpty()
            ? std::string()
            : QFile::encodeName(QDir::cleanPath(QFileInfo(line.file).absoluteFilePath()))
                  .toStdString();
    if (!file.empty() && skn::IsLoosePicture(file)) return ViewPicture(file);

    skn::QtPrompt prompt;
    skn::MainWindow window(prompt);
    prompt.SetOwner(&window);
    window.show();
    std::vector<std::string> arguments{
        QFile::encodeName(QApplication::applicationFilePath()).toStdString()};
    if (!file.empty()) arguments.push_back(file);
    window.OpenArguments(arguments);
    return application.exec();
}
