/*
 * Puts the editor's questions to the user as Qt dialogs and shows the progress of long work.
 * Message boxes and the list choice run through run_ when one is set, file and folder dialogs are
 * handed on to free functions working over system_, and the text question calls QInputDialog
 * directly. Long work comes in two forms: BeginWork returns a progress object that the caller
 * advances on its own thread, while RunWork puts the work on a second thread and keeps handling
 * events here until it ends.
 */
#include "gui/QtPrompt.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QIcon>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <atomic>
#include <climits>
#include <thread>

#include "document/Document.h"
#include "gui/WindowTitle.h"

namespace skn {

namespace {

QMessageBox::Icon ToQt(MessageIcon icon) {
    switch (icon) {
        case MessageIcon::Information:
            return QMessageBox::Information;
        case MessageIcon::Exclamation:
            return QMessageBox::Warning;
        case MessageIcon::None:
            break;
    }
    return QMessageBox::NoIcon;
}

// ShowMessage replaces NoButton before calling this, so the default case stands for the OK button.
MessageAnswer FromQt(QMessageBox::StandardButton button) {
    switch (button) {
        case QMessageBox::Yes:
            return MessageAnswer::Yes;
        case QMessageBox::No:
            return MessageAnswer::No;
        case QMessageBox::Cancel:
            return MessageAnswer::Cancel;
        default:
            return MessageAnswer::Ok;
    }
}

}  // namespace

QtPrompt::QtPrompt(QWidget* owner) : owner_(owner), system_(owner) {}

// Looked up on each call, so that a box shown before any window (a picture that cannot be
// opened at start-up) is in the window's language.
std::string QtPrompt::BoxTitle() const { return title().empty() ? ProgramName() : title(); }

// system_ holds an owner of its own, so both must change together, or file dialogs would stay with
// the old window.
void QtPrompt::SetOwner(QWidget* owner) {
    owner_ = owner;
    system_.SetOwner(owner);
}

// system_ gets run first, since the move below may leave it empty.
void QtPrompt::SetDialogRunner(DialogRunner run) {
    system_.SetDialogRunner(run);
    run_ = std::move(run);
}

MessageAnswer QtPrompt::ShowMessage(const std::string& text, MessageIcon icon,
                                    MessageButtons buttons, const std::string& title) {
    QMessageBox box(owner_.data());
    box.setWindowTitle(LiteralWindowTitle(title.empty() ? BoxTitle() : title));
    // Plain text: a file name such as "<b>.skn" must show as typed.
    box.setTextFormat(Qt::PlainText);
    box.setText(QString::fromStdString(text));
    box.setIcon(ToQt(icon));

    // The answer when the box goes away without a button pressed: the most cautious one of each
    // set, although Yes is the default button for Enter.
    QMessageBox::StandardButton closing = QMessageBox::Ok;
    switch (buttons) {
        case MessageButtons::Ok:
            box.setStandardButtons(QMessageBox::Ok);
            box.setDefaultButton(QMessageBox::Ok);
            closing = QMessageBox::Ok;
            break;
        case MessageButtons::YesNo:
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            box.setDefaultButton(QMessageBox::Yes);
            closing = QMessageBox::No;
            break;
        case MessageButtons::YesNoCancel:
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
            box.setDefaultButton(QMessageBox::Yes);
            closing = QMessageBox::Cancel;
            break;
    }
    box.setEscapeButton(closing);
    // The result code is ignored either way; the answer is read from the clicked button below.
    if (run_) {
        run_(box);
    } else {
        box.exec();
    }
    // A runner may return without clicking anything, and clickedButton() is then null. For a YesNo
    // box, pressed becomes NoButton, closing is No, and the caller gets No.
    QAbstractButton* clicked = box.clickedButton();
    const QMessageBox::StandardButton pressed =
        clicked ? box.standardButton(clicked) : QMessageBox::NoButton;
    return FromQt(pressed == QMessageBox::NoButton ? closing : pressed);
}

// The skn:: is needed here and in the next two methods: the member's name hides the free function
// of the same name.
std::optional<FileChoice> QtPrompt::ShowOpenDialog(const FileRequest& request) {
    return skn::ShowOpenDialog(system_, *this, request);
}

std::optional<FileChoice> QtPrompt::ShowSaveDialog(const FileRequest& request) {
    return skn::ShowSaveDialog(system_, *this, request);
}

std::string QtPrompt::BrowseForFolder(const std::string& title) {
    return skn::BrowseForFolder(system_, title);
}

std::optional<std::string> QtPrompt::AskForText(const std::string& title, const std::string& label,
                                                const std::string& initial) {
    bool accepted = false;
    const QString text =
        QInputDialog::getText(owner_, QString::fromStdString(title), QString::fromStdString(label),
                              QLineEdit::Normal, QString::fromStdString(initial), &accepted);
    // Nothing means cancelled; an empty text that was accepted comes back as an empty string.
    if (!accepted) return std::nullopt;
    return text.toStdString();
}

// The result is an index into items, which holds because the rows are added in the same order and
// the list is not sorted.
std::optional<std::size_t> QtPrompt::ChooseFromList(const std::string& title,
                                                    const std::string& label,
                                                    const std::vector<ListItem>& items) {
    QDialog dialog(owner_.data());
    dialog.setObjectName(QStringLiteral("frmChooseFromList"));
    dialog.setWindowTitle(LiteralWindowTitle(title));
    auto* layout = new QVBoxLayout(&dialog);
    auto* caption = new QLabel(QString::fromStdString(label), &dialog);
    caption->setTextFormat(Qt::PlainText);
    layout->addWidget(caption);
    auto* list = new QListWidget(&dialog);
    list->setObjectName(QStringLiteral("lstChoices"));
    list->setIconSize(QSize(24, 24));
    for (const ListItem& item : items) {
        const QString icon = QString::fromStdString(item.icon);
        // A path names an icon file; anything else is a name in the icon theme.
        const QIcon shown =
            icon.startsWith(QLatin1Char('/')) ? QIcon(icon) : QIcon::fromTheme(icon);
        list->addItem(new QListWidgetItem(shown, QString::fromStdString(item.text)));
    }
    // With no items there is no row to select, currentRow() stays -1, and even OK returns nothing.
    list->setCurrentRow(0);
    caption->setBuddy(list);
    layout->addWidget(list);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // Activating a row, by a double click or Enter for example, counts as choosing it and pressing
    // OK.
    QObject::connect(list, &QListWidget::itemActivated, &dialog, &QDialog::accept);
    dialog.resize(360, 320);
    const int result = run_ ? run_(dialog) : dialog.exec();
    if (result != QDialog::Accepted || list->currentRow() < 0) return std::nullopt;
    return static_cast<std::size_t>(list->currentRow());
}

namespace {

// Progress for work done on the window's own thread. The dialog only repaints and notices Cancel
// inside Advance, so the work has to call it often.
class QtWorkProgress : public WorkProgress {
  public:
    QtWorkProgress(QWidget* owner, const std::string& title, const std::string& what,
                   std::size_t total, bool cancellable)
        : total_(total) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // A total of 0 gives the wait cursor alone: no dialog is made, and Advance then returns
        // true without doing anything.
        if (total == 0) return;
        dialog_ = std::make_unique<QProgressDialog>(
            QString::fromStdString(what),
            cancellable ? QCoreApplication::translate("QtPrompt", "Cancel") : QString(), 0,
            static_cast<int>(std::min<std::size_t>(total, INT_MAX)), owner);
        dialog_->setObjectName(QStringLiteral("frmProgress"));
        dialog_->setWindowTitle(LiteralWindowTitle(title));
        dialog_->setWindowModality(Qt::WindowModal);
        dialog_->setMinimumDuration(500);
        // Without these two, reaching the total would reset and hide the dialog while the work may
        // still be finishing; it goes with this object instead.
        dialog_->setAutoReset(false);
        dialog_->setAutoClose(false);
    }
    ~QtWorkProgress() override {
        dialog_.reset();
        QApplication::restoreOverrideCursor();
    }

