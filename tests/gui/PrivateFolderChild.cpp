// A program that makes one private folder and then waits in its event loop, printing the
// folder's path on its first line, so that a test can end it with a signal. "drag" drags an
// entry out; "edit" opens an entry with the program `true` through Open With.
#include <QCoreApplication>
#include <cstdio>
#include <cstring>

#include "document/Document.h"
#include "gui/DragFolder.h"
#include "gui/ExternalEditor.h"
#include "tests/support/FakePrompt.h"

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    skn::Document document;
    document.New();
    if (!document.InsertFileBytes("a.ini", {'[', 'a', ']'})) return 2;
    skn::DragFolder drag;
    skn::test::FakePrompt prompt;
    skn::ExternalEditor editor(document, prompt, nullptr);
    QString folder;
    if (argc > 1 && std::strcmp(argv[1], "edit") == 0) {
        prompt.textResults = {std::string("true")};
        editor.OpenWith(0);
        folder = editor.Folder();
    } else {
        if (drag.Files(document, {0}).isEmpty()) return 3;
        folder = drag.path();
    }
    if (folder.isEmpty()) return 4;
    std::printf("%s\n", folder.toLocal8Bit().constData());
    std::fflush(stdout);
    return application.exec();
}
