#include "gui/ExternalEditor.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QMimeDatabase>
#include <QProcess>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include "gui/DesktopApplications.h"
#include "gui/PrivateFolder.h"
#include "gui/QtPrompt.h"

namespace skn {

namespace {

const QString kPrefix = QStringLiteral("skineditor-edit-");

std::string Utf8(const QString& text) { return text.toStdString(); }

}  // namespace

ExternalEditor::ExternalEditor(Document& document, Prompt& prompt, QWidget* window)
    : QObject(window), document_(document), prompt_(prompt), window_(window) {}

ExternalEditor::~ExternalEditor() { Reset(); }

QString ExternalEditor::Folder() const { return folder_ ? folder_->path() : QString(); }

int ExternalEditor::RemoveStale(const QString& parent) {
    return PrivateFolder::RemoveStale(kPrefix, parent);
}

void ExternalEditor::Report(const Status& status) {
    prompt_.ShowMessage(status.message(), MessageIcon::Exclamation, MessageButtons::Ok);
}

QString ExternalEditor::Prepare(std::size_t row) {
    if (!folder_) {
        QString cause;
        folder_ = PrivateFolder::Make(kPrefix, cause);
        if (!folder_) {
            Report({ErrorCode::OpenFailed, Utf8(QDir::tempPath()),
                    Utf8(tr("cannot make a private folder for the file")), Utf8(cause)});
            return {};
        }
        // A logout or kill must not take what the user saved in the other program either;
        // the files are looked at then, on the event loop, as a close looks at them.
        folder_->SetKeepOnEnding(
            [this] { return edits_.AnyNotTakenBack() ? KeptNote() : QString(); });
    }
    // A folder of its own for each edit, so that entries of one name never share a file.
    const QString folder = folder_->FilePath(QString::number(++made_));
    if (!QDir().mkpath(folder)) {
        Report({ErrorCode::OpenFailed, Utf8(folder), Utf8(tr("cannot make the folder"))});
        return {};
    }
    const Result<std::size_t> opened = edits_.Open(document_.package(), row, Utf8(folder), codec_);
    if (!opened) {
        Report(opened.status());
        return {};
    }
    Watch(opened.value());
    return QString::fromStdString(edits_.edits()[opened.value()].path);
}

// The arguments must not be empty: without a program, the last one is taken as the file to open.
bool ExternalEditor::Launch(const QString& program, const QStringList& arguments) {
    if (launcher_) return launcher_(program, arguments);
    if (program.isEmpty()) return QDesktopServices::openUrl(QUrl::fromLocalFile(arguments.last()));
    return QProcess::startDetached(program, arguments);
}

void ExternalEditor::EditInDefaultProgram(std::size_t row) {
    const QString path = Prepare(row);
    if (path.isEmpty()) return;
    if (!Launch({}, {path})) {
        Report({ErrorCode::OpenFailed, Utf8(path),
                Utf8(tr("no program on this desktop opens the file"))});
    }
}

void ExternalEditor::OpenWith(std::size_t row) {
    // The file first: its kind, by its name and its bytes, picks the applications.
    const QString path = Prepare(row);
    if (path.isEmpty()) return;
    const QString type = QMimeDatabase().mimeTypeForFile(path).name();
    const std::vector<DesktopApplication> applications = ApplicationsForType(Utf8(type));
    std::vector<ListItem> items;
    for (const DesktopApplication& application : applications) {
        items.push_back({application.name, application.icon});
    }
    items.push_back({Utf8(tr("Other...")), {}});
    const std::optional<std::size_t> chosen = prompt_.ChooseFromList(
        Utf8(tr("Open With")), Utf8(tr("Open %1 with:").arg(QFileInfo(path).fileName())), items);
    if (!chosen) return;
    if (*chosen < applications.size()) {
        if (Status started = LaunchApplication(applications[*chosen], Utf8(path)); !started) {
            Report(started);
        }
        return;
    }
    OpenWithCommand(path);
}

void ExternalEditor::OpenWithCommand(const QString& path) {
    const std::optional<std::string> typed = prompt_.AskForText(
        Utf8(tr("Open With")), Utf8(tr("Program to open the file with (its path comes last):")),
        Utf8(program_));
    if (!typed) return;
    const std::string line = QString::fromStdString(*typed).trimmed().toStdString();
    if (line.empty()) return;
    program_ = QString::fromStdString(line);
    Result<std::vector<std::string>> words = SplitCommandLine(line);
    if (!words) {
        Report(words.status().Within(line));
        return;
    }
    QStringList arguments;
    for (const std::string& word : words.value()) arguments << QString::fromStdString(word);
    const QString program = arguments.takeFirst();
    // An empty program would mean the desktop's default application to Launch.
    if (program.isEmpty() || !Launch(program, arguments << path)) {
        Report({ErrorCode::OpenFailed, Utf8(program), Utf8(tr("cannot start the program"))});
    }
}

void ExternalEditor::Watch(std::size_t index) {
    if (!watcher_) {
        watcher_ = new QFileSystemWatcher(this);
        connect(watcher_, &QFileSystemWatcher::fileChanged, this, &ExternalEditor::OnFileEvent);
        connect(watcher_, &QFileSystemWatcher::directoryChanged, this,
                &ExternalEditor::OnFileEvent);
    }
    const QString path = QString::fromStdString(edits_.edits()[index].path);
    // The folder too: an editor that saves by writing a new file and renaming it over the old
    // one replaces the watched file, which only the folder's change shows.
    watcher_->addPath(QFileInfo(path).absolutePath());
    watcher_->addPath(path);
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    // The timer holds the index, not a pointer into edits_, whose elements may move as edits are
    // added. Reset deletes the timer before the index loses its meaning.
    connect(timer, &QTimer::timeout, this, [this, index] { Settled(index); });
    timers_[index] = timer;
}

void ExternalEditor::OnFileEvent(const QString& path) {
    const std::vector<ExternalEdits::Edit>& edits = edits_.edits();
    for (std::size_t i = 0; i < edits.size(); ++i) {
        const QString file = QString::fromStdString(edits[i].path);
        // The event names either a watched file or a watched folder, so both are compared.
        if (file == path || QFileInfo(file).absolutePath() == path) {
            // Each event starts the wait again: the file counts once it has stopped changing.
            timers_[i]->start(settleMs_);
        }
    }
}

void ExternalEditor::Settled(std::size_t index) {
    const QString path = QString::fromStdString(edits_.edits()[index].path);
    // A file replaced by a rename is no longer watched under its name.
    if (QFileInfo::exists(path) && !watcher_->files().contains(path)) watcher_->addPath(path);
    pending_.insert(index);
    // The question goes up at once; while another program has the focus the window manager
    // may keep it behind, so the taskbar entry shows that the editor wants the user.
    if (window_ != nullptr && !window_->isActiveWindow()) QApplication::alert(window_);
    AskWhenPossible();
    emit ChangeSettled();
}

bool ExternalEditor::CanAsk() const {
    // A question under another dialog, a menu or long work would change the document under a
    // command that is still running; it waits until that has ended.
    return !asking_ && QApplication::activeModalWidget() == nullptr &&
           QApplication::activePopupWidget() == nullptr && !QtPrompt::WorkRunning();
}

void ExternalEditor::AskWhenPossible() {
    if (pending_.empty()) return;
    if (CanAsk()) {
        AskPending();
        return;
    }
    if (!retry_) {
        retry_ = new QTimer(this);
        retry_->setInterval(100);
        connect(retry_, &QTimer::timeout, this, [this] {
            if (pending_.empty() || CanAsk()) retry_->stop();
            if (!pending_.empty() && CanAsk()) AskPending();
        });
    }
    if (!retry_->isActive()) retry_->start();
}

void ExternalEditor::AskPending() {
    // A question is modal; changes that settle meanwhile wait for it to be answered.
    if (asking_) return;
    asking_ = true;
    while (!pending_.empty()) {
        const std::size_t index = *pending_.begin();
        pending_.erase(pending_.begin());
        Ask(index);
    }
    asking_ = false;
}

void ExternalEditor::Ask(std::size_t index) {
    if (index >= edits_.edits().size()) return;
    ByteBuffer bytes;
    Status failure;
    switch (edits_.Look(index, bytes, failure)) {
        case ExternalEdits::FileState::Same:
        case ExternalEdits::FileState::Missing:
            return;
        case ExternalEdits::FileState::Failed:
            Report(failure);
            return;
        case ExternalEdits::FileState::Changed:
            break;
    }
    // Asked about once: only a further change asks again, whatever the answer.
    edits_.MarkSeen(index, bytes);
    const ExternalEdits::Edit& edit = edits_.edits()[index];
    const QString name = QString::fromStdString(edit.shownName);
    if (edit.row < 0) {
        prompt_.ShowMessage(Utf8(tr("%1 is no longer in the package.").arg(name)),
                            MessageIcon::Exclamation, MessageButtons::Ok);
        return;
    }
    if (prompt_.ConfirmTakeBack(edit.shownName)) TakeBack(index, bytes);
}

bool ExternalEditor::TakeBack(std::size_t index, const ByteBuffer& bytes) {
    // The row is read again: the question was modal, but the document's rows may have moved.
    const std::int32_t row = edits_.edits()[index].row;
    if (row < 0) return false;
    Result<ByteBuffer> data = edits_.DataFor(index, bytes, codec_);
    if (!data) {
        Report(data.status().Within(edits_.edits()[index].path));
        return false;
    }
    if (Status set =
            document_.ReplaceWithEntryData(static_cast<std::size_t>(row), std::move(data).value());
        !set) {
        Report(set.Within(edits_.edits()[index].path));
        return false;
    }
    edits_.MarkTakenBack(index, bytes);
    return true;
}

bool ExternalEditor::AskBeforeClosing() {
    if (edits_.edits().empty()) return true;
    struct Asking {
        bool& flag;
        bool was = flag;
        explicit Asking(bool& f) : flag(f) { flag = true; }
        ~Asking() { flag = was; }
    } asking(asking_);
    for (std::size_t index = 0; index < edits_.edits().size(); ++index) {
        ByteBuffer bytes;
        Status failure;
        // Since the entry last took the file: a change the user said No to is asked about
        // again, as it is lost once the folder goes.
        if (edits_.Look(index, bytes, failure, ExternalEdits::Since::TakenBack) !=
                ExternalEdits::FileState::Changed ||
            edits_.edits()[index].row < 0) {
            continue;
        }
        const UpdateChoice answer =
            prompt_.AskTakeBackBeforeClosing(edits_.edits()[index].shownName);
        if (answer == UpdateChoice::Cancel) return false;
        edits_.MarkSeen(index, bytes);
        pending_.erase(index);
        if (answer == UpdateChoice::Update) TakeBack(index, bytes);
    }
    if (edits_.AnyNotTakenBack()) {
        prompt_.ShowMessage(Utf8(KeptNote()), MessageIcon::Information, MessageButtons::Ok);
    }
    return true;
}

QString ExternalEditor::KeptNote() const {
    return tr("The files that the package did not take back stay in %1, where other programs "
              "may still save them; remove the folder when you no longer need it.")
        .arg(QDir::toNativeSeparators(Folder()));
}

void ExternalEditor::EntriesInserted(const std::vector<std::int32_t>& rows) {
    edits_.EntriesInserted(rows);
}

void ExternalEditor::EntriesRemoved(const std::vector<std::int32_t>& rows) {
    edits_.EntriesRemoved(rows);
}

void ExternalEditor::Reset() {
    for (auto& [index, timer] : timers_) delete timer;
    timers_.clear();
    pending_.clear();
    if (retry_) retry_->stop();
    delete watcher_;
    watcher_ = nullptr;
    // A file that holds what its entry never took may still be open in its program, and is
    // work that exists nowhere else: its folder stays (AskBeforeClosing said where).
    if (folder_ && edits_.AnyNotTakenBack()) folder_->Keep();
    edits_.Clear();
    // Removes the folder with every file in it, unless it is kept.
    folder_.reset();
}

}  // namespace skn
