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
#include <thread>

#include "editor/ApplicationTitle.h"
#include "gui/QtPrompt.h"

namespace skn::test {
namespace {

// The progress dialog of RunWork, once it is on screen.
QProgressDialog* ShownProgress() {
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

void PrintTo(const WorkCase& c, std::ostream* os) { *os << c.name; }

class RunWork : public ::testing::TestWithParam<WorkCase> {};

TEST_P(RunWork, RunsOffTheWindowsThreadWithADialogAfterHalfASecond) {
    const WorkCase& c = GetParam();
    SetApplicationTitle("theme.skn - Quillfire2 Skin Editor");
    QWidget owner;
    owner.show();
    QtPrompt prompt(&owner);
    std::thread::id worker;
    std::atomic<bool> answered{false};
    bool stopped = false;
    bool runningSeen = false;
    bool hadCancel = false;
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
        answered = true;
    });
    user.start();
    clock.start();

    prompt.RunWork("Working", 100, c.cancellable, [&](WorkProgress& progress) {
        worker = std::this_thread::get_id();
        const QDeadlineTimer deadline(30000);
        // Until the user has answered and the work has seen it, or the deadline.
        for (std::size_t done = 0; !deadline.hasExpired(); ++done) {
            if (!progress.Advance(done % 100)) {
                stopped = true;
                return;
            }
            if (answered && done > 1000) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });

    EXPECT_NE(worker, std::this_thread::get_id());
    EXPECT_TRUE(answered) << "the dialog never showed";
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

}  // namespace
}  // namespace skn::test
