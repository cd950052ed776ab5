#include "gui/PrivateFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

#include "core/FileSystem.h"
#include "core/SystemError.h"

namespace skn {

namespace {

// How long an ending signal waits for the event loop before it ends the program without it.
constexpr unsigned kSignalGraceSeconds = 5;

// The pipe that turns a signal into an event of the main thread, where the folders can be
// removed safely; -1 until the first folder is made.
int signalPipe[2] = {-1, -1};
volatile std::sig_atomic_t signalPending = 0;

extern "C" void OnEndingSignal(int signal) {
    // A second signal, or one the loop does not take within the grace, ends the program at
    // once: a busy or hung editor must still stop when asked twice.
    if (signalPending != 0) {
        std::signal(signal, SIG_DFL);
        std::raise(signal);
        return;
    }
    signalPending = 1;
    const int saved = errno;
    const auto byte = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t ignored = ::write(signalPipe[1], &byte, 1);
    ::alarm(kSignalGraceSeconds);
    errno = saved;
}

}  // namespace

// The folders alive in this process and the one watcher of the ending signals.
class EndingSignals {
  public:
    static void Add(PrivateFolder* folder) {
        Live().insert(folder);
        Watch();
    }
    static void Drop(PrivateFolder* folder) { Live().erase(folder); }

  private:
    static std::set<PrivateFolder*>& Live() {
        static std::set<PrivateFolder*> live;
        return live;
    }

    static void Watch() {
        static QPointer<QSocketNotifier> notifier;
        if (signalPipe[0] < 0) {
            if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
            for (const int signal : {SIGTERM, SIGINT}) {
                struct sigaction old {};
                ::sigaction(signal, nullptr, &old);
                // A signal the program was started to ignore (nohup, a background job) stays
                // ignored.
                if (old.sa_handler == SIG_IGN) continue;
                struct sigaction action {};
                action.sa_handler = OnEndingSignal;
                sigemptyset(&action.sa_mask);
                action.sa_flags = SA_RESTART;
                ::sigaction(signal, &action, nullptr);
            }
        }
        if (notifier || QCoreApplication::instance() == nullptr) return;
        notifier =
            new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
        QObject::connect(notifier, &QSocketNotifier::activated, [] {
            unsigned char signal = 0;
            if (::read(signalPipe[0], &signal, 1) != 1) return;
            // Gone as on a normal exit, but for those whose owner says they hold work found
            // nowhere else; then the signal ends the program as it would have. Keep drops a
            // folder from Live, so the loop walks a copy.
            const std::vector<PrivateFolder*> folders(Live().begin(), Live().end());
            // All marked before any is looked into: a look that outlasts the grace leaves
            // kept what it had not cleared yet, rather than unmarked for a later sweep.
            for (PrivateFolder* folder : folders) {
                if (folder->keepNote_) folder->Mark();
            }
            QByteArray notes;
            for (PrivateFolder* folder : folders) {
                const QString note = folder->keepNote_ ? folder->keepNote_() : QString();
                if (note.isEmpty()) {
                    folder->Remove();
                    continue;
                }
                folder->Keep();
                notes += (QCoreApplication::applicationName() + QStringLiteral(": ") + note + u'\n')
                             .toLocal8Bit();
            }
            // Told last, and with SIGPIPE ignored: standard error may lead nowhere after a
            // logout, and no folder may be left half handled for it.
            if (!notes.isEmpty()) {
                std::signal(SIGPIPE, SIG_IGN);
                std::fwrite(notes.constData(), 1, static_cast<std::size_t>(notes.size()), stderr);
                std::fflush(stderr);
            }
            std::signal(signal, SIG_DFL);
            std::raise(signal);
        });
    }
};

PrivateFolder::PrivateFolder(QString path) : path_(std::move(path)) { EndingSignals::Add(this); }

PrivateFolder::~PrivateFolder() {
    EndingSignals::Drop(this);
    Remove();
}

std::unique_ptr<PrivateFolder> PrivateFolder::Make(const QString& prefix, QString& cause) {
    // mkdtemp makes it readable by the user alone (0700).
    QByteArray pattern = QFile::encodeName(QDir::tempPath() + QLatin1Char('/') + prefix +
                                           QString::number(::getpid()) + QStringLiteral("-XXXXXX"));
    if (::mkdtemp(pattern.data()) == nullptr) {
        cause = QString::fromStdString(SystemErrorText(errno));
        return nullptr;
    }
    return std::unique_ptr<PrivateFolder>(new PrivateFolder(QFile::decodeName(pattern)));
}

QString PrivateFolder::FilePath(const QString& name) const {
    return path_ + QLatin1Char('/') + name;
}

void PrivateFolder::Keep() {
    EndingSignals::Drop(this);
    if (path_.isEmpty()) return;
    Mark();
    path_.clear();
}

void PrivateFolder::Mark() const {
    if (path_.isEmpty()) return;
    QFile marker(FilePath(QString::fromLatin1(kKeptMarker)));
    // A marker that cannot be written (a full disk) leaves the folder to a later run's
    // RemoveStale; this run still keeps it.
    if (marker.open(QIODevice::WriteOnly)) marker.close();
}

void PrivateFolder::Remove() {
    if (path_.isEmpty()) return;
    QDir(path_).removeRecursively();
    path_.clear();
}

int PrivateFolder::RemoveStale(const QString& prefix, const QString& parent) {
    const QDir temporary(parent.isEmpty() ? QDir::tempPath() : parent);
    int removed = 0;
    const QStringList names = temporary.entryList({prefix + QStringLiteral("*")},
                                                  QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QString& name : names) {
        // PREFIXPID-XXXXXX
        const QStringList parts = name.mid(prefix.size()).split(QLatin1Char('-'));
        bool number = false;
        const long pid = parts.size() == 2 ? parts[0].toLong(&number) : 0;
        if (!number || pid <= 0 || pid == ::getpid() || ProcessIsRunning(pid)) continue;
        const QString path = temporary.filePath(name);
        // Only this user's own real folders: a link named like one could lead anywhere.
        struct stat info {};
        if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISDIR(info.st_mode) ||
            info.st_uid != ::geteuid()) {
            continue;
        }
        if (QFileInfo::exists(path + QLatin1Char('/') + QString::fromLatin1(kKeptMarker))) continue;
        if (QDir(path).removeRecursively()) ++removed;
    }
    return removed;
}

}  // namespace skn