    bool Advance(std::size_t done) override {
        if (!dialog_) return true;
        // setValue paints the dialog and, once it shows, handles the window's events.
        dialog_->setValue(static_cast<int>(std::min(done, total_)));
        return !dialog_->wasCanceled();
    }

  private:
    std::size_t total_;
    std::unique_ptr<QProgressDialog> dialog_;
};

}  // namespace

namespace {

// A count rather than a flag, so that an inner RunWork that ends does not report the outer one as
// over. Only the thread that calls RunWork changes it.
int workRunning = 0;

// The progress of work on another thread, read by the window's thread.
class ThreadProgress : public WorkProgress {
  public:
    // Runs on the worker. Relaxed order is enough because neither value announces other data; the
    // end of the work is signalled through RunWork's own flag and the join. False asks the work to
    // stop.
    bool Advance(std::size_t done) override {
        done_.store(done, std::memory_order_relaxed);
        return !stop_.load(std::memory_order_relaxed);
    }
    std::size_t done() const { return done_.load(std::memory_order_relaxed); }
    void Stop() { stop_.store(true, std::memory_order_relaxed); }

  private:
    std::atomic<std::size_t> done_{0};
    std::atomic<bool> stop_{false};
};

}  // namespace

bool QtPrompt::WorkRunning() { return workRunning > 0; }

