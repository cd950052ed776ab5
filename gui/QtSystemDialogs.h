#pragma once

#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "editor/FileDialogs.h"

class QDialog;

namespace skn {

// Shows a dialog that is set up and returns its result once it is closed. The editor's is
// exec(); a test's drives the dialog itself, without waiting on a nested event loop.
using DialogRunner = std::function<int(QDialog& dialog)>;

// The system dialogs as Qt's own file dialog, modal to the owner. Neither file dialog insists
// on an existing file nor asks before replacing one: the callers above make both checks.
// Constructing one keeps Qt's file dialog from reading or writing its per-user history.
class QtSystemDialogs : public SystemDialogs {
  public:
    explicit QtSystemDialogs(QWidget* owner = nullptr);

    void SetOwner(QWidget* owner);
    // Runs each file dialog through `run` instead of exec(); an empty one restores exec().
    void SetDialogRunner(DialogRunner run);

    std::optional<FileChoice> OpenFile(const FileRequest& request) override;
    std::optional<FileChoice> SaveFile(const FileRequest& request) override;
    std::string BrowseFolder(const std::string& title) override;

    // The Qt name filters, one per filter in order, each "Description (patterns)". A
    // description that already ends with its patterns in brackets keeps just one copy; "*.*"
    // becomes "*" so that names without a dot are listed too.
    static QStringList NameFilters(const std::vector<FileFilter>& filters);

  private:
    std::optional<FileChoice> RunFileDialog(const FileRequest& request, bool save);
    int Run(QDialog& dialog) const;

    QPointer<QWidget> owner_;
    DialogRunner run_;
};

}  // namespace skn
