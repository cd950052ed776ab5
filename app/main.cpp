#include <unistd.h>

#include <QApplication>

#include "core/Compression.h"
#include "core/FileSystem.h"
#include "gui/MainWindow.h"
#include "gui/QtPrompt.h"

int main(int argc, char* argv[]) {
    // Relative paths resolve against the program's folder, whatever started it; a failure
    // only leaves the directory where it was.
    [[maybe_unused]] const int changed = ::chdir(skn::ProgramFolder().c_str());

    // Touches the compressor once before any window exists; the result does not matter.
    skn::ByteBuffer probe(2, 0);
    skn::PackBuffer(probe);

    QApplication application(argc, argv);
    skn::QtPrompt prompt;
    skn::MainWindow window(prompt);
    prompt.SetOwner(&window);
    window.show();
    return application.exec();
}