// Blocks until the work has ended, also after Cancel, which only makes Advance return false; work
// must check that to stop early. It runs on another thread, so it must not touch widgets or let an
// exception escape, which would end the program.
void QtPrompt::RunWork(const std::string& what, std::size_t total, bool cancellable,
                       const std::function<void(WorkProgress&)>& work) {
    // Declared first and so destroyed last: the cursor and the count are restored after the dialog
    // is gone, on every way out.
    struct Running {
        Running() {
            ++workRunning;
            QApplication::setOverrideCursor(Qt::WaitCursor);
        }
        ~Running() {
            QApplication::restoreOverrideCursor();
            --workRunning;
        }
    } running;
    const int maximum = static_cast<int>(std::min<std::size_t>(total, INT_MAX));
    QProgressDialog dialog(
        QString::fromStdString(what),
        cancellable ? QCoreApplication::translate("QtPrompt", "Cancel") : QString(), 0, maximum,
        owner_.data());
    dialog.setObjectName(QStringLiteral("frmProgress"));
    // A window without a title of its own shows the application title, as the message boxes do.
    dialog.setWindowTitle(LiteralWindowTitle(BoxTitle()));
    dialog.setWindowModality(Qt::WindowModal);
    // Shown by the loop below, not by the dialog's own timer.
    dialog.setMinimumDuration(INT_MAX);
    dialog.setAutoReset(false);
    dialog.setAutoClose(false);
    if (!cancellable) dialog.setCancelButton(nullptr);
    dialog.hide();

    ThreadProgress progress;
    std::atomic<bool> finished{false};
    std::thread worker([&] {
        work(progress);
        // Set before the wake-up is queued: the loop tests it once that event wakes it, and in the
        // other order it could still read false and wait for the next tick.
        finished.store(true);
        // Wakes the loop below at once.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [] {}, Qt::QueuedConnection);
    });
    // Wakes the loop to show the dialog and its progress.
    QTimer tick;
    // processEvents below waits until something happens, so without this timer the loop could
    // sleep past the 500 ms mark or leave the bar standing still.
    tick.start(30);
    QElapsedTimer clock;
    clock.start();
    bool stopped = false;
    while (!finished.load()) {
        // Work of 300 ms never shows a dialog. A cancelled QProgressDialog hides itself, so this
        // also brings it back while the worker winds down, and lets the check for Cancel below be
        // reached.
        if (!dialog.isVisible() && clock.elapsed() >= 500) dialog.show();
        if (dialog.isVisible()) {
            // A total of 0 leaves the range at 0 to 0, which Qt draws as a busy bar without a
            // figure.
            if (maximum > 0) dialog.setValue(static_cast<int>(std::min(progress.done(), total)));
            if (cancellable && dialog.wasCanceled() && !stopped) {
                stopped = true;
                progress.Stop();
            }
        }
        // Until the modal dialog shows, input waits, so that no command runs under the work.
        QCoreApplication::processEvents(dialog.isVisible()
                                            ? QEventLoop::WaitForMoreEvents
                                            : QEventLoop::WaitForMoreEvents |
                                                  QEventLoop::ExcludeUserInputEvents);
    }
    // The flag is set before the worker has quite finished, and its lambda refers to locals of
    // this function, so the thread must end before they go.
    worker.join();
}

// The caller owns the result, and destroying it closes the dialog and restores the cursor. Unlike
// RunWork, this does not count for WorkRunning.
std::unique_ptr<WorkProgress> QtPrompt::BeginWork(const std::string& what, std::size_t total,
                                                  bool cancellable) {
    return std::make_unique<QtWorkProgress>(owner_, BoxTitle(), what, total, cancellable);
}

}  // namespace skn
