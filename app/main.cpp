#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <memory>
#include <string>
#include <vector>

#include "core/Compression.h"
#include "editor/DialogFolders.h"
#include "gui/ApplicationIdentity.h"
#include "gui/CommandLine.h"
#include "gui/DragFolder.h"
#include "gui/ExternalEditor.h"
#include "gui/GuardedApplication.h"
#include "gui/ImageViewer.h"
#include "gui/LoosePicture.h"
#include "gui/MainWindow.h"
#include "gui/QtPrompt.h"
#include "gui/Translations.h"

namespace {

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
    {
        // Read before the window system starts, which needs a display: help, version and a
        // wrong line are told on a terminal without one. Qt's own options are left out here;
        // the line is read again once the window system has taken them.
        QCoreApplication core(argc, argv);
        skn::InstallTranslations(QLocale::system());
        skn::SetApplicationIdentity();
        const skn::CommandLine line =
            skn::ParseCommandLine(skn::WithoutQtOptions(QCoreApplication::arguments()));
        if (line.action != skn::CommandLine::Action::Run) return skn::ReportCommandLine(line);
    }

    // The current directory stays where the editor was started: a relative FILE means what
    // the user typed, and the file dialogs start there.

    // Touches the compressor once before any window exists; the result does not matter.
    skn::ByteBuffer probe(2, 0);
    skn::PackBuffer(probe);

    skn::GuardedApplication application(argc, argv);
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
