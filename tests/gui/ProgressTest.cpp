/*
 * Tests long work that runs under a progress dialog, in two suites. RunWork drives the real
 * QtPrompt: a timer on the window's thread plays the user while the work loops on another thread,
 * and an atomic flag tells the work that the user has acted. StoppableWork uses the fixture's
 * scripted prompt instead, where stopWorkAt decides whether Check Package or a drag is cut short.
 * Its cases pair a stopped run with one that reaches its end.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include <QTreeWidget>

#include "gui/DragFolder.h"
#include "gui/FindingsWindow.h"
#include "gui/QtPrompt.h"
#include "tests/gui/WindowFixture.h"

namespace skn::test {
namespace {

// The progress dialog of RunWork, once it is on screen.
QProgressDialog* ShownProgress() {
    // The cast gives null both for no modal widget and for one of another type, so the timer can
    // poll this before the dialog exists.
    auto* dialog = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr || !dialog->isVisible()) return nullptr;
    return dialog->objectName() == QStringLiteral("frmProgress") ? dialog : nullptr;
}

// What the user does once the dialog shows, and whether the work must then stop.
struct WorkCase {
    const char* name;
    bool cancellable;
    bool pressEscape;  // else Cancel is clicked, where there is one
    bool stops;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name in its
// reports instead of raw bytes.
void PrintTo(const WorkCase& c, std::ostream* os) { *os << c.name; }

class RunWork : public ::testing::TestWithParam<WorkCase> {};

TEST_P(RunWork, RunsOffTheWindowsThreadWithADialogAfterHalfASecond) {
    const WorkCase& c = GetParam();
    QWidget owner;
    owner.show();
    QtPrompt prompt(&owner);
    prompt.SetTitle("theme.skn - Quillfire2 Skin Editor");
    // The work writes worker and stopped, and the test reads them only after RunWork has returned.
    // Only answered is read by one thread while the other may set it, so only it is atomic.
    std::thread::id worker;
    std::atomic<bool> answered{false};
    bool stopped = false;
    bool runningSeen = false;
    bool hadCancel = false;
    // -1 means that the dialog has not been seen yet; the timer's handler also uses it to act only
    // once.
    qint64 shownAt = -1;
    QString title;
    QElapsedTimer clock;
    // Runs in the loop that RunWork keeps: the window's thread stays responsive.
    QTimer user;
    user.setInterval(10);
    QObject::connect(&user, &QTimer::timeout, [&] {
        runningSeen = runningSeen || QtPrompt::WorkRunning();
        QProgressDialog* dialog = ShownProgress();
        if (dialog == nullptr || shownAt >= 0) return;
        shownAt = clock.elapsed();
        title = dialog->windowTitle();
        hadCancel = dialog->findChild<QPushButton*>() != nullptr;
        if (c.pressEscape) {
            QTest::keyClick(dialog, Qt::Key_Escape);
        } else if (auto* cancel = dialog->findChild<QPushButton*>()) {
            cancel->click();
        }
        // Set after the key or click, so that the work cannot end before the user has acted.
        answered = true;
    });
    user.start();
    clock.start();

    prompt.RunWork("Working", 100, c.cancellable, [&](WorkProgress& progress) {
        worker = std::this_thread::get_id();
        const QDeadlineTimer deadline(30000);
        // Until the user has answered and the work has seen it, or the deadline.
        for (std::size_t done = 0; !deadline.hasExpired(); ++done) {
            // The step wraps to stay below the 100 steps announced to RunWork: done = 250 is
            // reported as 50.
            if (!progress.Advance(done % 100)) {
                stopped = true;
                return;
            }
            // Work that nobody stops ends here. At one millisecond or more a step, passing 1000
            // steps takes over a second, which leaves a cancel time to reach Advance first.
            if (answered && done > 1000) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });

    EXPECT_NE(worker, std::this_thread::get_id());
    EXPECT_TRUE(answered) << "the dialog never showed";
    // The clock starts just before RunWork, so this is the shortest delay allowed. A dialog that
    // never showed leaves -1 and fails here too.
    EXPECT_GE(shownAt, 500);
    EXPECT_EQ(hadCancel, c.cancellable);
    EXPECT_EQ(title.toStdString(), "theme.skn - Quillfire2 Skin Editor");
    EXPECT_EQ(stopped, c.stops);
    EXPECT_TRUE(runningSeen);
    EXPECT_FALSE(QtPrompt::WorkRunning());
    EXPECT_EQ(ShownProgress(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Answers, RunWork,
                         ::testing::Values(WorkCase{"CancelStops", true, false, true},
                                           WorkCase{"EscapeStops", true, true, true},
                                           WorkCase{"EscapeDoesNotStopWorkThatCannotStop", false,
                                                    true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Check Package and a drag's files, on a scripted prompt whose progress answers "stop" once the
// first step is done, or never.
struct StopCase {
    const char* name;
    bool drag;  // else Check Package
    bool stop;
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class StoppableWork : public WindowFixture, public ::testing::WithParamInterface<StopCase> {};

// More files than one batch of writing, so that a stop lands between two batches.
constexpr int kDragged = 65;

// Counts regular files at any depth. An error in opening or advancing the iterator ends the loop
// instead of throwing, so a folder that does not exist counts as 0.
std::size_t FilesUnder(const QString& folder) {
    std::size_t count = 0;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(folder.toStdString(), error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        if (it->is_regular_file()) ++count;
    }
    return count;
}

TEST_P(StoppableWork, StopsBetweenStepsAndLeavesNothingOfIt) {
    const StopCase& c = GetParam();
    PackageBuilder builder;
    // The ini names gone.b15, which the package lacks, so that a check that runs to its end has
    // something to find.
    builder.Add("skin.ini", Bytes("[skin]\r\nback=gone.b15\r\n"));
    // With skin.ini as the first entry, e1 to e64 bring the package to 65 entries.
    for (int i = 1; i < kDragged; ++i) builder.Add("e" + std::to_string(i) + ".txt", Bytes("x"));
    ASSERT_TRUE(WriteFile(dir.File("p.skn"), builder.Build()));
    window->commands().OpenPath(dir.File("p.skn"));
    ASSERT_EQ(window->document().package().entries.size(), std::size_t{kDragged});
    if (c.stop) prompt.stopWorkAt = 1;

    if (c.drag) {
        DragFolder folder;
        std::vector<std::int32_t> rows;
        for (int i = 0; i < kDragged; ++i) rows.push_back(i);
        const QList<QUrl> urls = folder.Files(window->document(), rows, &prompt);
        EXPECT_EQ(urls.size(), c.stop ? 0 : kDragged);
        EXPECT_EQ(FilesUnder(folder.path()), c.stop ? 0u : std::size_t{kDragged})
            << "a stopped drag leaves no files";
        if (c.stop) {
            // The same DragFolder serves both drags: a stop must leave it able to write the full
            // set later.
            prompt.stopWorkAt.reset();
            EXPECT_EQ(folder.Files(window->document(), rows, &prompt).size(), kDragged)
                << "the next drag writes them all";
        }
    } else {
        FindingsWindow* findings = window->CheckPackage();
        EXPECT_EQ(findings->findings().empty(), c.stop);
        EXPECT_EQ(findings->list()->topLevelItemCount() == 0, c.stop)
            << "a stopped check shows nothing, not \"No problems found.\"";
        findings->close();
    }
}

INSTANTIATE_TEST_SUITE_P(Steps, StoppableWork,
                         ::testing::Values(StopCase{"CheckRunsToTheEnd", false, false},
                                           StopCase{"CheckStopsAfterTheFirstStep", false, true},
                                           StopCase{"DragWritesEveryFile", true, false},
                                           StopCase{"DragStopsAfterTheFirstBatch", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace skn::test
