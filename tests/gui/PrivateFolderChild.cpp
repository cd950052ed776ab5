// A program that makes private folders and then waits in its event loop, printing each
// folder's path on a line of its own, so that a test can end it with a signal.
//   drag            drags an entry out
//   edit            opens an entry with the program `true` through Open With
//   edits FATES...  one editor (a window's) per word, each opening one entry per letter of it
//                   and leaving its file: u unchanged, s written again with the same bytes,
//                   c changed, d changed and declined when asked, t changed and taken back;
//                   prints "ready" after the folders
#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "document/Document.h"
#include "gui/DragFolder.h"
#include "gui/ExternalEditor.h"
#include "tests/support/FakePrompt.h"
#include "tests/support/PackageBuilder.h"

namespace {

struct Window {
    skn::Document document;
    skn::test::FakePrompt prompt;
    std::unique_ptr<skn::ExternalEditor> editor;
};

void Print(const QString& line) {
    std::printf("%s\n", line.toLocal8Bit().constData());
    std::fflush(stdout);
}

// Waits until the editor has asked `questions` questions, for 30 s at most.
bool WaitForQuestions(Window& window, std::size_t questions) {
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(window.editor.get(), &skn::ExternalEditor::ChangeSettled, &loop, [&] {
        if (window.prompt.questions.size() >= questions) loop.quit();
    });
    deadline.start(30000);
    if (window.prompt.questions.size() < questions) loop.exec();
    return window.prompt.questions.size() >= questions;
}

// One editor with an entry per letter of `fates`; exit status on failure, 0 when all is in place.
int MakeEdits(Window& window, const std::string& fates) {
    window.document.New();
    window.editor = std::make_unique<skn::ExternalEditor>(window.document, window.prompt, nullptr);
    window.editor->SetLauncher([](const QString&, const QStringList&) { return true; });
    window.editor->SetSettleTime(0);
    for (std::size_t i = 0; i < fates.size(); ++i) {
        const std::string name = "e" + std::to_string(i) + ".ini";
        if (!window.document.InsertFileBytes(name, skn::test::Bytes("[before]"))) return 2;
        window.editor->EditInDefaultProgram(window.document.package().entries.size() - 1);
        const std::vector<skn::ExternalEdits::Edit>& edits = window.editor->edits().edits();
        if (edits.size() != i + 1) return 3;
        const std::string path = edits[i].path;
        const char letter = fates[i];
        if (letter == 'u') continue;
        const bool same = letter == 's';
        if (!skn::test::WriteFile(path, same ? "[before]" : "[after]")) return 4;
        if (letter == 'd' || letter == 't') {
            window.prompt.answers.push_back(letter == 't' ? skn::MessageAnswer::Yes
                                                          : skn::MessageAnswer::No);
            if (!WaitForQuestions(window, window.prompt.questions.size() + 1)) return 5;
            const skn::ExternalEdits::Edit& edit = window.editor->edits().edits()[i];
            if ((edit.takenBack == edit.lastSeen) != (letter == 't')) return 6;
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    skn::Document document;
    document.New();
    if (!document.InsertFileBytes("a.ini", {'[', 'a', ']'})) return 2;
    skn::DragFolder drag;
    skn::test::FakePrompt prompt;
    skn::ExternalEditor editor(document, prompt, nullptr);
    std::vector<std::unique_ptr<Window>> windows;
    if (argc > 1 && std::strcmp(argv[1], "edits") == 0) {
        for (int i = 2; i < argc; ++i) {
            windows.push_back(std::make_unique<Window>());
            if (const int failed = MakeEdits(*windows.back(), argv[i]); failed != 0) return failed;
        }
        for (const auto& window : windows) Print(window->editor->Folder());
        Print(QStringLiteral("ready"));
        return application.exec();
    }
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
    Print(folder);
    return application.exec();
}
