#pragma once

#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <string>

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

    bool GetOpenFileName(FileDialogRecord& record) override;
    bool GetSaveFileName(FileDialogRecord& record) override;
    std::string BrowseFolder(const std::string& title) override;

    // The Qt name filters for a NUL-separated filter text, one per pair in order, each
    // "Description (patterns)". A description that already ends with its pattern in brackets
    // keeps just one copy; "*.*" becomes "*" so that names without a dot are listed too.
    static QStringList NameFilters(const std::string& filter);

  private:
    bool RunFileDialog(FileDialogRecord& record, bool save);
    int Run(QDialog& dialog) const;

    QPointer<QWidget> owner_;
    DialogRunner run_;
};

}  // namespace skn
