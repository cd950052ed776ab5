#pragma once

#include <QPointer>
#include <QWidget>

#include "editor/Prompt.h"
#include "gui/QtSystemDialogs.h"

namespace skn {

// The editor's prompt on screen: Qt message boxes and file dialogs, modal to the owner.
class QtPrompt : public Prompt {
  public:
    explicit QtPrompt(QWidget* owner = nullptr);

    // The window that the boxes and dialogs are modal to; may be null.
    void SetOwner(QWidget* owner);
    // Runs each message box, file dialog and list to choose from through `run` instead of
    // exec(); an empty one restores exec().
    void SetDialogRunner(DialogRunner run);

    // The title that a box or progress window without one of its own shows: the prompt's
    // title, or the program's name in the installed translation while it has none.
    std::string BoxTitle() const;

    MessageAnswer ShowMessage(const std::string& text, MessageIcon icon, MessageButtons buttons,
                              const std::string& title = {}) override;
    std::optional<FileChoice> ShowOpenDialog(const FileRequest& request) override;
    std::optional<FileChoice> ShowSaveDialog(const FileRequest& request) override;
    std::string BrowseForFolder(const std::string& title) override;
    std::optional<std::string> AskForText(const std::string& title, const std::string& label,
                                          const std::string& initial) override;
    // A dialog "frmChooseFromList" with the label, the list (icons from the theme or their
    // files) and OK and Cancel; a double-click or Enter on an item chooses it.
    std::optional<std::size_t> ChooseFromList(const std::string& title, const std::string& label,
                                              const std::vector<ListItem>& items) override;
    // A busy cursor at once and, for work of known length that lasts past half a second, a
    // modal progress dialog that keeps the window painted (with Cancel when cancellable).
    std::unique_ptr<WorkProgress> BeginWork(const std::string& what, std::size_t total,
                                            bool cancellable) override;

    // `work` on a thread of its own; meanwhile the window is painted but takes no input, and
    // a window-modal progress dialog "frmProgress" shows once the work has lasted half a
    // second (with Cancel when cancellable; a total of 0 shows a busy bar).
    void RunWork(const std::string& what, std::size_t total, bool cancellable,
                 const std::function<void(WorkProgress&)>& work) override;
    // True while some RunWork is under way, when nothing may change what it reads.
    static bool WorkRunning();

  private:
    QPointer<QWidget> owner_;
    QtSystemDialogs system_;
    DialogRunner run_;
};

}  // namespace skn
