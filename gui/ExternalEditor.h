#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "document/Document.h"
#include "editor/ExternalEdits.h"
#include "editor/Prompt.h"
#include "imaging/QtImageFileCodec.h"

class QFileSystemWatcher;
class QTimer;
class QWidget;

namespace skn {

class PrivateFolder;

// Edit in External Program and Open With: an entry written into a private folder
// ("skineditor-edit-PID-XXXXXX", 0700, a PrivateFolder: removed with this object, on Reset and
// when SIGTERM or SIGINT ends the program), opened in another program, and watched; once the file
// has settled after a change, the user is asked whether the entry takes it as soon as the editor
// can ask (no other dialog or long work under way), with the window's taskbar entry flashing
// when another program has the focus. A folder holding a change the package did not take is
// kept (PrivateFolder::Keep), never removed under the program that may still save there: on a
// close the user is told where, on an ending signal standard error is.
class ExternalEditor : public QObject {
    Q_OBJECT
  public:
    // Starts a program: `program` empty opens the file with the desktop's default
    // application for its kind; otherwise the program of a typed command line with
    // `arguments`, the file's path last among them. False when it could not be started.
    // (An application chosen from the desktop's list starts through GIO.)
    using Launcher = std::function<bool(const QString& program, const QStringList& arguments)>;

    // document and prompt must outlive this object; window is the one whose activation counts.
    ExternalEditor(Document& document, Prompt& prompt, QWidget* window);
    ~ExternalEditor() override;

    // Replaces how programs are started (tests); empty restores the desktop's way.
    void SetLauncher(Launcher launcher) { launcher_ = std::move(launcher); }
    // How long a file must stay unchanged before it counts (default 400 ms).
    void SetSettleTime(int milliseconds) { settleMs_ = milliseconds; }

    // The entry's file opened with the default application. A failure is reported.
    void EditInDefaultProgram(std::size_t row);
    // Offers the applications that the desktop registers for the entry's file
    // (ApplicationsForType) and "Other...", and opens the file with the one chosen; "Other..."
    // asks for a command line (split as the shell splits it, offered again for the rest of the
    // run). A program that cannot start is reported. Nothing starts when a question is
    // cancelled.
    void OpenWith(std::size_t row);

    // The document's rows moved; edits follow their entries.
    void EntriesInserted(const std::vector<std::int32_t>& rows);
    void EntriesRemoved(const std::vector<std::int32_t>& rows);
    // Before the entries go (New, Open, Close, the end of the run), each file that holds what
    // its entry has not taken is asked about ("NAME was changed in another program...", Yes,
    // No or Cancel); Yes takes it back. When some file is still not taken back, the user is
    // told that the folder stays, and where. False when the user cancelled.
    bool AskBeforeClosing();
    // Stops watching and forgets every edit; the folder goes with its files unless one of them
    // holds what its entry has not taken, when it is kept (New, Open, Close, the end of the
    // run).
    void Reset();

    const ExternalEdits& edits() const { return edits_; }
    // The private folder, or "" while there is none.
    QString Folder() const;

    // Removes from `parent` (the system's temporary folder when empty) the private folders of
    // editors that no longer run (PrivateFolder::RemoveStale). Returns how many went.
    static int RemoveStale(const QString& parent = {});

  signals:
    // A changed file has settled: it is asked about now, or once nothing is in the way.
    void ChangeSettled();

  private:
    // Writes the entry's file for a new edit and returns its path, or "" after a message.
    QString Prepare(std::size_t row);
    bool Launch(const QString& program, const QStringList& arguments);
    void OpenWithCommand(const QString& path);
    void Watch(std::size_t index);
    void OnFileEvent(const QString& path);
    void Settled(std::size_t index);
    // Asks about the settled changes now, or once the editor can ask.
    void AskWhenPossible();
    bool CanAsk() const;
    void AskPending();
    void Ask(std::size_t index);
    // The file's bytes become the entry's data; false after a message when they cannot.
    bool TakeBack(std::size_t index, const ByteBuffer& bytes);
    void Report(const Status& status);
    // Where the files not taken back stay, as the user is told.
    QString KeptNote() const;

    Document& document_;
    Prompt& prompt_;
    QWidget* window_;
    const QtImageFileCodec codec_;
    Launcher launcher_;
    int settleMs_ = 400;
    QString program_;  // the last command line of Open With
    std::unique_ptr<PrivateFolder> folder_;
    int made_ = 0;
    ExternalEdits edits_;
    QFileSystemWatcher* watcher_ = nullptr;
    std::map<std::size_t, QTimer*> timers_;
    std::set<std::size_t> pending_;
    QTimer* retry_ = nullptr;  // asks again while the editor cannot ask yet
    bool asking_ = false;
};

}  // namespace skn
