/*
 * Turns a FileRequest into a Qt file dialog and the user's answer back into native paths. OpenFile
 * and SaveFile differ just in the flag they hand to RunFileDialog, while BrowseFolder sets up its
 * own dialog for folders. Each dialog lives on the stack and goes through Run, which blocks until
 * a result is there, and the selection is read from it afterwards. Filters travel as text:
 * NameFilters builds the strings, and the chosen string is looked up again to get an index.
 */
#include "gui/QtSystemDialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QRegularExpression>
#include <QSettings>

namespace skn {

namespace {

// Qt's file dialog keeps its history, last folder and layout in a per-user settings file.
// The editor keeps nothing between runs, so point the per-user settings at a place where no
// file can ever be created: reads find nothing and writes fail quietly.
void KeepNoDialogHistory() {
    // The static's initializer runs once per process, on the first construction. The paths apply
    // to the whole process, and QSettings objects that exist already keep their old ones, so this
    // must come before the first file dialog is built.
    static const bool done = [] {
        const QString nowhere = QStringLiteral("/dev/null");
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, nowhere);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, nowhere);
        return true;
    }();
    (void)done;
}

QString QtPatterns(const std::vector<std::string>& patterns) {
    QStringList parts;
    for (const std::string& pattern : patterns) {
        const QString trimmed = QString::fromStdString(pattern).trimmed();
        if (trimmed.isEmpty()) continue;
        // "*.*" matches every name in a directory search, dotless ones included.
        parts << (trimmed == QLatin1String("*.*") ? QStringLiteral("*") : trimmed);
    }
    return parts.isEmpty() ? QStringLiteral("*") : parts.join(QLatin1Char(' '));
}

}  // namespace

QtSystemDialogs::QtSystemDialogs(QWidget* owner) : owner_(owner) { KeepNoDialogHistory(); }

void QtSystemDialogs::SetOwner(QWidget* owner) { owner_ = owner; }

void QtSystemDialogs::SetDialogRunner(DialogRunner run) { run_ = std::move(run); }

// The callers read the selection as soon as this returns, so a runner must finish with the dialog
// first. They take a result other than QDialog::Accepted as a cancel.
int QtSystemDialogs::Run(QDialog& dialog) const { return run_ ? run_(dialog) : dialog.exec(); }

QStringList QtSystemDialogs::NameFilters(const std::vector<FileFilter>& filters) {
    QStringList names;
    for (const FileFilter& filter : filters) {
        QString label = QString::fromStdString(filter.description);
        // A description that shows its patterns already ("Images (*.png *.gif)") shows them
        // once: Qt's dialog reads them from the end.
        const qsizetype open = label.lastIndexOf(QStringLiteral(" ("));
        // For "Images (*.png;*.gif)" the bracket is found at 6 and the label has 20 characters, so
        // mid(8, 11) cuts out "*.png;*.gif", which splits into two patterns.
        if (!filter.patterns.empty() && open >= 0 && label.endsWith(u')')) {
            static const QRegularExpression separators(QStringLiteral("[; ]+"));
            const QStringList shown =
                label.mid(open + 2, label.size() - open - 3).split(separators, Qt::SkipEmptyParts);
            QStringList given;
            for (const std::string& pattern : filter.patterns) {
                given << QString::fromStdString(pattern).trimmed();
            }
            // The lists must agree in order and in case, so a remark such as "Text (old)" stays in
            // the label. The comparison uses the patterns as given, before "*.*" is turned into
            // "*": "All (*.*)" ends up as "All (*)".
            if (shown == given) label.truncate(open);
        }
        names << label + QStringLiteral(" (") + QtPatterns(filter.patterns) + u')';
    }
    return names;
}

std::optional<FileChoice> QtSystemDialogs::RunFileDialog(const FileRequest& request, bool save) {
    QFileDialog dialog(owner_.data(), QString::fromStdString(request.title),
                       QString::fromStdString(request.initialFolder));
    // Qt wants this option set before the other properties, since it decides which kind of dialog
    // they are applied to.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Qt selects several files only among existing ones.
    dialog.setFileMode(request.multiple && !save ? QFileDialog::ExistingFiles
                                                 : QFileDialog::AnyFile);
    dialog.setWindowTitle(QString::fromStdString(request.title));

    const QStringList filters = NameFilters(request.filters);
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        // An index past the end falls back to the first filter: with 3 filters, 5 selects filter
        // 0.
        const std::size_t first = request.selectedFilter < static_cast<std::size_t>(filters.size())
                                      ? request.selectedFilter
                                      : 0;
        dialog.selectNameFilter(filters[static_cast<qsizetype>(first)]);
    }

    if (Run(dialog) != QDialog::Accepted) return std::nullopt;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty()) return std::nullopt;

    FileChoice choice;
    for (const QString& file : files) {
        choice.paths.push_back(QDir::toNativeSeparators(file).toStdString());
        if (!request.multiple) break;
    }
    // The index is found by text, so of two filters with the same string the first is reported.
    // Without a match, as when the request has no filters, the answer is 0.
    const qsizetype selected = filters.indexOf(dialog.selectedNameFilter());
    choice.filter = selected < 0 ? 0 : static_cast<std::size_t>(selected);
    return choice;
}

std::optional<FileChoice> QtSystemDialogs::OpenFile(const FileRequest& request) {
    return RunFileDialog(request, false);
}

std::optional<FileChoice> QtSystemDialogs::SaveFile(const FileRequest& request) {
    return RunFileDialog(request, true);
}

// Starts in the home folder. An empty string means that no folder was chosen.
std::string QtSystemDialogs::BrowseFolder(const std::string& title) {
    QFileDialog dialog(owner_.data(), QString::fromStdString(title), QDir::homePath());
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setWindowTitle(QString::fromStdString(title));
    if (Run(dialog) != QDialog::Accepted) return {};
    const QStringList folders = dialog.selectedFiles();
    if (folders.isEmpty()) return {};
    return QDir::toNativeSeparators(folders.first()).toStdString();
}

}  // namespace skn
