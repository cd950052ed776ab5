// The runner's rows that need Qt: the editor's whole-list commands and the Qt picture surface.
#include <QAction>
#include <QApplication>
#include <QImage>
#include <QListView>
#include <QStringList>
#include <QStringListModel>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "bench/Runner.h"
#include "core/CodePage.h"
#include "core/PackageIo.h"
#include "gui/ImageViewer.h"
#include "gui/MainWindow.h"
#include "pictures/B15.h"
#include "pictures/Tgf.h"
#include "tests/support/FakePrompt.h"

namespace skn::bench {

namespace {

// Delivers the events already posted, then runs what is pending. Work that the editor or a view
// leaves to the event loop is thus done inside the step that caused it; without this it would fall
// into the next round's time.
void Settle() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

// Finds an action by its Qt object name. A missing one ends the process with status 1, so callers
// use the result without a null check.
QAction* Action(QWidget& window, const char* name) {
    auto* action = window.findChild<QAction*>(QString::fromLatin1(name));
    if (action == nullptr) {
        std::fprintf(stderr, "skn_bench_runner: the editor has no %s\n", name);
        std::exit(1);
    }
    return action;
}

}  // namespace

// Drives a real MainWindow through its actions, with a FakePrompt holding the replies that a user
// would give in dialogs. Each step is timed over s.repeat rounds and set beside a floor: the bare
// write loop for Extract, a plain list being filled for the others. The prompt is declared before
// the window and so outlives it.
std::vector<Row> MeasureEditor(const Setting& s) {
    namespace fs = std::filesystem;
    const std::string corpus = std::to_string(s.files.size()) + " entries";
    test::FakePrompt prompt;
    auto window = std::make_unique<MainWindow>(prompt);
    window->show();
    Settle();
    QAction* open = Action(*window, "mnuOpen");
    QAction* selectAll = Action(*window, "mnuSelectAll");
    QAction* remove = Action(*window, "mnuDelete");
    QAction* extract = Action(*window, "mnuExtract");
    // The replies are queued before the action is triggered, because the trigger runs the whole
    // command before it returns.
    auto reopen = [&] {
        // A package the last round deleted from is dropped, not saved.
        if (window->document().modified()) prompt.answers.push_back(MessageAnswer::No);
        prompt.openResults.push_back(s.packagePath);
        open->trigger();
        Settle();
    };

    // Opening needs no preparation, so the whole reopen is what is measured. The later steps pass
    // reopen as their preparation instead, which keeps loading out of their figures.
    const double openTime = Median(s.repeat, {}, [&] { reopen(); });
    const double selectTime = Median(s.repeat, reopen, [&] {
        selectAll->trigger();
        Settle();
    });
    // Each round leaves the document changed, so the next preparation has to load the package
    // again; a second Delete would otherwise find nothing left to remove.
    const double deleteTime = Median(
        s.repeat,
        [&] {
            reopen();
            selectAll->trigger();
            Settle();
        },
        [&] {
            remove->trigger();
            Settle();
        });
    // The whole-list steps once a Delete of all has been undone, when the list holds the rows
    // that undo restored and selected.
    QAction* undo = Action(*window, "undoAction");
    QAction* redo = Action(*window, "redoAction");
    const auto run = [](QAction* action) {
        action->trigger();
        Settle();
    };
    const auto deleted = [&] {
        reopen();
        run(selectAll);
        run(remove);
    };
    // Built on `deleted`, so each round goes through load, select, delete and undo before the
    // timed step. Redo in particular needs this, as it can only repeat what has just been undone.
    const auto undone = [&] {
        deleted();
        run(undo);
    };
    const double undoTime = Median(s.repeat, deleted, [&] { run(undo); });
    const double redoTime = Median(s.repeat, undone, [&] { run(redo); });
    const double selectAgainTime = Median(s.repeat, undone, [&] { run(selectAll); });
    const double deleteAgainTime = Median(s.repeat, undone, [&] { run(remove); });

    const std::string out = s.folder + "/editor-out";
    // The folder is emptied before each round, so that files are created anew and never
    // overwritten. The write loop below starts from the same state, which keeps the two figures
    // comparable.
    const double extractTime = Median(
        s.repeat,
        [&] {
            fs::remove_all(out);
            fs::create_directory(out);
            reopen();
            selectAll->trigger();
            Settle();
            prompt.folderResults.push_back(out);
        },
        [&] {
            extract->trigger();
            Settle();
        });
    // A copy loaded apart from the editor. It feeds the write loop here and gives the floor its
    // names further down, after the window is gone.
    SkinPackage package;
    if (!LoadPackage(s.packagePath, package)) std::exit(1);
    const double writeLoop = Median(
        s.repeat,
        [&] {
            fs::remove_all(out);
            fs::create_directory(out);
        },
        [&] { WriteLoop(out, package); });
    fs::remove_all(out);
    window.reset();

    // The floor: a list of the same settings filled with the entries' names, each made into
    // a QString as the editor does.
    QListView view;
    QStringListModel model;
    view.setModel(&model);
    view.setSelectionMode(QAbstractItemView::ExtendedSelection);
    view.setUniformItemSizes(true);
    view.setLayoutMode(QListView::Batched);
    view.setBatchSize(1000);
    view.show();
    Settle();
    // The list is emptied outside the timed part, so each round measures going from no rows to all
    // of them, not the removal of the old rows as well.
    const double fill = Median(
        s.repeat,
        [&] {
            model.setStringList({});
            Settle();
        },
        [&] {
            QStringList names;
            names.reserve(static_cast<qsizetype>(package.entries.size()));
            for (const SkinEntry& entry : package.entries) {
                names << QString::fromStdString(ToCharacterView(entry.name));
            }
            model.setStringList(names);
            Settle();
        });

    const std::string floorName = "filling the list model";
    return {
        {"editor: Open (load + list)", corpus, openTime, floorName, fill},
        {"editor: Select All", corpus, selectTime, floorName, fill, "s", 0, 0.05},
        {"editor: Delete of all", corpus, deleteTime, floorName, fill, "s", 0, 0.05},
        {"editor: Undo of Delete of all", corpus, undoTime, floorName, fill, "s", 0, 0.05},
        {"editor: Redo of Delete of all", corpus, redoTime, floorName, fill, "s", 0, 0.05},
        {"editor: Select All after Undo", corpus, selectAgainTime, floorName, fill, "s", 0, 0.05},
        {"editor: Delete of all after Undo", corpus, deleteAgainTime, floorName, fill, "s", 0,
         0.05},
        {"editor: Extract of all", corpus, extractTime, "open/write/close loop", writeLoop},
    };
}

// Draws both pictures into one view and compares them with a plain pass over an image of the given
// size. The times come back in the order of the steps passed in: the floor, B15, then TGF.
std::vector<Row> MeasureQtDrawing(int repeat, const ByteBuffer& b15, const ByteBuffer& tgf,
                                  int width, int height) {
    const std::string size = std::to_string(width) + " x " + std::to_string(height);
    QImage image(width, height, QImage::Format_RGB32);
    PictureView view(nullptr);
    const std::vector<double> times =
        MedianByTurns(repeat, {[&] {
                                   for (int y = 0; y < height; ++y) {
                                       // Format_RGB32 keeps each pixel in 32 bits, the size of a
                                       // QRgb, so a scan line can be written as an array of them.
                                       auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
                                       // qRgb keeps the low 8 bits of each part, so sizes above
                                       // 256 only repeat the pattern: x = 300 gives a red of 44.
                                       for (int x = 0; x < width; ++x) line[x] = qRgb(x, y, x ^ y);
                                   }
                                   Clobber(image.constBits());
                               },
                               [&] { DrawB15(view, b15); }, [&] { DrawTgf(view, tgf); }});
    const double floor = times[0];
    const double b15Time = times[1];
    const double tgfTime = times[2];
    const std::string floorName = "one pass over a QImage";
    return {
        {"draw B15 (image viewer)", size, b15Time, floorName, floor, "s", 3.0},
        {"draw TGF (image viewer)", size, tgfTime, floorName, floor, "s", 3.0},
    };
}

}  // namespace skn::bench

int main(int argc, char** argv) {
    // Has to come before the QApplication, which chooses its platform plugin while it is
    // constructed. The offscreen plugin needs no display; a value already in the environment is
    // kept.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);
    return skn::bench::RunnerMain(argc, argv);
}
