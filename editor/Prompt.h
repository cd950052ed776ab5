#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace skn {

enum class MessageIcon { None, Information, Exclamation };
enum class MessageButtons { Ok, YesNo, YesNoCancel };
enum class MessageAnswer { Ok, Yes, No, Cancel };

// One item of a list to choose from.
struct ListItem {
    std::string text;  // UTF-8
    std::string icon;  // a theme icon's name or an icon file's path, or "" for none
};

// One file type that a file dialog offers.
struct FileFilter {
    std::string description;            // as listed, UTF-8: "Quillfire2 Skin Files (*.skn)"
    std::vector<std::string> patterns;  // "*.skn"; "*.*" matches every name; none: every name
    bool operator==(const FileFilter&) const = default;
};

// What a file dialog is asked to show.
struct FileRequest {
    std::string title;                // the dialog's window title, exactly
    std::vector<FileFilter> filters;  // the file types in the order listed
    std::string initialFolder;        // the folder shown first
    std::size_t selectedFilter = 0;   // the filter selected first; beyond the list: the first
    bool multiple = false;            // an open dialog may confirm several existing files
    bool operator==(const FileRequest&) const = default;
};

// What the user confirmed in a file dialog.
struct FileChoice {
    std::vector<std::string> paths;  // in the order chosen; exactly one unless `multiple`
    std::size_t filter = 0;          // the filter selected at confirmation
    bool operator==(const FileChoice&) const = default;
};

// The answers to the close question of a modified document.
enum class SaveChoice { Save, Discard, Cancel };
// The answers to the question before writing over files that exist: replace them, skip
// them, or write nothing.
enum class ReplaceChoice { Replace, Skip, Cancel };
// The answers to the question before the window closes whether to take a file that another
// program changed back into its entry: take it, leave the entry as it is, or keep the window.
enum class UpdateChoice { Update, Keep, Cancel };

// Modal message boxes. Texts are UTF-8; "\n" is a line break.
class MessageBoxes {
  public:
    virtual ~MessageBoxes() = default;
    // Shows a modal box and returns the button pressed; closing the box answers Cancel for
    // Yes/No/Cancel, No for Yes/No and Ok for Ok. An empty title shows the application title.
    // Yes is the default button of Yes/No and Yes/No/Cancel.
    virtual MessageAnswer ShowMessage(const std::string& text, MessageIcon icon,
                                      MessageButtons buttons, const std::string& title = {}) = 0;

    // The application title, shown by every box and progress window without a title of its
    // own: the main window keeps it equal to its caption. Empty until a window sets it, when
    // the program's name shows.
    void SetTitle(std::string title) { title_ = std::move(title); }
    const std::string& title() const { return title_; }

    // The typed questions. Each default asks through ShowMessage, in the editor's words and
    // buttons (Yes, No and, where there is one, Cancel, with the close box as the last).

    // Whether to save the changes of the modified document that messages call
    // `documentName` before it goes: Yes saves, No discards, Cancel keeps it open.
    virtual SaveChoice AskSaveChanges(const std::string& documentName);
    // Whether to write over the file at `path`, which exists: true only for Yes.
    virtual bool ConfirmReplace(const std::string& path);
    // Whether to write over the document's own file at `path`, which another program
    // changed after it was opened: true only for Yes.
    virtual bool ConfirmReplaceChanged(const std::string& path);
    // Whether to write over the `count` files that exist already in `folder`.
    virtual ReplaceChoice AskReplaceExisting(std::size_t count, const std::string& folder);
    // Whether to give an entry `name` although entry number `otherNumber` (1-based) is called
    // `otherName` already, ignoring letter case; names as messages show them. True only for Yes.
    virtual bool ConfirmNameClash(std::size_t otherNumber, const std::string& otherName,
                                  const std::string& name);
    // Whether to replace the entry shown as `name` with the picture being imported: Yes
    // replaces it, No skips this picture, Cancel stops the import.
    virtual ReplaceChoice AskReplaceEntry(const std::string& name);
    // Whether the text editor saves its changes to the text `name` before it closes: Yes
    // saves, No discards, Cancel keeps it open.
    virtual SaveChoice AskSaveTextChanges(const std::string& name);
    // Whether to take the file of the entry shown as `name`, which another program changed,
    // back into the entry: true only for Yes.
    virtual bool ConfirmTakeBack(const std::string& name);
    // The same question as the window closes: Yes takes it back, No leaves the entry, Cancel
    // keeps the window open.
    virtual UpdateChoice AskTakeBackBeforeClosing(const std::string& name);

  private:
    std::string title_;
};

// Shown while long work runs; ends when destroyed.
class WorkProgress {
  public:
    virtual ~WorkProgress() = default;
    // `done` of the total steps are finished. False when the user asked to stop; the work
    // then stops where stopping is safe.
    virtual bool Advance(std::size_t done) = 0;
};

// Everything a command shows the user: message boxes, the three path dialogs and progress.
// The editor passes the real Qt one; tests pass a scripted fake.
class Prompt : public MessageBoxes {
  public:
    // Starts showing that `what` is under way, over `total` steps (0: one step of unknown
    // length). Only work that can stop between steps is `cancellable`. The default shows
    // nothing and never stops.
    virtual std::unique_ptr<WorkProgress> BeginWork(const std::string& what, std::size_t total,
                                                    bool cancellable);
    // Runs `work` while showing, as BeginWork does, that `what` is under way, and returns once
    // it has ended; `work` reports its steps to the progress it is given, whose Advance answers
    // false once the user asked to stop. The real prompt runs `work` on a thread of its own and
    // keeps the window painted meanwhile, taking no input for it, so `work` may only read what
    // nothing changes meanwhile and must show nothing. The default runs it here.
    virtual void RunWork(const std::string& what, std::size_t total, bool cancellable,
                         const std::function<void(WorkProgress&)>& work);

    // The chosen existing file (several, in the order chosen, when the request has
    // `multiple`), or nullopt when cancelled.
    virtual std::optional<FileChoice> ShowOpenDialog(const FileRequest& request) = 0;
    // The path to write, with the selected filter's extension applied and any replacement of
    // an existing file agreed to, or nullopt when cancelled.
    virtual std::optional<FileChoice> ShowSaveDialog(const FileRequest& request) = 0;
    // Path of a folder, or "" when cancelled.
    virtual std::string BrowseForFolder(const std::string& title) = 0;
    // One line of text that the user types under `label`, starting from `initial`, or
    // nullopt when cancelled. The default cancels.
    virtual std::optional<std::string> AskForText(const std::string& title,
                                                  const std::string& label,
                                                  const std::string& initial);
    // The index of the item that the user chooses from `items` under `label` (the first one
    // chosen at the start), or nullopt when cancelled. The default cancels.
    virtual std::optional<std::size_t> ChooseFromList(const std::string& title,
                                                      const std::string& label,
                                                      const std::vector<ListItem>& items);
};

}  // namespace skn
