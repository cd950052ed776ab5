#include "gui/QtSystemDialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QRegularExpression>
#include <QSettings>
#include <algorithm>

namespace skn {

namespace {

// Qt's file dialog keeps its history, last folder and layout in a per-user settings file.
// The editor keeps nothing between runs, so point the per-user settings at a place where no
// file can ever be created: reads find nothing and writes fail quietly.
void KeepNoDialogHistory() {
    static const bool done = [] {
        const QString nowhere = QStringLiteral("/dev/null");
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, nowhere);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, nowhere);
        return true;
    }();
    (void)done;
}

QString QtPatterns(const std::string& pattern) {
    if (pattern.empty()) return QStringLiteral("*");
    QStringList parts;
    for (const QString& part :
         QString::fromStdString(pattern).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString trimmed = part.trimmed();
        // "*.*" matches every name in a directory search, dotless ones included.
        parts << (trimmed == QLatin1String("*.*") ? QStringLiteral("*") : trimmed);
    }
    return parts.isEmpty() ? QStringLiteral("*") : parts.join(QLatin1Char(' '));
}

}  // namespace

QtSystemDialogs::QtSystemDialogs(QWidget* owner) : owner_(owner) { KeepNoDialogHistory(); }

void QtSystemDialogs::SetOwner(QWidget* owner) { owner_ = owner; }

void QtSystemDialogs::SetDialogRunner(DialogRunner run) { run_ = std::move(run); }

int QtSystemDialogs::Run(QDialog& dialog) const { return run_ ? run_(dialog) : dialog.exec(); }

QStringList QtSystemDialogs::NameFilters(const std::string& filter) {
    QStringList filters;
    std::size_t start = 0;
    while (start < filter.size()) {
        const auto descriptionEnd = std::min(filter.find('\0', start), filter.size());
        const std::string description = filter.substr(start, descriptionEnd - start);
        std::string pattern;
        start = descriptionEnd + 1;
        if (start < filter.size()) {
            const auto patternEnd = std::min(filter.find('\0', start), filter.size());
            pattern = filter.substr(start, patternEnd - start);
            start = patternEnd + 1;
        }
        QString label = QString::fromStdString(description);
        // A description that shows its patterns already, with spaces or semicolons between
        // them ("Images (*.png *.gif)"), shows them once: Qt's dialog reads them from the end.
        const qsizetype open = label.lastIndexOf(QStringLiteral(" ("));
        if (!pattern.empty() && open >= 0 && label.endsWith(u')')) {
            static const QRegularExpression separators(QStringLiteral("[; ]+"));
            const QStringList shown =
                label.mid(open + 2, label.size() - open - 3).split(separators, Qt::SkipEmptyParts);
            const QStringList given =
                QString::fromStdString(pattern).split(separators, Qt::SkipEmptyParts);
            if (shown == given) label.truncate(open);
        }
        filters << label + QStringLiteral(" (") + QtPatterns(pattern) + u')';
    }
    return filters;
}

bool QtSystemDialogs::RunFileDialog(FileDialogRecord& record, bool save) {
    QFileDialog dialog(owner_.data(), QString::fromStdString(record.title),
                       QString::fromStdString(record.initialFolder));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Qt selects several files only among existing ones.
    dialog.setFileMode(record.multiple && !save ? QFileDialog::ExistingFiles
                                                : QFileDialog::AnyFile);
    dialog.setWindowTitle(QString::fromStdString(record.title));

    const QStringList filters = NameFilters(record.filter);
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        const qsizetype first = record.filterIndex >= 1 && record.filterIndex <= filters.size()
                                    ? record.filterIndex - 1
                                    : 0;
        dialog.selectNameFilter(filters[first]);
    }

    if (Run(dialog) != QDialog::Accepted) return false;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty()) return false;

    record.file = QDir::toNativeSeparators(files.first()).toStdString();
    if (record.multiple) {
        record.files.clear();
        for (const QString& file : files) {
            record.files.push_back(QDir::toNativeSeparators(file).toStdString());
        }
    }
    if (!filters.isEmpty()) {
        const qsizetype selected = filters.indexOf(dialog.selectedNameFilter());
        record.filterIndex = static_cast<std::int32_t>(selected < 0 ? 1 : selected + 1);
    }
    return true;
}

bool QtSystemDialogs::GetOpenFileName(FileDialogRecord& record) {
    return RunFileDialog(record, false);
}

bool QtSystemDialogs::GetSaveFileName(FileDialogRecord& record) {
    return RunFileDialog(record, true);
}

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
