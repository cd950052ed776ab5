// A program that drags one entry out and then waits in its event loop, printing the drag
// folder's path on its first line, so that a test can end it with a signal.
#include <QCoreApplication>
#include <cstdio>

#include "document/Document.h"
#include "gui/DragFolder.h"

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    skn::Document document;
    document.New();
    if (!document.InsertFileBytes("a.ini", {'[', 'a', ']'})) return 2;
    skn::DragFolder folder;
    if (folder.Files(document, {0}).isEmpty()) return 3;
    std::printf("%s\n", folder.path().toLocal8Bit().constData());
    std::fflush(stdout);
    return application.exec();
}
